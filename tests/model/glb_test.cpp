// The GLB read back with tinygltf's own loader: a table of small stores (tube vertices about the segments at
// the frame's width, closed and wound outwards where no branch starts inside another, unit normals, linear
// colours, the trunk base at the origin, 16-bit indices; leaves as the OBJ's corners), the colour decoding
// against the sRGB formula, joined branches (rings shared, straight joints without one, narrowing, no twist),
// the pipe model, bark coordinates; the size budget, the pieces the sink receives, a sink that fails; the
// default tree (no degenerate triangle after welding), its levels of detail and its quantized form.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generation/generation.h"
#include "model/glb.h"
#include "model/look.h"
#include "model/model.h"
#include "model/recipe.h"
#include "model/tree_mesh.h"
#include "tests/model/hand_made_store.h"

namespace {

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

// The file's axes: the model's (x, y, z) is written as (x, -z, y), and the first point (the trunk's base) is
// the origin.
V3 file_point(float x, float y, float z) { return {x, 0.0f - z, y}; }
V3 relative(const TreeGeometry& g, V3 p) { return sub(p, file_point(g.point_x[0], g.point_y[0], g.point_z[0])); }

// Model units per window pixel of a tree as F fits it into the 600 x 600 window at the start angles (the
// store's -z up on the window, its +y towards the eye), found by halving the eye's distance: the least one at
// which some pan puts every drawn point (segment ends, shown leaves' corners) inside the frustum less F's
// margin of 8% of the half-size on each side. The frustum is 0.08 high either way on a near plane 0.1 away.
double fitted_units(const DrawnTree& tree) {
    const TreeGeometry& g = *tree.store;
    std::vector<V3> points;  // (across, up, towards the eye)
    for (std::size_t i = 0; i < g.point_x.size(); ++i) {
        points.push_back({g.point_x[i], -g.point_z[i], g.point_y[i]});
        if (i % 2 == 0 && !g.leaf_a.empty() && tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown)) {
            const tree_look::LeafCorners c = tree_look::leaf_corners(g, i, tree.scale);
            points.push_back({c.tip_abc.x, -c.tip_abc.z, c.tip_abc.y});
            points.push_back({c.tip_cab.x, -c.tip_cab.z, c.tip_cab.y});
        }
    }
    if (points.empty()) return 1.6 / 600;
    const double slope = 0.92 * 0.08 / 0.1;
    const auto fits = [&](double d) {
        for (const bool up : {false, true}) {
            double least_pan = -1e300;
            double most_pan = 1e300;
            for (const V3& p : points) {
                const double half = slope * (d - p.z);
                const double at = up ? p.y : p.x;
                least_pan = std::max(least_pan, -half - at);
                most_pan = std::min(most_pan, half - at);
            }
            if (least_pan > most_pan) return false;
        }
        return true;
    };
    double near = 0.0;
    double far = 1000.0;
    for (int k = 0; k < 200; ++k) (fits((near + far) / 2) ? far : near) = (near + far) / 2;
    return 1.6 * far / 600;
}

// The sRGB transfer function, as written in the sRGB standard (IEC 61966-2-1): decoding and encoding.
double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linear_to_srgb(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }


struct Store {
    TreeGeometry geometry;
    TreeParameters values = default_tree_parameters();
    DrawnTree tree(int iterations, float scale, bool leaves) const {
        DrawnTree t;
        t.store = &geometry;
        t.iterations = iterations;
        t.scale = scale;
        t.leaves_shown = leaves;
        t.leaf_base_colour = tree_look::from_bytes(tree_look::leaf_base_bytes);
        t.leaf_tip_colour = tree_look::from_bytes(tree_look::leaf_tip_bytes);
        t.values = &values;
        return t;
    }
};

Store make_store(const std::vector<Segment>& segments, const std::vector<Triple>& triples) {
    Store s;
    put_into(s.geometry, segments, triples);
    return s;
}

struct Written {
    GlbWritten result;
    std::vector<unsigned char> bytes;
    std::vector<std::size_t> pieces;
};

Written write(const DrawnTree& tree, const std::string& recipe, int sides = default_tube_sides,
              std::uint64_t budget = glb_budget_bytes) {
    Written w;
    w.result = write_glb(
        tree, recipe,
        [&w](const char* data, std::size_t size) {
            w.bytes.insert(w.bytes.end(), data, data + size);
            w.pieces.push_back(size);
            return true;
        },
        sides, budget);
    return w;
}

// The same with the writer's options (encoding, levels, thickness).
Written write(const DrawnTree& tree, const GlbOptions& options, const std::string& recipe = "") {
    Written w;
    w.result = write_glb(tree, recipe,
                         [&w](const char* data, std::size_t size) {
                             w.bytes.insert(w.bytes.end(), data, data + size);
                             w.pieces.push_back(size);
                             return true;
                         },
                         options);
    return w;
}

tinygltf::Model load(const std::vector<unsigned char>& bytes) {
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err;
    std::string warn;
    const bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                static_cast<unsigned int>(bytes.size()));
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(warn, "");
    return model;
}

// The vertices and triangles of one primitive.
struct Vertex {
    V3 position, normal, colour;
    double u = 0.0, v = 0.0;
};
struct Primitive {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> corners;  // three per triangle
    bool double_sided = false;
    int index_type = 0;
};

// An attribute's values as doubles: floats as they are, normalized integers as glTF scales them back.
std::vector<std::vector<double>> values(const tinygltf::Model& m, int accessor_index) {
    const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor_index));
    const tinygltf::BufferView& view = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
    const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    const std::size_t components = a.type == TINYGLTF_TYPE_VEC2 ? 2 : 3;
    const std::size_t size = static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType)));
    const std::size_t stride = view.byteStride != 0 ? view.byteStride : components * size;
    std::vector<std::vector<double>> out;
    for (std::size_t k = 0; k < a.count; ++k) {
        std::vector<double> v;
        const unsigned char* at = data.data() + view.byteOffset + a.byteOffset + k * stride;
        for (std::size_t c = 0; c < components; ++c) {
            if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
                float f = 0;
                std::memcpy(&f, at + c * 4, 4);
                v.push_back(f);
            } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                std::uint16_t q = 0;
                std::memcpy(&q, at + c * 2, 2);
                v.push_back(a.normalized ? q / 65535.0 : q);
            } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_SHORT) {
                EXPECT_FALSE(a.normalized);
                std::int16_t q = 0;
                std::memcpy(&q, at + c * 2, 2);
                v.push_back(q);
            } else {
                EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_BYTE);
                std::int8_t q = 0;
                std::memcpy(&q, at + c, 1);
                v.push_back(std::max(q / 127.0, -1.0));
            }
        }
        out.push_back(v);
    }
    return out;
}

