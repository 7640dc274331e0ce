// The GLB read back with tinygltf's own loader: a table of small stores, each checked tube by tube (rings
// about the segment's points at the frame's width, closed and wound outwards, unit normals, clamped colours),
// leaf by leaf (the OBJ's corners, one double-sided triangle), and for the recipe; then the size budget, the
// pieces the sink receives, a sink that fails, and a real default tree.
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
#include "tests/model/hand_made_store.h"

namespace {

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

// The file's axes: the model's (x, y, z) is written as (x, -z, y).
V3 file_point(float x, float y, float z) { return {x, 0.0f - z, y}; }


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
};
struct Primitive {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> corners;  // three per triangle
    bool double_sided = false;
};

std::vector<V3> vec3s(const tinygltf::Model& m, int accessor_index) {
    const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor_index));
    const tinygltf::BufferView& view = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
    const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    EXPECT_EQ(a.type, TINYGLTF_TYPE_VEC3);
    const std::size_t stride = view.byteStride != 0 ? view.byteStride : 3 * sizeof(float);
    std::vector<V3> out;
    for (std::size_t k = 0; k < a.count; ++k) {
        float f[3];
        std::memcpy(f, data.data() + view.byteOffset + a.byteOffset + k * stride, sizeof f);
        out.push_back({f[0], f[1], f[2]});
    }
    return out;
}

