// The geometry store of the current tree: `tree_geometry` and its emptying.
// Filled only by the branch interpreter, read by the renderer.
#include "generation/internal.h"

TreeGeometry tree_geometry;

namespace {

// Swapping with an empty vector frees the block; clear() or `= {}` would keep the capacity.
template <typename T>
void release(std::vector<T>& sequence) {
    std::vector<T>().swap(sequence);
}

}  // namespace

// Hands the memory back as well: Reset leaves nothing of the tree behind.
void clear_geometry() {
    release(tree_geometry.point_x);
    release(tree_geometry.point_z);
    release(tree_geometry.point_y);
    release(tree_geometry.leaf_a);
    release(tree_geometry.leaf_b);
    release(tree_geometry.leaf_c);
    release(tree_geometry.point_depth);
    ++tree_geometry.revision;
}

namespace generation_internal {

std::size_t geometry_block_bytes() {
    const TreeGeometry& g = tree_geometry;
    return (g.point_x.capacity() + g.point_y.capacity() + g.point_z.capacity() + g.leaf_a.capacity() +
            g.leaf_b.capacity() + g.leaf_c.capacity()) *
               sizeof(float) +
           g.point_depth.capacity() * sizeof(std::int32_t);
}

void empty_geometry_keeping_blocks() {
    tree_geometry.point_x.clear();
    tree_geometry.point_z.clear();
    tree_geometry.point_y.clear();
    tree_geometry.leaf_a.clear();
    tree_geometry.leaf_b.clear();
    tree_geometry.leaf_c.clear();
    tree_geometry.point_depth.clear();
    ++tree_geometry.revision;
}

bool geometry_blocks_hold(std::size_t points, std::size_t leaves) {
    const TreeGeometry& g = tree_geometry;
    return g.point_x.capacity() >= points && g.point_y.capacity() >= points && g.point_z.capacity() >= points &&
           g.point_depth.capacity() >= points && g.leaf_a.capacity() >= leaves && g.leaf_b.capacity() >= leaves &&
           g.leaf_c.capacity() >= leaves;
}

}  // namespace generation_internal