// The primitives of mesh `mesh`, positions scaled back by the node's transform when quantized.
std::vector<Primitive> primitives(const tinygltf::Model& m, std::size_t mesh = 0) {
    std::vector<Primitive> out;
    if (m.meshes.size() <= mesh) return out;
    std::vector<double> scale{1, 1, 1};
    std::vector<double> move{0, 0, 0};
    for (const tinygltf::Node& node : m.nodes) {
        if (node.mesh != static_cast<int>(mesh)) continue;
        if (!node.scale.empty()) scale = node.scale;
        if (!node.translation.empty()) move = node.translation;
    }
    for (const tinygltf::Primitive& p : m.meshes.at(mesh).primitives) {
        EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
        Primitive prim;
        const auto positions = values(m, p.attributes.at("POSITION"));
        const auto normals = values(m, p.attributes.at("NORMAL"));
        const auto colours = values(m, p.attributes.at("COLOR_0"));
        const auto uvs = values(m, p.attributes.at("TEXCOORD_0"));
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const auto& q = positions[k];
            prim.vertices.push_back({{move[0] + scale[0] * q[0], move[1] + scale[1] * q[1], move[2] + scale[2] * q[2]},
                                     {normals[k][0], normals[k][1], normals[k][2]},
                                     {colours[k][0], colours[k][1], colours[k][2]},
                                     uvs[k][0],
                                     uvs[k][1]});
        }
        if (p.indices >= 0) {
            const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(p.indices));
            const tinygltf::BufferView& view = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
            prim.index_type = a.componentType;
            const unsigned char* data = m.buffers.at(0).data.data() + view.byteOffset + a.byteOffset;
            for (std::size_t k = 0; k < a.count; ++k) {
                std::uint16_t index = 0;
                std::memcpy(&index, data + k * sizeof index, sizeof index);
                prim.corners.push_back(index);
            }
        } else {
            for (std::uint32_t k = 0; k < prim.vertices.size(); ++k) prim.corners.push_back(k);
        }
        prim.double_sided = m.materials.at(static_cast<std::size_t>(p.material)).doubleSided;
        out.push_back(prim);
    }
    return out;
}

V3 linear(const Rgb& c) {
    auto cl = [](float v) { return srgb_to_linear(static_cast<double>(std::clamp(v, 0.0f, 1.0f))); };
    return {cl(c.r), cl(c.g), cl(c.b)};
}

// Distance from p to the segment a-b.
double to_segment(V3 p, V3 a, V3 b) {
    const V3 d = sub(b, a);
    const double l = dot(d, d);
    double t = l > 0 ? dot(sub(p, a), d) / l : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return norm(sub(p, {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}));
}

// Whether every edge of the triangles (by position) is met once each way, and the enclosed volume.
struct Closure {
    bool closed = true;
    double volume = 0.0;
};
Closure closure(const Primitive& p) {
    std::map<std::pair<std::vector<float>, std::vector<float>>, int> edges;
    auto key = [&p](std::uint32_t i) {
        const V3& q = p.vertices[i].position;
        return std::vector<float>{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    };
    Closure c;
    for (std::size_t t = 0; t + 2 < p.corners.size(); t += 3) {
        for (int e = 0; e < 3; ++e) ++edges[{key(p.corners[t + e]), key(p.corners[t + (e + 1) % 3])}];
        const V3 a = p.vertices[p.corners[t]].position;
        c.volume += dot(a, cross(p.vertices[p.corners[t + 1]].position, p.vertices[p.corners[t + 2]].position)) / 6.0;
    }
    for (const auto& [edge, count] : edges) {
        if (count != 1 || edges.count({edge.second, edge.first}) != 1) c.closed = false;
    }
    return c;
}

// The largest outline widening (a polygon of few sides made as long around as the circle) times a right-angle
// mitre's stretch.
constexpr double most_stretch = 1.21 * 1.4143;

struct GlbCase {
    const char* name;
    std::vector<Segment> segments;
    std::vector<Triple> triples;
    int iterations;
    float scale;
    bool leaves;
    int sides;
    std::size_t expected_leaves;
    bool closed;  // no branch starts inside another
};
std::ostream& operator<<(std::ostream& out, const GlbCase& c) { return out << c.name; }

class GlbMesh : public ::testing::TestWithParam<GlbCase> {};

TEST_P(GlbMesh, TubesAndLeavesAsTheFrameDrawsThem) {
    const GlbCase& c = GetParam();
    const Store store = make_store(c.segments, c.triples);
    const DrawnTree tree = store.tree(c.iterations, c.scale, c.leaves);
    const Written w = write(tree, "recipe text", c.sides);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    EXPECT_EQ(w.result.bytes, w.bytes.size());
    EXPECT_EQ(w.result.counts.segments, c.segments.size());
    EXPECT_EQ(w.result.counts.leaves, c.expected_leaves);
    const tinygltf::Model m = load(w.bytes);
    const std::vector<Primitive> prims = primitives(m);
    std::size_t with_length = 0;
    for (const Segment& seg : c.segments) {
        with_length += seg.from[0] != seg.to[0] || seg.from[1] != seg.to[1] || seg.from[2] != seg.to[2];
    }
    ASSERT_EQ(prims.size(), (with_length == 0 ? 0u : 1u) + (c.expected_leaves > 0 ? 1u : 0u));
    const tree_look::DepthSteps steps = tree_look::depth_steps(c.iterations);
    const double upp = fitted_units(tree);
    constexpr double close = 1e-6;  // metres, or a unit vector's components
    if (with_length > 0) {
        const Primitive& tubes = prims[0];
        EXPECT_FALSE(tubes.double_sided);
        EXPECT_EQ(tubes.index_type, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        for (std::size_t k = 0; k < tubes.vertices.size(); ++k) {
            const Vertex& v = tubes.vertices[k];
            // Near a segment, no nearer than the thinnest radius and no farther than the widest, stretched.
            double nearest = 1e9;
            double least = 1e9;
            double most = 0.0;
            bool colour_of_a_depth = false;
            for (const Segment& seg : c.segments) {
                const V3 from = relative(store.geometry, file_point(seg.from[0], seg.from[1], seg.from[2]));
                const V3 to = relative(store.geometry, file_point(seg.to[0], seg.to[1], seg.to[2]));
                if (norm(sub(to, from)) == 0.0) continue;
                nearest = std::min(nearest, to_segment(v.position, from, to));
                least = std::min(least, tube_radius(c.scale, seg.depth, upp));
                most = std::max(most, tube_radius(c.scale, seg.depth, upp));
                const V3 colour = linear(tree_look::branch_colour(steps, seg.depth));
                colour_of_a_depth = colour_of_a_depth || (std::fabs(v.colour.x - colour.x) < 1e-4 &&
                                                          std::fabs(v.colour.y - colour.y) < 1e-4 &&
                                                          std::fabs(v.colour.z - colour.z) < 1e-4);
            }
            if (c.closed) {  // a branch starting inside another comes nearer the other's axis
                EXPECT_GE(nearest, least * 0.99) << "vertex " << k;
            }
            EXPECT_LE(nearest, most * most_stretch) << "vertex " << k;
            EXPECT_NEAR(norm(v.normal), 1.0, close);
            EXPECT_TRUE(colour_of_a_depth) << "vertex " << k;
            EXPECT_GE(v.u, 0.0);
            EXPECT_LE(v.u, 1.0);
        }
        if (c.closed) {
            const Closure shut = closure(tubes);
            EXPECT_TRUE(shut.closed);
            EXPECT_GT(shut.volume, 0.0) << "wound inwards";
        }
    }
    if (c.expected_leaves > 0) {
        const Primitive& leaves = prims.back();
        EXPECT_TRUE(leaves.double_sided);
        ASSERT_EQ(leaves.vertices.size(), 3 * c.expected_leaves);
        std::size_t leaf = 0;
        for (std::size_t i = 0; i < store.geometry.point_x.size(); i += 2) {
            if (!tree_look::bears_leaf(store.geometry.point_depth[i], c.iterations, c.leaves)) continue;
            const tree_look::LeafCorners corners = tree_look::leaf_corners(store.geometry, i, c.scale);
            const tree_look::Point* expected[3] = {&corners.base, &corners.tip_abc, &corners.tip_cab};
            for (std::size_t k = 0; k < 3; ++k) {
                const Vertex& v = leaves.vertices[3 * leaf + k];
                const V3 p = relative(store.geometry, file_point(expected[k]->x, expected[k]->y, expected[k]->z));
                EXPECT_NEAR(v.position.x, p.x, 1e-7);
                EXPECT_NEAR(v.position.y, p.y, 1e-7);
                EXPECT_NEAR(v.position.z, p.z, 1e-7);
                EXPECT_NEAR(norm(v.normal), 1.0, close);
                const V3 colour = linear(k == 0 ? tree.leaf_base_colour : tree.leaf_tip_colour);
                EXPECT_NEAR(v.colour.x, colour.x, 1e-4);
                EXPECT_NEAR(v.colour.y, colour.y, 1e-4);
                EXPECT_NEAR(v.colour.z, colour.z, 1e-4);
            }
            ++leaf;
        }
        EXPECT_EQ(leaf, c.expected_leaves);
    }
    ASSERT_TRUE(m.asset.extras.IsObject());
    EXPECT_EQ(m.asset.extras.Get("recipe").Get<std::string>(), "recipe text");
}

constexpr Triple t0{0.005f, 0.01f, 0.02f};
constexpr Triple t1{0.006f, 0.007f, 0.008f};
constexpr Triple equal{0.01f, 0.01f, 0.01f};  // both tips at one point: a leaf without area

INSTANTIATE_TEST_SUITE_P(
    Stores, GlbMesh,
    ::testing::Values(
        GlbCase{"Empty", {}, {}, 4, 1.0f, true, 6, 0, true},
        GlbCase{"OneSegment", {{{0.0f, 0.0f, 0.7f}, {0.1f, 0.2f, 0.5f}, 1}}, {}, 4, 1.0f, false, 6, 0, true},
        GlbCase{"BranchWithLeaf",
                {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.0f, 0.05f, 0.5f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.1f, 0.0f, 0.5f}, 2}},
                {t0, t1}, 2, 1.5f, true, 6, 1, false},
        GlbCase{"LeavesOff", {{{0.0f, 0.0f, 0.7f}, {0.1f, 0.0f, 0.5f}, 2}}, {t0}, 2, 1.5f, false, 6, 0, true},
        // Depths far past the iteration count: red below 0 and green above 1, clamped.
        GlbCase{"ColoursPastTheEnd",
                {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.0f, 0.1f, 0.5f}, 4},
                 {{0.0f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.4f}, 6}},
                {t0}, 1, 1.0f, true, 6, 1, true},
        // The first segment a program grows has no length: no tube, only its leaf.
        GlbCase{"ZeroLength", {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.7f}, 1}}, {equal}, 1, 1.0f, true, 6, 1, true},
        // A scale of 0 draws one-pixel lines, as GL does.
        GlbCase{"ScaleZero", {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.1f, 0.7f}, 1}}, {t0}, 1, 0.0f, true, 6, 1, true},
        GlbCase{"FewestSides", {{{0.0f, 0.0f, 0.7f}, {0.0f, -0.1f, 0.6f}, 1}}, {}, 4, 1.0f, false, 3, 0, true},
        GlbCase{"MostSides", {{{0.0f, 0.0f, 0.7f}, {0.3f, 0.0f, 0.7f}, 3}}, {}, 4, 20.0f, false, 64, 0, true}),
    [](const ::testing::TestParamInfo<GlbCase>& param) { return std::string(param.param.name); });

