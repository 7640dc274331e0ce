// The bundled recipes: clearly different trees, compiled in so that nothing needs installing. Each is an
// ordinary recipe text, read by read_recipe like a file; the views were fitted to each tree.
#include "model/recipe.h"

namespace {

const RecipePreset presets[] = {
    {"Default tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F-)[[X]-X]+)[+FX]-)F[+FX]-X"
rule3_successor = "F-)[[X]+X]+)F[+FX]-)X"
theta_min = 10
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.100
length_max = 1.500
scale_factor = 1.500
iterations = 6
show_leaves = 0
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.2771865
view_pan_x = 0.090527
view_pan_y = -0.24000932
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Bush", R"recipe(orvandel-recipe 1
seed = "[X][+X][-X]"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X][-X])FX"
rule3_successor = "F[-X]+)[+X]-X"
theta_min = 25
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.300
length_max = 0.800
scale_factor = 2.000
iterations = 5
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.48726958
view_pan_x = 0.00304543227
view_pan_y = 0.5110322
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Tall narrow tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "FF[+X]F[-X]FX"
rule3_successor = "FF[-X])FX"
theta_min = 10
theta_max = 14
phi_min = 0
phi_max = 180
length_min = 1.000
length_max = 1.500
scale_factor = 1.200
iterations = 6
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.712258
view_pan_x = -0.010243697
view_pan_y = -0.48814195
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Weeping tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+F+F+F+FX]F[-F-F-F-FX])X"
rule3_successor = "F[-F-F-F-FX])F[+F+F+F+FX]X"
theta_min = 25
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.400
length_max = 1.000
scale_factor = 1.500
iterations = 5
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.2126735
view_pan_x = 0.016990751
view_pan_y = 0.38978934
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Sparse tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X]F)X"
rule3_successor = "F)F[-X]X"
theta_min = 25
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.800
length_max = 1.500
scale_factor = 1.500
iterations = 6
show_leaves = 0
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.7947161
view_pan_x = -0.120445326
view_pan_y = 0.11508893
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Dense tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X][-X])[+X](F[-X]X"
rule3_successor = "F[-X])[+X][-X]FX"
theta_min = 15
theta_max = 30
phi_min = 0
phi_max = 180
length_min = 0.200
length_max = 0.600
scale_factor = 2.000
iterations = 5
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.5207288
view_pan_x = 0.06667625
view_pan_y = 0.43701443
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Fern", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F+[[X]-X]-F[-FX]+X"
rule3_successor = "F-[[X]+X]+F[+FX]-X"
theta_min = 20
theta_max = 25
phi_min = 0
phi_max = 0
length_min = 0.500
length_max = 0.700
scale_factor = 1.500
iterations = 6
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.7953374
view_pan_x = 0.048784837
view_pan_y = 0.20483482
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
    {"Windswept tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X]F[-FX]+)X"
rule3_successor = "F[+FX]+)[+X]X"
theta_min = 10
theta_max = 18
phi_min = 0
phi_max = 180
length_min = 0.600
length_max = 1.200
scale_factor = 1.500
iterations = 6
show_leaves = 1
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.107761
view_pan_x = -0.07204184
view_pan_y = -0.025108963
view_tilt = 0.000
view_near_scale = 1.000
view_far_scale = 1.000
)recipe"},
};

}  // namespace

RecipePresets recipe_presets() { return {presets, sizeof presets / sizeof presets[0]}; }