std::vector<Primitive> primitives(const tinygltf::Model& m) {
    std::vector<Primitive> out;
    if (m.meshes.empty()) return out;
    for (const tinygltf::Primitive& p : m.meshes.at(0).primitives) {
        EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
        Primitive prim;
        const std::vector<V3> positions = vec3s(m, p.attributes.at("POSITION"));
        const std::vector<V3> normals = vec3s(m, p.attributes.at("NORMAL"));
        const std::vector<V3> colours = vec3s(m, p.attributes.at("COLOR_0"));
        for (std::size_t k = 0; k < positions.size(); ++k) prim.vertices.push_back({positions[k], normals[k], colours[k]});
        if (p.indices >= 0) {
            const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(p.indices));
            const tinygltf::BufferView& view = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
            EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
            const unsigned char* data = m.buffers.at(0).data.data() + view.byteOffset + a.byteOffset;
            for (std::size_t k = 0; k < a.count; ++k) {
                std::uint32_t index = 0;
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

V3 clamped(const Rgb& c) {
    auto cl = [](float v) { return static_cast<double>(std::clamp(v, 0.0f, 1.0f)); };
    return {cl(c.r), cl(c.g), cl(c.b)};
}

struct GlbCase {
    const char* name;
    std::vector<Segment> segments;
    std::vector<Triple> triples;
    int iterations;
    float scale;
    bool leaves;
    int sides;
    std::size_t expected_leaves;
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
    ASSERT_EQ(prims.size(), (c.segments.empty() ? 0u : 1u) + (c.expected_leaves > 0 ? 1u : 0u));

    const std::size_t per_tube = tube_vertices(c.sides);
    const std::size_t tris = tube_triangles(c.sides);
    const tree_look::DepthSteps steps = tree_look::depth_steps(c.iterations);
    constexpr double close = 1e-6;  // model units, or a unit vector's components
    if (!c.segments.empty()) {
        const Primitive& tubes = prims[0];
        EXPECT_FALSE(tubes.double_sided);
        ASSERT_EQ(tubes.vertices.size(), c.segments.size() * per_tube);
        ASSERT_EQ(tubes.corners.size(), c.segments.size() * tris * 3);
        for (std::size_t s = 0; s < c.segments.size(); ++s) {
            const Segment& seg = c.segments[s];
            const V3 from = file_point(seg.from[0], seg.from[1], seg.from[2]);
            const V3 to = file_point(seg.to[0], seg.to[1], seg.to[2]);
            const double radius = tube_radius(c.scale, seg.depth);
            const V3 colour = clamped(tree_look::branch_colour(steps, seg.depth));
            const V3 axis = sub(to, from);
            const double axis_length = norm(axis);
            for (std::size_t k = 0; k < per_tube; ++k) {
                const Vertex& v = tubes.vertices[s * per_tube + k];
                const bool at_start = (k / static_cast<std::size_t>(c.sides)) % 2 == 0;
                const V3 offset = sub(v.position, at_start ? from : to);
                EXPECT_NEAR(norm(offset), radius, close) << "segment " << s << " vertex " << k;
                if (axis_length > 0.0) {
                    EXPECT_NEAR(dot(offset, axis) / axis_length, 0.0, close);
                }
                EXPECT_NEAR(norm(v.normal), 1.0, close);
                EXPECT_NEAR(v.colour.x, colour.x, close);
                EXPECT_NEAR(v.colour.y, colour.y, close);
                EXPECT_NEAR(v.colour.z, colour.z, close);
            }
            // Closed: every edge of the tube's triangles is met once each way; wound so that each face's
            // normal points the way its vertices' normals do (outwards).
            std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
            for (std::size_t t = s * tris; t < (s + 1) * tris; ++t) {
                const std::uint32_t* corner = &tubes.corners[3 * t];
                for (int e = 0; e < 3; ++e) {
                    EXPECT_GE(corner[e], s * per_tube);
                    EXPECT_LT(corner[e], (s + 1) * per_tube);
                    ++edges[{corner[e], corner[(e + 1) % 3]}];
                }
                const Vertex& a = tubes.vertices[corner[0]];
                const V3 face = cross(sub(tubes.vertices[corner[1]].position, a.position),
                                      sub(tubes.vertices[corner[2]].position, a.position));
                if (norm(face) > 1e-12) {
                    EXPECT_GT(dot(face, a.normal), 0.0) << "segment " << s << " triangle " << t;
                }
            }
            // Cap and side vertices of one ring sit at the same points: count edges by position.
            std::map<std::pair<std::vector<float>, std::vector<float>>, int> by_position;
            auto key = [&tubes](std::uint32_t i) {
                const V3& p = tubes.vertices[i].position;
                return std::vector<float>{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
            };
            for (const auto& [edge, count] : edges) by_position[{key(edge.first), key(edge.second)}] += count;
            if (radius > 0.0 && axis_length > 0.0) {
                for (const auto& [edge, count] : by_position) {
                    EXPECT_EQ(count, 1) << "segment " << s << ": an edge used twice the same way";
                    EXPECT_EQ(by_position.count({edge.second, edge.first}), 1u) << "segment " << s << ": an open edge";
                }
            }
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
                const V3 p = file_point(expected[k]->x, expected[k]->y, expected[k]->z);
                EXPECT_EQ(v.position.x, p.x);
                EXPECT_EQ(v.position.y, p.y);
                EXPECT_EQ(v.position.z, p.z);
                EXPECT_NEAR(norm(v.normal), 1.0, close);
                const V3 colour = clamped(k == 0 ? tree.leaf_base_colour : tree.leaf_tip_colour);
                EXPECT_EQ(v.colour.x, colour.x);
                EXPECT_EQ(v.colour.y, colour.y);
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
        GlbCase{"Empty", {}, {}, 4, 1.0f, true, 6, 0},
        GlbCase{"OneSegment", {{{0.0f, 0.0f, 0.7f}, {0.1f, 0.2f, 0.5f}, 1}}, {}, 4, 1.0f, false, 6, 0},
        GlbCase{"BranchWithLeaf",
                {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.0f, 0.05f, 0.5f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.1f, 0.0f, 0.5f}, 2}},
                {t0, t1}, 2, 1.5f, true, 6, 1},
        GlbCase{"LeavesOff", {{{0.0f, 0.0f, 0.7f}, {0.1f, 0.0f, 0.5f}, 2}}, {t0}, 2, 1.5f, false, 6, 0},
        // Depths far past the iteration count: red below 0 and green above 1, clamped.
        GlbCase{"ColoursPastTheEnd",
                {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                 {{0.0f, 0.0f, 0.6f}, {0.0f, 0.1f, 0.5f}, 4},
                 {{0.0f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.4f}, 6}},
                {t0}, 1, 1.0f, true, 6, 1},
        // The first segment a program grows has no length; a scale of 0 gives neither length nor width.
        GlbCase{"ZeroLength", {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.7f}, 1}}, {equal}, 1, 1.0f, true, 6, 1},
        GlbCase{"ScaleZero", {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.7f}, 1}}, {t0}, 1, 0.0f, true, 6, 1},
        GlbCase{"FewestSides", {{{0.0f, 0.0f, 0.7f}, {0.0f, -0.1f, 0.6f}, 1}}, {}, 4, 1.0f, false, 3, 0},
        GlbCase{"MostSides", {{{0.0f, 0.0f, 0.7f}, {0.3f, 0.0f, 0.7f}, 3}}, {}, 4, 2.0f, false, 64, 0}),
    [](const ::testing::TestParamInfo<GlbCase>& param) { return std::string(param.param.name); });