// A tube is as wide as the window draws its line once F has fitted the tree: a tree twice as big has tubes
// twice as thick, and the view the tree was saved at plays no part.
TEST(GlbRadius, HalfTheFramesWidthInTheFittedWindowAtLeastAPixel) {
    const std::vector<std::vector<Segment>> trees = {
        {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}},  // small and upright
        {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -2.0f}, 1}},  // tall, off the origin
        {{{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, 1}, {{3.0f, 0.0f, 0.0f}, {3.0f, 0.5f, -0.2f}, 2}},  // wide and deep
    };
    for (const std::vector<Segment>& segments : trees) {
        const Store store = make_store(segments, {t0});
        for (const bool leaves : {false, true}) {
            const DrawnTree tree = store.tree(2, 1.5f, leaves);
            const double upp = fitted_units(tree);
            EXPECT_NEAR(fitted_units_per_pixel(tree), upp, upp * 1e-6);
        }
    }
    constexpr double upp = 0.002;  // metres per pixel
    // The trunk of scale 1.5 is 4.5 pixels wide.
    EXPECT_NEAR(tube_radius(1.5, 1, upp), 4.5 / 2 * upp, 1e-12);
    EXPECT_NEAR(tube_radius(1.5, 4, upp), 1.125 / 2 * upp, 1e-12);
    EXPECT_NEAR(tube_radius(1.5, 8, upp), 1.0 / 2 * upp, 1e-12);  // 0.56 pixels: GL draws one
    EXPECT_NEAR(tube_radius(0.0, 1, upp), 1.0 / 2 * upp, 1e-12);
    // A tree twice the size: tubes twice as thick.
    const Store small = make_store({{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}}, {});
    const Store big = make_store({{{0.0f, 0.0f, 1.4f}, {0.0f, 0.0f, 1.2f}, 1}}, {});
    EXPECT_NEAR(fitted_units_per_pixel(big.tree(2, 1.5f, false)) / fitted_units_per_pixel(small.tree(2, 1.5f, false)),
                2.0, 1e-5);
}

// ---- Colours ----------------------------------------------------------------------------------------------

