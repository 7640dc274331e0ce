// The bundled recipes: clearly different plants, compiled in so that nothing needs installing. Each is an
// ordinary recipe text, read by read_recipe like a file; the views were fitted to each tree (F, in a 600 x 600
// window). The weeping, windswept, upright and drooping shapes come from the bending. A segment's colour and
// its leaf follow its bracket depth, so the conifer's twigs, the willow's hanging shoots and the grass's blades
// sit inside brackets of no other use, which bring them to the green of the last depth.
#include "model/recipe.h"

namespace {

// Each row pairs a name with a full recipe text. A raw string keeps the \n inside more_rules as
// two characters, which unquoted later turns into a line break: the three in "Weed" give four rule
// lines. The closing delimiter stands on its own line because read_recipe refuses a text whose
// last line has no line break. It also refuses an unknown key, a key given twice, or a missing one
// that the parameter table does not mark optional, as more_rules is, which "Default tree" leaves
// out. Keep each theta_min, phi_min, length_min and view_near_scale at or below its partner, or
// reading lowers it to that.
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
view_near_scale = 0.34985468
view_far_scale = 0.34985468
)recipe"},
    {"Weeping willow", R"recipe(orvandel-recipe 1
seed = "A"
rule1_predecessor = "F"
rule2_predecessor = ""
rule3_predecessor = ""
rule1_successor = "FF"
rule2_successor = ""
rule3_successor = ""
theta_min = 20
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.500
length_max = 1.000
scale_factor = 1.500
iterations = 6
show_leaves = 1
bend_strength = 0.090
more_rules = "A -> F[++B][-B][)+B]A : 3\nA -> F[+B][--B][(-B]A : 2\nA -> F[(+B][)-B]A : 2\nB -> F[[[[+++++W]]]][+C]F[[[[-----W]]]]B : 3\nB -> F[-C][[[[(+++++W]]]]FB : 2\nB -> F[[[[)-----W]]]]F-B : 1\nC -> F[[[+++++W]]]F[[[-----W]]]C : 2\nC -> F[[[(-----W]]]FC : 1\nW -> FFFW : 4\nW -> FF : 1"
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.5336451
view_pan_x = -0.043089982
view_pan_y = 0.45861745
view_tilt = 0.000
view_near_scale = 0.17337719
view_far_scale = 0.2693471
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
bend_theta = -90
bend_strength = 0.015
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.6953168
view_pan_x = -0.51175314
view_pan_y = 0.27218527
view_tilt = 0.000
view_near_scale = 0.23598896
view_far_scale = 0.3420151
)recipe"},
    {"Lombardy poplar", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X]F[-X]FX"
