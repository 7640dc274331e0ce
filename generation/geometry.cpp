// The geometry store of the current tree: `tree_geometry` and its emptying.
// Filled only by the branch interpreter, read by the renderer.
#include "generation/generation.h"

TreeGeometry tree_geometry;

// Hands the memory back as well, so a big earlier tree does not count against the next run's budget.
void clear_geometry() {
    tree_geometry.point_x = {};
    tree_geometry.point_z = {};
    tree_geometry.point_y = {};
    tree_geometry.leaf_a = {};
    tree_geometry.leaf_b = {};
    tree_geometry.leaf_c = {};
    tree_geometry.point_depth = {};
}
