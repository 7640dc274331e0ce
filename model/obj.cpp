// The tree as a Wavefront OBJ model: the segments, the leaves and their colours exactly as the frame shows
// them (through look.h, held to 0..1 as GL holds them), turned so that +y is up, under a comment header that
// tells how the tree was made. Streamed into a sink a piece at a time. Reads only the drawn tree; no GL.
#include "model/model.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "generation/generation.h"
#include "model/look.h"

namespace {

// Longest text one segment adds in one pass: five `v` lines of six floats (at most 15 characters each) or an
// `l` and an `f` line of counts. A piece is handed on once it is this close to obj_piece_bytes.
constexpr std::size_t longest_segment_text = 5 * (2 + 6 * 16 + 1);
constexpr std::size_t points_between_progress_checks = 1 << 16;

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
// GL holds each colour channel to 0..1 before it is drawn; the file holds what is drawn.
float shown_channel(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The text of the colour part of a `v` line (" r g b\n") for the few colours a tree has: the branch colour of
// each depth and the two leaf colours. Written once for each and copied after, since a colour's text is most
// of a line's formatting.
class ColourTexts {
public:
    // The text of `colour`, held to 0..1; valid until the next call.
    std::string_view text(const Rgb& colour) {
        const Rgb shown{shown_channel(colour.r), shown_channel(colour.g), shown_channel(colour.b)};
        for (std::size_t i = 0; i < used_; ++i) {
            if (same(entries_[i].colour, shown)) return entries_[i].text;
        }
        Entry& entry = used_ < entries_.size() ? entries_[used_++] : entries_[next_++ % entries_.size()];
        entry.colour = shown;
        entry.text.clear();
        for (const float channel : {shown.r, shown.g, shown.b}) {
            entry.text += ' ';
            append_float(entry.text, channel);
        }
        entry.text += '\n';
        return entry.text;
    }

private:
    struct Entry {
        Rgb colour;
        std::string text;
    };
    static bool same(const Rgb& a, const Rgb& b) {
        // Bit for bit: -0 and 0 are written differently.
        return bits(a.r) == bits(b.r) && bits(a.g) == bits(b.g) && bits(a.b) == bits(b.b);
    }
    static std::uint32_t bits(float value) {
        std::uint32_t b = 0;
        std::memcpy(&b, &value, sizeof b);
        return b;
    }
    static constexpr std::size_t kept_colours = 32;  // more than a tree's depths and leaves
    std::array<Entry, kept_colours> entries_{};
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};

// Longest text of one float: a sign, nine digits, a point and an exponent ("-1.23456789e-38").
constexpr std::size_t longest_float_text = 16;

char* put_float(char* at, float value) {
    return std::to_chars(at, at + longest_float_text, value).ptr;
}

// The text of a `v` line's position ("v x y z") for the last few points written. A segment starts where the
// one before it ended and bears its leaf at its start, so most points are written two or three times over:
// their text is made once and copied after, since formatting the floats is most of a model's time.
class PointTexts {
public:
    // The text of p's position; valid until the next call.
    std::string_view text(const tree_look::Point& p) {
        for (Entry& entry : entries_) {
            if (entry.length > 0 && same(entry.point, p)) return {entry.text, entry.length};
        }
        Entry& entry = entries_[next_++ % entries_.size()];
        entry.point = p;
        char* at = entry.text;
        *at++ = 'v';
        *at++ = ' ';
        at = put_float(at, p.x);
        *at++ = ' ';
        at = put_float(at, 0.0f - p.z);
        *at++ = ' ';
        at = put_float(at, p.y);
        entry.length = static_cast<std::size_t>(at - entry.text);
        return {entry.text, entry.length};
    }

private:
    struct Entry {
        tree_look::Point point{};
        char text[2 + 3 * (longest_float_text + 1)]{};
        std::size_t length = 0;
    };
    // Bit for bit, as the text is made of the bits: -0 and 0 are written differently.
    static bool same(const tree_look::Point& a, const tree_look::Point& b) {
        return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
               std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
    }
    static constexpr std::size_t kept_points = 4;  // a segment's start, its end and its leaf's two tips
    std::array<Entry, kept_points> entries_{};
    std::size_t next_ = 0;
};

void append_vertex(std::string& out, const tree_look::Point& p, const Rgb& colour, PointTexts& points,
                   ColourTexts& colours) {
    out += points.text(p);
    out += colours.text(colour);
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

std::string header(const DrawnTree& tree, const ObjCounts& model) {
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
    if (model.segments == 0) {
        h += "# The drawing is empty\n";
    } else {
        h += "# Generated with Iterations: ";
        append_count(h, static_cast<std::size_t>(tree.iterations));
        h += ", Scale factor: ";
        append_float(h, tree.scale);
        h += '\n';
    }
    h += "# The control window's values when saved:\n";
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
    // Only when there are any, so that a model saved without them keeps its old bytes. One quoted line each,
    // blank lines included, so that the text can be typed back as it was.
    if (!p.more_rules.empty()) {
        h += "# More rules:\n";
        std::string_view rest = p.more_rules;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            h += "#   ";
            append_quoted(h, std::string(rest.substr(0, end)));
            h += '\n';
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    return h;
}

// Text gathered into a piece and handed to the sink when the piece is nearly full.
class PieceWriter {
public:
    explicit PieceWriter(ByteSink& sink) : sink_(sink) { piece_.reserve(obj_piece_bytes); }
    std::string& text() { return piece_; }
    bool maybe_hand_on() {
        return piece_.size() + longest_segment_text <= obj_piece_bytes || hand_on();
    }
    bool hand_on() {
        const bool ok = sink_.put(piece_);
        piece_.clear();
        return ok;
    }

private:
    ByteSink& sink_;
    std::string piece_;
};

bool drawable(const DrawnTree& tree) {
    return !tree.store->point_x.empty() && tree_look::store_is_drawable(*tree.store, tree.iterations);
}

bool leaf_drawn(const DrawnTree& tree, std::size_t i) {
    const TreeGeometry& g = *tree.store;
    return tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown) && !g.leaf_a.empty();
}

}  // namespace

ObjCounts obj_counts(const DrawnTree& tree) {
    assert(tree.store != nullptr);
    ObjCounts counts;
    if (!drawable(tree)) return counts;
    const std::size_t point_count = tree.store->point_x.size();
    counts.segments = point_count / 2;
    counts.vertices = point_count;
    if (tree.leaves_shown) {
        for (std::size_t i = 0; i < point_count; i += 2) counts.leaves += leaf_drawn(tree, i);
    }
    counts.vertices += 3 * counts.leaves;
    return counts;
}

// Two passes over the store: every `v` line first, then every element, numbered as the first pass numbered
// the vertices.
namespace {

bool write_obj_pieces(const DrawnTree& tree, ByteSink& sink, ProgressWatch watch) {
    assert(tree.store != nullptr && tree.values != nullptr);
    const ObjCounts counts = obj_counts(tree);
    if (!sink.put(header(tree, counts))) return false;
    if (counts.segments == 0) return true;

    const TreeGeometry& g = *tree.store;
    const std::size_t point_count = g.point_x.size();
    const double scale = tree.scale;
    const tree_look::DepthSteps steps = tree_look::depth_steps(tree.iterations);
    ProgressPacer progress(watch);
    const double total = 2.0 * static_cast<double>(point_count);
    PieceWriter out(sink);
    PointTexts points;
    ColourTexts colours;

    for (std::size_t i = 0; i < point_count; i += 2) {
        for (std::size_t j = i; j < i + 2; ++j) {
            append_vertex(out.text(), tree_look::Point{g.point_x[j], g.point_y[j], g.point_z[j]},
                          tree_look::branch_colour(steps, g.point_depth[j]), points, colours);
        }
        if (leaf_drawn(tree, i)) {
            const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, scale);
            append_vertex(out.text(), corners.base, tree.leaf_base_colour, points, colours);
            append_vertex(out.text(), corners.tip_abc, tree.leaf_tip_colour, points, colours);
            append_vertex(out.text(), corners.tip_cab, tree.leaf_tip_colour, points, colours);
        }
        if (!out.maybe_hand_on()) return false;
        if (i % points_between_progress_checks == 0) progress.show_share(static_cast<double>(i), total);
    }

    std::size_t vertex = 0;  // vertices numbered so far
    for (std::size_t i = 0; i < point_count; i += 2) {
        std::string& text = out.text();
        text += "l ";
        append_count(text, vertex + 1);
        text += ' ';
        append_count(text, vertex + 2);
        text += '\n';
        vertex += 2;
        if (leaf_drawn(tree, i)) {
            text += "f ";
            append_count(text, vertex + 1);
            text += ' ';
            append_count(text, vertex + 2);
            text += ' ';
            append_count(text, vertex + 3);
            text += '\n';
            vertex += 3;
        }
        if (!out.maybe_hand_on()) return false;
        if (i % points_between_progress_checks == 0) progress.show_share(static_cast<double>(point_count + i), total);
    }
    if (!out.hand_on()) return false;
    progress.finish();
    return true;
}

}  // namespace

bool write_obj(const DrawnTree& tree, ByteSink& sink, ProgressWatch watch) {
    try {
        return write_obj_pieces(tree, sink, watch);
    } catch (const WorkStopped&) {
        return false;  // stopped: the watch's owner knows, and the file is dropped as any unwritten one
    }
}

TreeModel obj_model(const DrawnTree& tree) {
    StringSink sink;
    write_obj(tree, sink);
    const ObjCounts counts = obj_counts(tree);
    TreeModel model;
    model.text = std::move(sink.text);
    model.segments = counts.segments;
    model.leaves = counts.leaves;
    model.vertices = counts.vertices;
    return model;
}

const char* saved_file_ending(SavedKind kind) {
    for (const SavedFileKind& k : saved_file_kinds)
        if (k.kind == kind) return k.ending;
    assert(false && "every kind has a row");
    return "";
}
