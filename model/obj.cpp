// The tree as a Wavefront OBJ model: the segments, the leaves and their colours exactly as the frame draws
// them (through look.h), turned so that +y is up, under a comment header that tells how the tree was made.
// Reads only the drawn tree it is handed; no GL.
#include "model/model.h"

#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "generation/generation.h"
#include "model/look.h"

namespace {

// Rough bytes per point of the store (its own `v` line and up to three leaf `v` lines, half of the `l` line
// and of an `f` line), to reserve the text once.
constexpr std::size_t vertex_bytes_per_point = 128;
constexpr std::size_t element_bytes_per_point = 24;

void append_float(std::string& out, float value) {
    char buffer[32];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end.ptr);
}

void append_count(std::string& out, std::size_t value) {
    char buffer[24];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end.ptr);
}

// The drawing's starting view turns the model by 90 degrees about x, so that the model's -z points up the
// screen and its +y towards the viewer. The model file takes the same turn: (x, y, z) is written as
// (x, -z, y), and a viewer with +y up and +z towards the eye shows the tree as the window first does.
// 0 - z rather than -z, so that no coordinate is written as -0.
void append_vertex(std::string& out, const tree_look::Point& p, const Rgb& colour) {
    out += "v ";
    append_float(out, p.x);
    out += ' ';
    append_float(out, 0.0f - p.z);
    out += ' ';
    append_float(out, p.y);
    out += ' ';
    append_float(out, colour.r);
    out += ' ';
    append_float(out, colour.g);
    out += ' ';
    append_float(out, colour.b);
    out += '\n';
}

// Texts as typed, quoted; quotes, backslashes and control characters escaped so a text stays one comment.
void append_quoted(std::string& out, const std::string& text) {
    constexpr char hex_digits[] = "0123456789abcdef";
    constexpr unsigned char first_printable = 0x20;
    constexpr unsigned char delete_character = 0x7f;
    out += '"';
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < first_printable || byte == delete_character) {
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xf];
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string header(const DrawnTree& tree, const TreeModel& model) {
    const TreeParameters& p = *tree.values;
    std::string h;
    h += "# Orvandel tree model: Wavefront OBJ, vertex colours as v x y z r g b (0..1)\n";
    h += "# ";
    append_count(h, model.segments);
    h += " segments (l), ";
    append_count(h, model.leaves);
    h += " leaves (f), ";
    append_count(h, model.vertices);
    h += " vertices (v)\n";
    h += "# +y is up: a model point (x, y, z) is written as (x, -z, y)\n";
    h += "# Generated with Iterations: ";
    append_count(h, static_cast<std::size_t>(tree.iterations));
    h += ", Scale factor: ";
    append_float(h, tree.scale);
    h += "\n# The control window's values when saved:\n";
    const auto rule = [&h](const char* name, const std::string& predecessor, const std::string& successor) {
        h += "# ";
        h += name;
        h += ' ';
        append_quoted(h, predecessor);
        h += " -> ";
        append_quoted(h, successor);
        h += '\n';
    };
    rule("Rule 1:", p.rule1_predecessor, p.rule1_successor);
    rule("Rule 2:", p.rule2_predecessor, p.rule2_successor);
    rule("Rule 3:", p.rule3_predecessor, p.rule3_successor);
    h += "# Seed: ";
    append_quoted(h, p.seed);
    h += "\n# Branch theta min: " + std::to_string(p.theta_min) + " max: " + std::to_string(p.theta_max) +
         " (degrees)\n";
    h += "# Branch phi min: " + std::to_string(p.phi_min) + " max: " + std::to_string(p.phi_max) + " (degrees)\n";
    h += "# Branch length min: ";
    append_float(h, p.length_min);
    h += " max: ";
    append_float(h, p.length_max);
    h += "\n# Scale factor: ";
    append_float(h, p.scale_factor);
    h += "\n# Iterations: " + std::to_string(p.iterations);
    h += "\n# Show leaves: " + std::to_string(p.show_leaves) + "\n";
    return h;
}

}  // namespace

TreeModel obj_model(const DrawnTree& tree) {
    assert(tree.store != nullptr && tree.values != nullptr);
    const TreeGeometry& g = *tree.store;
    const int iterations = tree.iterations;
    const double scale = tree.scale;
    const bool leaves_shown = tree.leaves_shown;
    const std::size_t point_count = g.point_x.size();

    TreeModel model;
    std::string vertices;
    std::string elements;
    if (point_count != 0 && tree_look::store_is_drawable(g, iterations)) {
        vertices.reserve(point_count * vertex_bytes_per_point);
        elements.reserve(point_count * element_bytes_per_point);
        const tree_look::DepthSteps steps = tree_look::depth_steps(iterations);
        const bool have_triples = !g.leaf_a.empty();
        for (std::size_t i = 0; i < point_count; i += 2) {
            for (std::size_t j = i; j < i + 2; ++j) {
                append_vertex(vertices, tree_look::Point{g.point_x[j], g.point_y[j], g.point_z[j]},
                              tree_look::branch_colour(steps, g.point_depth[j]));
            }
            elements += "l ";
            append_count(elements, model.vertices + 1);
            elements += ' ';
            append_count(elements, model.vertices + 2);
            elements += '\n';
            model.vertices += 2;
            ++model.segments;

            if (tree_look::bears_leaf(g.point_depth[i], iterations, leaves_shown) && have_triples) {
                const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, scale);
                append_vertex(vertices, corners.base, tree.leaf_base_colour);
                append_vertex(vertices, corners.tip_abc, tree.leaf_tip_colour);
                append_vertex(vertices, corners.tip_cab, tree.leaf_tip_colour);
                elements += "f ";
                append_count(elements, model.vertices + 1);
                elements += ' ';
                append_count(elements, model.vertices + 2);
                elements += ' ';
                append_count(elements, model.vertices + 3);
                elements += '\n';
                model.vertices += 3;
                ++model.leaves;
            }
        }
    }

    model.text = header(tree, model);
    model.text.reserve(model.text.size() + vertices.size() + elements.size());
    model.text += vertices;
    model.text += elements;
    return model;
}