rule3_successor = "F[-X]F[+X]FX"
theta_min = 20
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.800
length_max = 1.500
scale_factor = 1.500
iterations = 6
show_leaves = 1
bend_theta = 0
bend_strength = 0.040
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.4647862
view_pan_x = -0.024177924
view_pan_y = -0.3780826
view_tilt = 0.000
view_near_scale = 0.3722588
view_far_scale = 0.4853884
)recipe"},
    {"Oak", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X][-X][)+X][(-X]"
rule3_successor = "F[+X]F[-X][)-X][(+X]"
theta_min = 25
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.400
length_max = 1.000
scale_factor = 2.500
iterations = 7
show_leaves = 1
bend_strength = 0.010
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 1.6575371
view_pan_x = -0.019104265
view_pan_y = -0.24079062
view_tilt = 0.000
view_near_scale = 0.39818662
view_far_scale = 0.39818662
)recipe"},
    {"Bush", R"recipe(orvandel-recipe 1
seed = "[X][+X][-X][++X][--X]"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X][-X])FX"
rule3_successor = "F[-X]+)[+X]-X"
theta_min = 20
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.300
length_max = 0.800
scale_factor = 2.000
iterations = 5
show_leaves = 1
bend_strength = 0.020
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.513844
view_pan_x = -0.026434794
view_pan_y = 0.5645328
view_tilt = 0.000
view_near_scale = 0.19028224
view_far_scale = 0.2950411
)recipe"},
    {"Fern frond", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[++X][--X]FX"
rule3_successor = "F[--X][++X]FX"
theta_min = 28
theta_max = 30
phi_min = 0
phi_max = 0
length_min = 0.600
length_max = 0.700
scale_factor = 1.500
iterations = 6
show_leaves = 1
bend_theta = 60
bend_strength = 0.030
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.4212355
view_pan_x = 0.22964883
view_pan_y = 0.40479317
view_tilt = 0.000
view_near_scale = 0.14278297
view_far_scale = 0.23333333
)recipe"},
    {"Conifer", R"recipe(orvandel-recipe 1
seed = "FFFFFFA"
rule1_predecessor = ""
rule2_predecessor = ""
rule3_predecessor = ""
rule1_successor = ""
rule2_successor = ""
rule3_successor = ""
theta_min = 30
theta_max = 35
phi_min = 30
phi_max = 60
length_min = 1.200
length_max = 1.500
scale_factor = 1.500
iterations = 7
show_leaves = 1
bend_strength = 0.030
more_rules = "A -> FFF[[[[[++Y]]]]][[[[[--Y]]]]][[[[[)++Y]]]]][[[[[(--Y]]]]]FFFA : 1\nA -> FFF[[[[[)+++Y]]]]][[[[[(---Y]]]]][[[[[++Y]]]]][[[[[--Y]]]]]FFFA : 1\nY -> F[+Z][-Z]F[(Z][)Z]Y\nZ -> FZ"
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.4022329
view_pan_x = 0.027120367
view_pan_y = 0.44754702
view_tilt = 0.000
view_near_scale = 0.10671878
view_far_scale = 0.23333333
)recipe"},
    {"Young tree", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = "X"
rule3_predecessor = "X"
rule1_successor = "FF"
rule2_successor = "F[+X]F[-X]X"
rule3_successor = "F[-X]FX"
theta_min = 25
theta_max = 35
phi_min = 0
phi_max = 180
length_min = 0.800
length_max = 1.500
scale_factor = 1.500
iterations = 5
show_leaves = 1
bend_theta = 0
bend_strength = 0.020
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.5956621
view_pan_x = 0.022427186
view_pan_y = 0.2615927
view_tilt = 0.000
view_near_scale = 0.15926856
view_far_scale = 0.23333333
)recipe"},
    {"Grass tuft", R"recipe(orvandel-recipe 1
seed = "[[X]][[+X]][[-X]][[++X]][[--X]][[+++X]][[---X]][[(+X]][[(-X]][[)+X]][[)-X]][[(++X]][[)--X]][[++++X]][[----X]][[(X]][[)X]]"
rule1_predecessor = ""
rule2_predecessor = ""
rule3_predecessor = ""
rule1_successor = ""
rule2_successor = ""
rule3_successor = ""
theta_min = 10
theta_max = 14
phi_min = 0
phi_max = 20
length_min = 1.000
length_max = 1.500
scale_factor = 1.500
iterations = 3
show_leaves = 0
bend_strength = 0.120
more_rules = "X -> FFFX : 4\nX -> FF[[+FFX]]FX : 1\nX -> FF[[-FFX]]FX : 1\nX -> FF : 1"
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.24515158
view_pan_x = -0.008096117
view_pan_y = 0.5691868
view_tilt = 0.000
view_near_scale = 0.07984804
view_far_scale = 0.23333333
)recipe"},
    // Four weighted choices for one symbol, in the "More rules:" box; the panel's rule 2 is left empty for it.
    {"Weed", R"recipe(orvandel-recipe 1
seed = "X"
rule1_predecessor = "F"
rule2_predecessor = ""
rule3_predecessor = ""
rule1_successor = "FF"
rule2_successor = ""
rule3_successor = ""
theta_min = 18
theta_max = 28
phi_min = 0
phi_max = 180
length_min = 0.200
length_max = 0.500
scale_factor = 1.500
iterations = 6
show_leaves = 1
bend_strength = 0.040
more_rules = "X -> F[+X]F[-X]+X : 2\nX -> F[-X]F[+X]-X : 2\nX -> F[(X]F[)X]X : 1\nX -> F[+X][-X]FX : 1"
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.27131134
view_pan_x = -0.024197087
view_pan_y = 0.50031483
view_tilt = 0.000
view_near_scale = 0.09120227
view_far_scale = 0.23333333
)recipe"},
    {"Horsetail", R"recipe(orvandel-recipe 1
seed = "[[[[FFSF[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]F[++Q][--Q][)++Q][(--Q][)+Q][(-Q]FF]]]]"
rule1_predecessor = ""
rule2_predecessor = ""
rule3_predecessor = ""
rule1_successor = ""
rule2_successor = ""
rule3_successor = ""
theta_min = 25
theta_max = 30
phi_min = 20
phi_max = 40
length_min = 1.000
length_max = 1.500
scale_factor = 1.500
iterations = 7
show_leaves = 0
bend_theta = 0
bend_strength = 0.040
more_rules = "S -> \nS < F -> FS\nS < Q -> B\nB -> FB"
grown = 1
random_state = 1
segment_length = 0.000
view_angle_x = 90.000
view_angle_y = 0.000
view_distance = 0.07212433
view_pan_x = 0.0041416483
view_pan_y = 0.6469165
view_tilt = 0.000
view_near_scale = 0.024334688
view_far_scale = 0.23333333
)recipe"},
};

}  // namespace

// The count is the size of the whole array divided by that of one row, so it follows the table,
// now 12 rows, without a number to keep in step. This holds only while presets is a true array in
// this scope; with a pointer in its place, sizeof would measure the pointer. The table has static
// storage, so pointers into it stay valid for the whole run and nobody frees them. No text is
// parsed here: a mistake in a recipe still compiles and shows only once read_recipe is given that
// text.
RecipePresets recipe_presets() { return {presets, sizeof presets / sizeof presets[0]}; }