// glTF's COLOR_0 is linear: a colour-managed viewer encodes it back to sRGB for the screen and must show the
// window's colours. Checked on the leaf colours and on a branch colour, against the sRGB formula.
TEST(GlbColour, LinearValuesThatAViewerShowsAsTheWindowDoes) {
    const Store store = make_store({{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}}, {t0});
    const tinygltf::Model m = load(write(store.tree(1, 1.5f, true), "").bytes);
    const std::vector<Primitive> prims = primitives(m);
    ASSERT_EQ(prims.size(), 2u);
    const Vertex& tip = prims[1].vertices[1];
    // (77, 128, 26) decodes to about (18.9, 55.0, 2.6) of 255.
    EXPECT_NEAR(tip.colour.x * 255, 18.93, 0.01);
    EXPECT_NEAR(tip.colour.y * 255, 55.04, 0.01);
    EXPECT_NEAR(tip.colour.z * 255, 2.63, 0.01);
    // 16-bit channels: a viewer's 8-bit result is off by far less than half a level.
    const double shown[] = {linear_to_srgb(tip.colour.x) * 255, linear_to_srgb(tip.colour.y) * 255,
                            linear_to_srgb(tip.colour.z) * 255};
    EXPECT_NEAR(shown[0], 77, 0.05);
    EXPECT_NEAR(shown[1], 128, 0.05);
    EXPECT_NEAR(shown[2], 26, 0.05);
    const Vertex& base = prims[1].vertices[0];
    EXPECT_NEAR(linear_to_srgb(base.colour.x) * 255, 48, 0.05);
    EXPECT_NEAR(linear_to_srgb(base.colour.y) * 255, 75, 0.05);
    EXPECT_NEAR(linear_to_srgb(base.colour.z) * 255, 16, 0.05);
    const Rgb trunk = tree_look::branch_colour(tree_look::depth_steps(1), 1);
    EXPECT_NEAR(linear_to_srgb(prims[0].vertices[0].colour.x), trunk.r, 1e-4);
    EXPECT_NEAR(linear_to_srgb(prims[0].vertices[0].colour.y), trunk.g, 1e-4);
    EXPECT_NEAR(linear_to_srgb(prims[0].vertices[0].colour.z), trunk.b, 1e-4);
}

// ---- Joined branches --------------------------------------------------------------------------------------

struct Rings {
    std::size_t vertices;  // sides + 1 a ring
    std::size_t triangles;
};

TEST(GlbBranches, SegmentsOfABranchShareRings) {
    const int sides = 6;
    const std::size_t ring = sides + 1;
    const std::size_t side = 2 * sides;
    const std::size_t cap = sides - 2;
    struct Row {
        const char* name;
        std::vector<Segment> segments;
        Rings expected;
    };
    const Row rows[] = {
        // Straight on: the joints need no ring. Each cap has vertices of its own, facing along the tube.
        {"straight", {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0, 0, 0.5f}, 1}, {{0, 0, 0.5f}, {0, 0, 0.4f}, 1}},
         {2 * ring + 2 * sides, side + 2 * cap}},
        // Two bends: four rings, three sides.
        {"bent", {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.05f, 0, 0.5f}, 1}, {{0.05f, 0, 0.5f}, {0.05f, 0.05f, 0.4f}, 1}},
         {4 * ring + 2 * sides, 3 * side + 2 * cap}},
        // A turn past a right angle breaks the branch: two capped tubes.
        {"folded", {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.1f, 0, 0.65f}, 1}},
         {4 * ring + 4 * sides, 2 * side + 4 * cap}},
        // A child where the parent stops: one tube that narrows.
        {"narrowing", {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.02f, 0, 0.5f}, 2}},
         {3 * ring + 2 * sides, 2 * side + 2 * cap}},
        // A side branch half as thick beside a going-on parent: its start is inside the parent, uncapped.
        {"side branch",
         {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.05f, 0, 0.55f}, 2}, {{0, 0, 0.6f}, {0, 0, 0.5f}, 1}},
         {2 * ring + 2 * ring + 3 * sides, side + 2 * cap + side + cap}},
        // Two children where the parent stops: the first goes on from it, the second starts at the parent's
        // end, where half its ring would stick out: it is capped.
        {"fork at the end",
         {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.02f, 0, 0.5f}, 2}, {{0, 0, 0.6f}, {-0.02f, 0, 0.5f}, 2}},
         {3 * ring + 2 * sides + 2 * ring + 2 * sides, 2 * side + 2 * cap + side + 2 * cap}},
    };
    for (const Row& r : rows) {
        const Store store = make_store(r.segments, {});
        const Written w = write(store.tree(4, 3.0f, false), "", sides);  // depth 2 as wide as the most sides want
        const std::vector<Primitive> prims = primitives(load(w.bytes));
        ASSERT_EQ(prims.size(), 1u) << r.name;
        EXPECT_EQ(prims[0].vertices.size(), r.expected.vertices) << r.name;
        EXPECT_EQ(prims[0].corners.size() / 3, r.expected.triangles) << r.name;
    }
}

TEST(GlbBranches, NarrowsToTheChildAndDoesNotTwist) {
    const float bend = 0.03f;
    const Store store = make_store({{{0, 0, 0.7f}, {0, 0, 0.6f}, 1},
                                    {{0, 0, 0.6f}, {bend, 0, 0.5f}, 1},
                                    {{bend, 0, 0.5f}, {bend, bend, 0.4f}, 2}},
                                   {});
    const tinygltf::Model m = load(write(store.tree(4, 1.5f, false), "", 6).bytes);
    const double upp = fitted_units(store.tree(4, 1.5f, false));
    const Primitive tubes = primitives(m).at(0);
    ASSERT_EQ(tubes.vertices.size(), 4u * 7u + 2u * 6u);  // four rings, two caps
    // The first ring, its cap's own six vertices, the other rings, the end's cap.
    const auto ring = [](std::size_t r) { return r == 0 ? 0 : 7 + 6 + (r - 1) * 7; };
    // The ring at the depth change (the third) has the child's radius, stretched by the mitre only.
    const V3 joint = relative(store.geometry, file_point(bend, 0, 0.5f));
    const double widening = 3.14159265358979 / (6 * std::sin(3.14159265358979 / 6));
    for (std::size_t k = 0; k < 7; ++k) {
        const double d = norm(sub(tubes.vertices[ring(2) + k].position, joint));
        EXPECT_GE(d, tube_radius(1.5, 2, upp) * widening * 0.999);
        EXPECT_LE(d, tube_radius(1.5, 2, upp) * widening * 1.1);
    }
    // Each side keeps its place round the tube from ring to ring: its normal turns no more than the branch.
    for (std::size_t r = 0; r + 1 < 4; ++r) {
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_GT(dot(tubes.vertices[ring(r) + k].normal, tubes.vertices[ring(r + 1) + k].normal), 0.7)
                << "ring " << r << " side " << k;
        }
    }
    // Bark coordinates: around 0..1 with the seam twice, along in metres from the base.
    EXPECT_EQ(tubes.vertices[0].u, 0.0);
    EXPECT_EQ(tubes.vertices[6].u, 1.0);
    EXPECT_NEAR(tubes.vertices[ring(1)].v, 0.1, 1e-6);
    EXPECT_NEAR(tubes.vertices[ring(3)].v, 0.1 + 2 * std::sqrt(0.03 * 0.03 + 0.1 * 0.1), 1e-5);
}