TEST(GlbRadius, HalfTheFramesWidthAtTheStartView) {
    // 600 pixels span 1.6 model units at the start view; the trunk of scale 1.5 is 4.5 pixels wide.
    EXPECT_NEAR(tube_radius(1.5, 1), 4.5 / 2 * 1.6 / 600, 1e-9);
    EXPECT_NEAR(tube_radius(1.5, 4), 1.125 / 2 * 1.6 / 600, 1e-9);
    EXPECT_EQ(tube_radius(0.0, 1), 0.0);
}

// ---- The size budget --------------------------------------------------------------------------------------

TEST(GlbBudget, MeshBytesAreTheBinaryChunkExactly) {
    const Store store = make_store({{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1},
                                    {{0.0f, 0.0f, 0.6f}, {0.1f, 0.0f, 0.5f}, 2}},
                                   {t0});
    for (const int sides : {3, 6, 11}) {
        const DrawnTree tree = store.tree(2, 1.0f, true);
        const Written w = write(tree, "", sides);
        ASSERT_TRUE(w.result.ok);
        std::uint32_t json_length = 0;
        std::memcpy(&json_length, w.bytes.data() + 12, 4);
        std::uint32_t bin_length = 0;
        std::memcpy(&bin_length, w.bytes.data() + 20 + json_length, 4);
        EXPECT_EQ(bin_length, glb_mesh_bytes(w.result.counts, sides)) << sides << " sides";
        // 36 bytes a vertex (position, normal, colour), 4 an index.
        EXPECT_EQ(glb_mesh_bytes({2, 1}, sides), 2 * (4 * sides * 36 + (4 * sides - 4) * 3 * 4) + 3 * 36);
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
    const DrawnTree tree = store.tree(1, 1.0f, true);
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

// ---- Streaming --------------------------------------------------------------------------------------------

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
    Store store_;
};

TEST_F(GlbDefaultTree, ReachesTheSinkInBoundedPiecesAndReadsBack) {
    const Written w = write(tree(), "orvandel-recipe 1\n");
    ASSERT_TRUE(w.result.ok);
    ASSERT_GT(w.bytes.size(), 4 * glb_piece_bytes);
    EXPECT_LE(*std::max_element(w.pieces.begin(), w.pieces.end()), glb_piece_bytes);
    const tinygltf::Model m = load(w.bytes);
    std::size_t triangles = 0;
    for (const Primitive& p : primitives(m)) triangles += p.corners.size() / 3;
    EXPECT_EQ(triangles, w.result.triangles);
    EXPECT_EQ(triangles, w.result.counts.segments * tube_triangles(default_tube_sides) + w.result.counts.leaves);
    EXPECT_GT(w.result.counts.leaves, 0u);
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
