// The geometry store of the current tree: `tree_geometry` and its emptying.
// Filled only by the branch interpreter, read by the renderer.
#include "generation/generation.h"

TreeGeometry tree_geometry;

namespace {

// Swapping with an empty vector frees the block; clear() or `= {}` would keep the capacity.
template <typename T>
void release(std::vector<T>& sequence) {
    std::vector<T>().swap(sequence);
}

}  // namespace

// Hands the memory back as well, so a big earlier tree does not count against the next run's budget.
void clear_geometry() {
    release(tree_geometry.point_x);
    release(tree_geometry.point_z);
    release(tree_geometry.point_y);
    release(tree_geometry.leaf_a);
    release(tree_geometry.leaf_b);
    release(tree_geometry.leaf_c);
    release(tree_geometry.point_depth);
}