// Shading: a cap's corners carry its face's own normal (it shades flat); a side's corners lean the way the
// side faces, also through a tight bend of short segments and round a right angle.
TEST(GlbBranches, CapsShadeFlatAndNoSideFolds) {
    std::vector<Segment> bends{{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}};
    for (int k = 0; k < 12; ++k) {  // a coil of 2 mm segments, turning 40 degrees each
        const Segment last = bends.back();
        const float angle = 0.7f * static_cast<float>(k);
        Segment next{{last.to[0], last.to[1], last.to[2]},
                     {last.to[0] + 0.002f * std::cos(angle), last.to[1] + 0.002f * std::sin(angle), last.to[2] - 0.0005f},
                     1};
        bends.push_back(next);
    }
    const std::vector<std::vector<Segment>> stores = {
        {{{0, 0, 0.7f}, {0.05f, 0.02f, 0.6f}, 1}},
        {{{0, 0, 0.7f}, {0, 0, 0.6f}, 1}, {{0, 0, 0.6f}, {0.1f, 0, 0.6f}, 1}},  // a right angle
        bends,
    };
    for (const std::vector<Segment>& segments : stores) {
        const Store store = make_store(segments, {});
        for (const int sides : {3, 6, 12}) {
            const Primitive tubes = primitives(load(write(store.tree(4, 3.0f, false), "", sides).bytes)).at(0);
            std::size_t caps = 0;
            for (std::size_t t = 0; t < tubes.corners.size(); t += 3) {
                const Vertex* v[3] = {&tubes.vertices[tubes.corners[t]], &tubes.vertices[tubes.corners[t + 1]],
                                      &tubes.vertices[tubes.corners[t + 2]]};
                const V3 face = cross(sub(v[1]->position, v[0]->position), sub(v[2]->position, v[0]->position));
                if (norm(face) == 0.0) continue;
                const V3 unit{face.x / norm(face), face.y / norm(face), face.z / norm(face)};
                const bool flat = dot(v[0]->normal, unit) > 0.9999 && dot(v[1]->normal, unit) > 0.9999 &&
                                  dot(v[2]->normal, unit) > 0.9999;
                caps += flat;
                const V3 mean{v[0]->normal.x + v[1]->normal.x + v[2]->normal.x, v[0]->normal.y + v[1]->normal.y + v[2]->normal.y,
                              v[0]->normal.z + v[1]->normal.z + v[2]->normal.z};
                EXPECT_GT(dot(mean, unit), 0.0) << sides << " sides, triangle " << t / 3;
            }
            // Two caps a tube (of sides - 2 triangles each), one tube; a 3-sided side may also lie flat.
            EXPECT_GE(caps, 2u * static_cast<std::size_t>(sides - 2)) << sides << " sides";
        }
    }
}

TEST(GlbBranches, PipeModelCarriesTheChildrensCrossSections) {
    const Store store = make_store({{{0, 0, 0.7f}, {0, 0, 0.6f}, 1},
                                    {{0, 0, 0.6f}, {0.05f, 0, 0.5f}, 2},
                                    {{0, 0, 0.6f}, {-0.05f, 0, 0.5f}, 2},
                                    {{-0.05f, 0, 0.5f}, {-0.1f, 0, 0.4f}, 3}},
                                   {});
    GlbOptions pipe;
    pipe.thickness = GlbThickness::pipe;
    const Written w = write(store.tree(4, 1.5f, false), pipe);
    ASSERT_TRUE(w.result.ok);
    const Primitive tubes = primitives(load(w.bytes)).at(0);
    // The trunk's first ring: the tips' areas summed, r = sqrt(r2^2 + r3^2).
    const double upp = fitted_units(store.tree(4, 1.5f, false));
    const double r2 = tube_radius(1.5, 2, upp);
    const double r3 = tube_radius(1.5, 3, upp);
    const double trunk = std::sqrt(r2 * r2 + r3 * r3);
    double nearest_base = 1e9;
    double farthest_base = 0.0;
    for (const Vertex& v : tubes.vertices) {
        if (std::fabs(v.position.y) > 1e-9) continue;  // the base ring
        nearest_base = std::min(nearest_base, norm(v.position));
        farthest_base = std::max(farthest_base, norm(v.position));
    }
    EXPECT_GE(nearest_base, trunk * 0.999);
    EXPECT_LE(farthest_base, trunk * 1.21);
}
// ---- The size budget --------------------------------------------------------------------------------------

