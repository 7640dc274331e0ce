// The tree as files that other programs read: the model writers. They take the drawn tree explicitly, so
// they run without a window and without the program-wide records (drawn_from_records makes one of them); no GL.
#pragma once

#include <cstddef>
#include <string>

#include "generation/generation.h"
#include "model/look.h"
#include "model/safe_file.h"

// A tree as the frame draws it. The store and the values are borrowed for the duration of a write.
struct DrawnTree {
    const TreeGeometry* store = nullptr;
    int iterations = 1;     // of the run that grew the store (the colour steps and the leaf depth)
    float scale = 1.0f;     // of that run (widths and leaf sizes)
    bool leaves_shown = false;
    Rgb leaf_base_colour;
    Rgb leaf_tip_colour;
    const TreeParameters* values = nullptr;  // the control window's values, for the header
};

// The files of a saved tree, in the order both programs write and name them: the recipe last, so that a
// recipe beside the other files says they are whole. Another kind of file is one more row.
enum class SavedKind { png, obj, glb, recipe };
struct SavedFileKind {
    SavedKind kind;
    const char* ending;  // with its dot
};
constexpr SavedFileKind saved_file_kinds[] = {
    {SavedKind::png, ".png"}, {SavedKind::obj, ".obj"}, {SavedKind::glb, ".glb"}, {SavedKind::recipe, ".tree"}};
const char* saved_file_ending(SavedKind kind);

// The tree the program's records hold now (store, snapshot, values) in the program's leaf colours, with
// leaves shown or not.
inline DrawnTree drawn_from_records(bool leaves_shown) {
    DrawnTree tree;
    tree.store = &tree_geometry;
    tree.iterations = generation_snapshot.generated_iterations;
    tree.scale = generation_snapshot.generated_scale;
    tree.leaves_shown = leaves_shown;
    tree.leaf_base_colour = tree_look::from_bytes(tree_look::leaf_base_bytes);
    tree.leaf_tip_colour = tree_look::from_bytes(tree_look::leaf_tip_bytes);
    tree.values = &tree_parameters;
    return tree;
}

// The tree as a Wavefront OBJ model, the same tree the frame draws: every segment an `l` element between its
// two points, every drawn leaf an `f` triangle, vertex colours as `v x y z r g b` in the drawing's colours as
// GL shows them (each channel held to 0..1), turned so that +y is up. A comment header tells the counts and
// the values the tree was grown with, or that the drawing is empty.
struct ObjCounts {
    std::size_t segments = 0;  // `l` elements
    std::size_t leaves = 0;    // `f` elements; none while leaves are not shown
    std::size_t vertices = 0;
};

// Streams the model into `sink` in pieces of at most obj_piece_bytes, so the text is never whole in memory.
// False as soon as the sink refuses a piece, or when `watch` asks to stop. A long write shows its share done
// through `watch`, as a long generation run does.
constexpr std::size_t obj_piece_bytes = std::size_t{256} * 1024;
bool write_obj(const DrawnTree& tree, ByteSink& sink, ProgressWatch watch = {});

// The counts the model of `tree` has, without writing it.
ObjCounts obj_counts(const DrawnTree& tree);

// The whole model as one text, for small trees and tests.
struct TreeModel {
    std::string text;
    std::size_t segments = 0;
    std::size_t leaves = 0;
    std::size_t vertices = 0;
};
TreeModel obj_model(const DrawnTree& tree);
