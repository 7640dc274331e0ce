// The tree as files that other programs read: the model writers. They take the drawn tree explicitly, so
// they run without a window and without the program-wide records; no GL.
#pragma once

#include <cstddef>
#include <string>

#include "generation/generation.h"
#include "model/look.h"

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

// The tree as a Wavefront OBJ model, the same tree the frame draws: every segment an `l` element between its
// two points, every drawn leaf an `f` triangle, vertex colours as `v x y z r g b` (0..1) in the drawing's
// colours, turned so that +y is up. A comment header tells the counts and how the tree was made.
struct TreeModel {
    std::string text;
    std::size_t segments = 0;  // `l` elements
    std::size_t leaves = 0;    // `f` elements; none while leaves are not shown
    std::size_t vertices = 0;
};
TreeModel obj_model(const DrawnTree& tree);