TEST(GlbBudget, MeshBytesAreTheBinaryChunkExactly) {
    // Separate one-segment branches of the widest kind, and a leaf: the formula's case.
    const Store store = make_store({{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                                    {{0.1f, 0.0f, 0.7f}, {0.1f, 0.0f, 0.6f}, 1}},
                                   {t0});
    for (const int sides : {3, 6, 11}) {
        const DrawnTree tree = store.tree(1, 20.0f, true);
        const Written w = write(tree, "", sides);
        ASSERT_TRUE(w.result.ok);
        std::uint32_t json_length = 0;
        std::memcpy(&json_length, w.bytes.data() + 12, 4);
        std::uint32_t bin_length = 0;
        std::memcpy(&bin_length, w.bytes.data() + 20 + json_length, 4);
        EXPECT_EQ(bin_length, glb_mesh_bytes(w.result.counts, sides)) << sides << " sides";
        EXPECT_EQ(bin_length, plan_glb(tree, sides).mesh_bytes);
        // 40 bytes a vertex (position, normal, colour, bark), 2 an index; rings of sides + 1, caps of sides.
        EXPECT_EQ(glb_mesh_bytes({2, 1}, sides),
                  2 * ((2 * (sides + 1) + 2 * sides) * 40 + (4 * sides - 4) * 3 * 2) + 3 * 40);
    }
}

TEST(GlbBudget, TheMostSidesThatFit) {
    const GlbCounts counts{1000, 300};
    struct Row {
        std::uint64_t budget;
        int sides;
        int expected;
    };
    const Row rows[] = {
        {glb_mesh_bytes(counts, 4), 6, 4},       // exactly at the budget fits
        {glb_mesh_bytes(counts, 4) - 1, 6, 3},   // a byte less does not
        {glb_mesh_bytes(counts, 3), 6, 3},
        {glb_mesh_bytes(counts, 3) - 1, 6, 0},   // not even the fewest sides
        {glb_mesh_bytes(counts, 40), 64, 40},
        {glb_mesh_bytes(counts, 64), 64, 63},    // only below the sides asked for
        {0, 6, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(tube_sides_within(counts, r.sides, r.budget), r.expected) << r.budget;
}

TEST(GlbBudget, OverTheBudgetNothingIsWrittenAndTheLineNamesTheSidesThatFit) {
    const Store store = make_store({{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}}, {t0});
    const DrawnTree tree = store.tree(1, 20.0f, true);
    const std::uint64_t at_four = glb_mesh_bytes({1, 1}, 4);

    const Written over = write(tree, "", 6, at_four);
    EXPECT_FALSE(over.result.ok);
    EXPECT_TRUE(over.pieces.empty());
    EXPECT_EQ(over.result.message, "GLB not written: its mesh would take 1 MiB, over the 1 MiB limit; 4 tube sides would fit");

    const GlbPlan none = plan_glb(tree, 6, glb_mesh_bytes({1, 1}, 3) - 1);
    EXPECT_FALSE(none.fits);
    EXPECT_EQ(none.sides_that_fit, 0);
    EXPECT_NE(none.message.find("not even 3 tube sides would fit"), std::string::npos);

    const GlbPlan big = plan_glb(tree, 6, glb_budget_bytes);
    EXPECT_TRUE(big.fits);
    EXPECT_EQ(big.message, "");
    EXPECT_TRUE(write(tree, "", 4, at_four).result.ok);
}

// A conifer's shape: a straight trunk with sixteen side branches of one segment, each bearing a leaf. The
// coarser levels thin the branches (and the leaves) rather than leave the trunk bare.
TEST(GlbLevels, ThinTheDeepestBranchesAndKeepTheirShareOfLeaves) {
    constexpr int branches = 16;
    constexpr float step = 0.05f;  // model units between the trunk's joints
    std::vector<Segment> segments;
    std::vector<Triple> triples;
    float z = 0.7f;
    for (int k = 0; k < branches; ++k, z -= step) {
        segments.push_back({{0, 0, z}, {0, 0, z - step}, 1});
        const float angle = 2.39996f * static_cast<float>(k);  // radians: each branch turned from the one before
        segments.push_back({{0, 0, z - step}, {0.1f * std::cos(angle), 0.1f * std::sin(angle), z - step}, 2});
        triples.push_back({0.01f, 0.02f, 0.03f});
    }
    const Store store = make_store(segments, triples);
    GlbOptions options;
    options.levels = true;
    const Written w = write(store.tree(2, 3.0f, true), options);
    ASSERT_TRUE(w.result.ok);
    const tinygltf::Model m = load(w.bytes);
    ASSERT_EQ(m.meshes.size(), 3u);
    // Triangles of one level: (tubes, leaves). A tube of 3 sides: 6 on its side and a cap of 1 at each end;
    // a branch's start is capped too, as a three-sided trunk's flat sides lie too near its axis to hold a ring
    // half the trunk's width.
    const auto counts = [&m](std::size_t level) {
        std::pair<std::size_t, std::size_t> n{0, 0};
        for (const Primitive& p : primitives(m, level)) (p.double_sided ? n.second : n.first) += p.corners.size() / 3;
        return n;
    };
    constexpr std::size_t trunk = 6 + 2;
    constexpr std::size_t branch = 6 + 2;
    EXPECT_EQ(counts(1), std::make_pair(trunk + branches * branch, std::size_t{branches / 2}));  // three sides
    EXPECT_EQ(counts(2), std::make_pair(trunk + branches / 4 * branch, std::size_t{branches / 4}));  // a branch in four
}

// A leafless plant: a brown stem with a green twig of one segment at each joint, the twigs turning a right
// angle each (on the diagonals, so that both the front and the side see each at length, and those above one
// another clear of each other), its green all in the twigs the coarser levels thin. Each coarser level keeps
// some twigs (not the bare stem) and widens those it keeps, so that its green twigs' surface (for thin tubes
// apart, the green a picture shows from afar, front and side summed) stays near the full level's; the stem
// keeps its drawn width.
TEST(GlbLevels, ALeaflessPlantKeepsItsGreenTwigsWidened) {
    constexpr int joints = 32;
    constexpr float step = 0.02f;  // model units between the stem's joints
    std::vector<Segment> segments;
    float z = 0.7f;
    for (int k = 0; k < joints; ++k, z -= step) {
        segments.push_back({{0, 0, z}, {0, 0, z - step}, 1});
        const float angle = 0.785398f + 1.570796f * static_cast<float>(k % 4);  // radians
        segments.push_back({{0, 0, z - step}, {0.1f * std::cos(angle), 0.1f * std::sin(angle), z - step - 0.05f}, 3});
    }
    const Store store = make_store(segments, {{0.01f, 0.02f, 0.03f}});
    GlbOptions options;
    options.levels = true;
    const Written w = write(store.tree(3, 1.0f, false), options);
    ASSERT_TRUE(w.result.ok);
    const tinygltf::Model m = load(w.bytes);
    ASSERT_EQ(m.meshes.size(), 3u);
    struct Bark {
        double green_area = 0.0;  // square metres
        double stem_width = 0.0;  // the widest brown ring's extent across the stem's axis, metres
    };
    const auto bark = [&m](std::size_t level) {
        Bark b;
        for (const Primitive& p : primitives(m, level)) {
            EXPECT_FALSE(p.double_sided) << "no leaves";
            for (std::size_t t = 0; t + 2 < p.corners.size(); t += 3) {
                const Vertex& a = p.vertices[p.corners[t]];
                const Vertex& v = p.vertices[p.corners[t + 1]];
                const Vertex& c = p.vertices[p.corners[t + 2]];
                if (a.colour.y > a.colour.x && a.colour.y > a.colour.z) {
                    b.green_area += 0.5 * norm(cross(sub(v.position, a.position), sub(c.position, a.position)));
                } else {
                    for (const Vertex* q : {&a, &v, &c})
                        b.stem_width = std::max(b.stem_width, 2.0 * std::hypot(q->position.x, q->position.z));
                }
            }
        }
        return b;
    };
    const Bark full = bark(0);
    ASSERT_GT(full.green_area, 0.0);
    for (std::size_t level = 1; level < 3; ++level) {
        const Bark coarser = bark(level);
        EXPECT_NEAR(coarser.green_area / full.green_area, 1.0, 0.2) << "level " << level;
        EXPECT_LT(coarser.stem_width, 1.5 * full.stem_width) << "level " << level;
    }
}

// ---- The default tree -------------------------------------------------------------------------------------

class GlbDefaultTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree_parameters = default_tree_parameters();
        tree_parameters.show_leaves = 1;
        ASSERT_EQ(generate_tree(tree_parameters.seed).message, "");
        store_.geometry = tree_geometry;
        clear_geometry();
    }
    DrawnTree tree() const {
        return store_.tree(generation_snapshot.generated_iterations, generation_snapshot.generated_scale, true);
    }
    Written write_with(const GlbOptions& options) const {
        return write(tree(), options, "orvandel-recipe 1\n");
    }
    Store store_;
};

TEST_F(GlbDefaultTree, ReachesTheSinkInBoundedPiecesAndHasNoDegenerateTriangle) {
    const Written w = write(tree(), "orvandel-recipe 1\n");
    ASSERT_TRUE(w.result.ok);
    ASSERT_GT(w.bytes.size(), 2 * glb_piece_bytes);
    EXPECT_LE(*std::max_element(w.pieces.begin(), w.pieces.end()), glb_piece_bytes);
    const tinygltf::Model m = load(w.bytes);
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    for (const Primitive& p : primitives(m)) {
        triangles += p.corners.size() / 3;
        vertices += p.vertices.size();
        if (!p.double_sided) {
            EXPECT_EQ(p.index_type, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
            EXPECT_LE(p.vertices.size(), 65535u);
        }
        // Welded by position, every triangle keeps three corners and an area.
        for (std::size_t t = 0; t < p.corners.size(); t += 3) {
            const V3 a = p.vertices[p.corners[t]].position;
            const V3 b = p.vertices[p.corners[t + 1]].position;
            const V3 c = p.vertices[p.corners[t + 2]].position;
            EXPECT_GT(norm(cross(sub(b, a), sub(c, a))), 0.0) << "triangle " << t / 3;
        }
    }
    EXPECT_EQ(triangles, w.result.triangles);
    EXPECT_EQ(vertices, w.result.vertices);
    EXPECT_GT(w.result.counts.leaves, 0u);
    // The trunk stands on the origin.
    double lowest = 1e9;
    for (const Primitive& p : primitives(m)) {
        for (const Vertex& v : p.vertices) lowest = std::min(lowest, v.position.y);
    }
    EXPECT_LE(lowest, 0.0);
    EXPECT_GT(lowest, -tube_radius(generation_snapshot.generated_scale, 1, fitted_units(tree())) * most_stretch);
}

TEST_F(GlbDefaultTree, LevelsOfDetailEachAtMostHalfTheOneBefore) {
    GlbOptions options;
    options.levels = true;
    const Written w = write_with(options);
    ASSERT_TRUE(w.result.ok);
    const tinygltf::Model m = load(w.bytes);
    ASSERT_EQ(m.meshes.size(), 3u);
    ASSERT_EQ(m.nodes.size(), 3u);
    EXPECT_EQ(m.nodes[0].name, "tree_LOD0");
    EXPECT_EQ(m.nodes[1].name, "tree_LOD1");
    EXPECT_EQ(m.nodes[2].name, "tree_LOD2");
    ASSERT_EQ(m.scenes.size(), 1u);
    EXPECT_EQ(m.scenes[0].nodes, std::vector<int>{0});  // a reader without MSFT_lod shows the full mesh alone
    ASSERT_TRUE(m.nodes[0].extensions.count("MSFT_lod"));
    const tinygltf::Value& ids = m.nodes[0].extensions.at("MSFT_lod").Get("ids");
    ASSERT_EQ(ids.ArrayLen(), 2u);
    EXPECT_EQ(ids.Get(0).GetNumberAsInt(), 1);
    EXPECT_EQ(ids.Get(1).GetNumberAsInt(), 2);
    EXPECT_NE(std::find(m.extensionsUsed.begin(), m.extensionsUsed.end(), "MSFT_lod"), m.extensionsUsed.end());
    EXPECT_EQ(std::find(m.extensionsRequired.begin(), m.extensionsRequired.end(), "MSFT_lod"),
              m.extensionsRequired.end());
    std::size_t before = 0;
    for (std::size_t level = 0; level < 3; ++level) {
        std::size_t triangles = 0;
        for (const Primitive& p : primitives(m, level)) triangles += p.corners.size() / 3;
        EXPECT_EQ(triangles, w.result.levels.at(level).triangles);
        if (level > 0) {
            EXPECT_LE(2 * triangles, before) << "level " << level;
        }
        before = triangles;
    }
    // The full level is the plain file's mesh.
    EXPECT_EQ(w.result.levels[0].triangles, write(tree(), "").result.triangles);
    // When an engine should switch: one share of the view's height a level, each less than the one before.
    const tinygltf::Value& hints = m.nodes[0].extras.Get("MSFT_screencoverage");
    ASSERT_TRUE(hints.IsArray());
    ASSERT_EQ(hints.ArrayLen(), 3u);
    for (int k = 0; k < 3; ++k) {
        const double c = hints.Get(k).GetNumberAsDouble();
        EXPECT_GT(c, 0.0);
        EXPECT_LT(c, 1.0);
        if (k > 0) {
            EXPECT_LT(c, hints.Get(k - 1).GetNumberAsDouble());
        }
    }
}

// For tools that show every node of a file (Blender), each coarser level alone: one node in the scene, named
// for its level, no levels named, the very mesh the levelled file holds for it.
TEST_F(GlbDefaultTree, EachCoarserLevelAloneAsItsOwnFile) {
    GlbOptions options;
    options.levels = true;
    const Written levelled = write_with(options);
    const tinygltf::Model all = load(levelled.bytes);
    const GlbPlan plan = plan_glb(tree(), options);
    ASSERT_EQ(plan.levels.size(), 3u);
    EXPECT_EQ(glb_level_file_ending(1), "_LOD1.glb");
    for (std::size_t level = 1; level < 3; ++level) {
        std::vector<unsigned char> bytes;
        const GlbWritten w = write_glb_level(tree(), "orvandel-recipe 1\n", [&bytes](const char* d, std::size_t n) {
            bytes.insert(bytes.end(), d, d + n);
            return true;
        }, plan, level);
        ASSERT_TRUE(w.ok) << w.message;
        const tinygltf::Model m = load(bytes);
        ASSERT_EQ(m.nodes.size(), 1u);
        EXPECT_EQ(m.nodes[0].name, "tree_LOD" + std::to_string(level));
        EXPECT_EQ(m.nodes[0].extensions.count("MSFT_lod"), 0u);
        EXPECT_TRUE(m.extensionsUsed.empty());
        ASSERT_EQ(m.scenes.size(), 1u);
        EXPECT_EQ(m.scenes[0].nodes, std::vector<int>{0});
        const std::vector<Primitive> alone = primitives(m, 0);
        const std::vector<Primitive> within = primitives(all, level);
        ASSERT_EQ(alone.size(), within.size());
        for (std::size_t k = 0; k < alone.size(); ++k) {
            EXPECT_EQ(alone[k].corners, within[k].corners);
            ASSERT_EQ(alone[k].vertices.size(), within[k].vertices.size());
            for (std::size_t v = 0; v < alone[k].vertices.size(); ++v) {
                EXPECT_EQ(norm(sub(alone[k].vertices[v].position, within[k].vertices[v].position)), 0.0);
            }
        }
    }
}

TEST_F(GlbDefaultTree, QuantizedPositionsScaleBackToThePlainOnes) {
    GlbOptions options;
    options.encoding = GlbEncoding::quantized;
    const Written q = write_with(options);
    const Written p = write_with(GlbOptions{});
    ASSERT_TRUE(q.result.ok);
    EXPECT_LT(q.bytes.size(), p.bytes.size() * 3 / 4);
    const tinygltf::Model qm = load(q.bytes);
    const tinygltf::Model pm = load(p.bytes);
    EXPECT_NE(std::find(qm.extensionsRequired.begin(), qm.extensionsRequired.end(), "KHR_mesh_quantization"),
              qm.extensionsRequired.end());
    const std::vector<Primitive> qp = primitives(qm);
    const std::vector<Primitive> pp = primitives(pm);
    ASSERT_EQ(qp.size(), pp.size());
    ASSERT_EQ(qm.nodes.at(0).scale.size(), 3u);
    // Signed steps from the trunk's base: no translation, so a tool that puts the object's origin at its node
    // keeps it at the trunk's base.
    EXPECT_TRUE(qm.nodes[0].translation.empty());
    EXPECT_EQ(qm.accessors.at(static_cast<std::size_t>(qm.meshes.at(0).primitives.at(0).attributes.at("POSITION"))).componentType,
              TINYGLTF_COMPONENT_TYPE_SHORT);
    const std::vector<double>& step = qm.nodes[0].scale;
    for (std::size_t k = 0; k < qp.size(); ++k) {
        ASSERT_EQ(qp[k].vertices.size(), pp[k].vertices.size());
        EXPECT_EQ(qp[k].corners, pp[k].corners);
        for (std::size_t v = 0; v < qp[k].vertices.size(); v += 97) {
            const V3 a = qp[k].vertices[v].position;
            const V3 b = pp[k].vertices[v].position;
            EXPECT_NEAR(a.x, b.x, step[0]);
            EXPECT_NEAR(a.y, b.y, step[1]);
            EXPECT_NEAR(a.z, b.z, step[2]);
            EXPECT_NEAR(dot(qp[k].vertices[v].normal, pp[k].vertices[v].normal), 1.0, 0.01);
        }
    }
}

TEST_F(GlbDefaultTree, AFailingSinkStopsTheWriting) {
    int calls = 0;
    const GlbWritten result = write_glb(tree(), "", [&calls](const char*, std::size_t) { return ++calls < 3; });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(result.bytes, 2 * glb_piece_bytes);
    EXPECT_EQ(result.message, "GLB not written: the file could not be written");
}

// ---- The recipe -------------------------------------------------------------------------------------------

TEST(GlbRecipe, KeptAsTextWithBytesThatAreNotUtf8Replaced) {
    const Store store = make_store({}, {});
    struct Row {
        std::string recipe;
        std::string kept;
    };
    const Row rows[] = {
        {"seed = \"X\"\nrule = F\\F\t\xC3\xA9\xE6\xA8\xB9\xF0\x9F\x8C\xB3", "seed = \"X\"\nrule = F\\F\t\xC3\xA9\xE6\xA8\xB9\xF0\x9F\x8C\xB3"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                  // a byte that never starts a character
        {"\xC3", "\xEF\xBF\xBD"},                          // cut short at the end
        {"\xE6\xA8" "x", "\xEF\xBF\xBD\xEF\xBF\xBD" "x"},  // cut short before another character
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate half
    };
    for (const Row& r : rows) {
        const Written w = write(store.tree(4, 1.0f, false), r.recipe);
        ASSERT_TRUE(w.result.ok);
        const tinygltf::Model m = load(w.bytes);
        EXPECT_EQ(m.asset.extras.Get("recipe").Get<std::string>(), r.kept);
    }
    const tinygltf::Model without = load(write(store.tree(4, 1.0f, false), "").bytes);
    EXPECT_FALSE(without.asset.extras.Has("recipe"));
}

}  // namespace

// ---- A mesh's size known before it is made ------------------------------------------------------------------

namespace {

Store grown(const TreeParameters& values) {
    tree_parameters = values;
    random_source = RandomSource{};
    segment_length = 0.0f;
    EXPECT_EQ(generate_tree(tree_parameters.seed).message, "");
    Store s;
    s.geometry = tree_geometry;
    s.values = values;
    clear_geometry();
    return s;
}

}  // namespace

// The estimate walks the store once, without the builder's tables; on the bundled plants (every kind of
// branching the program grows: straight runs, bends, bracketed side branches) it is close to the mesh the
// builder makes: vertices and indices within 35% (far inside the refusal's factor of two), leaves exactly.
TEST(GlbEstimate, CloseToTheBuiltMeshOfEveryPreset) {
    for (const RecipePreset& preset : recipe_presets()) {
        SCOPED_TRACE(preset.name);
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok);
        TreeParameters values = read.recipe.values;
        values.show_leaves = 1;
        const Store s = grown(values);
        const DrawnTree tree = s.tree(generation_snapshot.generated_iterations, generation_snapshot.generated_scale, true);
        const tree_mesh::Mesh built = tree_mesh::build(tree, tree_mesh::Shape{}, false);
        std::size_t vertices = 0, indices = 0;
        for (const std::size_t v : built.part_vertices) vertices += v;
        for (const std::size_t i : built.part_indices) indices += i;
        const tree_mesh::Estimate e = tree_mesh::estimate(tree, tree_mesh::Shape{}.most_sides);
        EXPECT_NEAR(static_cast<double>(e.vertices), static_cast<double>(vertices), 0.35 * static_cast<double>(vertices));
        EXPECT_NEAR(static_cast<double>(e.indices), static_cast<double>(indices), 0.35 * static_cast<double>(indices));
        EXPECT_EQ(e.leaves, built.leaf_count);
    }
    tree_parameters = default_tree_parameters();
}

// A tree of a million segments: its mesh is refused at once from the estimate, which is of the right size
// (within the refusal's margin of the mesh planned in full), and nothing of the builder is made.
TEST(GlbEstimate, AHugeTreesMeshIsRefusedAtOnceFromItsEstimate) {
    TreeParameters values = default_tree_parameters();
    values.rule1_successor = "FFFFFFFFFFF";
    values.iterations = 6;
    const Store s = grown(values);
    const DrawnTree tree = s.tree(generation_snapshot.generated_iterations, generation_snapshot.generated_scale, false);
    ASSERT_GT(glb_counts(tree).segments, 1'000'000u);

    const GlbPlan full = plan_glb(tree, GlbOptions{}, std::uint64_t{4} << 30);  // room to plan it whole
    ASSERT_TRUE(full.fits);
    const std::uint64_t budget = full.mesh_bytes / 4;
    const GlbPlan refused = plan_glb(tree, GlbOptions{}, budget);
    EXPECT_FALSE(refused.fits);
    EXPECT_TRUE(refused.levels.empty()) << "nothing planned";
    EXPECT_EQ(refused.message.rfind("GLB not written: its mesh would take about ", 0), 0u) << refused.message;
    EXPECT_GT(refused.mesh_bytes, full.mesh_bytes / 2);
    EXPECT_LT(refused.mesh_bytes, full.mesh_bytes * 2);
    // Just under the margin, the plan is made in full and says exactly.
    const GlbPlan planned = plan_glb(tree, GlbOptions{}, full.mesh_bytes - 1);
    EXPECT_FALSE(planned.fits);
    EXPECT_EQ(planned.mesh_bytes, full.mesh_bytes);
    tree_parameters = default_tree_parameters();
}
