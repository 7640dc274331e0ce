// The GLB writer: the glTF JSON document is made by tinygltf, the binary chunk (the mesh) is streamed here in
// pieces straight from the store, since tinygltf's own GLB writer copies the whole buffer and ignores failed
// writes. One pass finds the bounds the JSON needs, later passes write tube vertices, leaf vertices and tube
// indices. Reads only the drawn tree and the recipe it is handed; no GL, no files.
#include "model/glb.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "model/look.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "GLB numbers are written in the host's byte order");

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double units_per_pixel = glb_start_view_height / glb_window_pixels;

// GLB framing: a 12-byte header, then chunks of an 8-byte header each, lengths multiples of 4.
constexpr std::uint32_t glb_magic = 0x46546C67;       // "glTF"
constexpr std::uint32_t glb_version = 2;
constexpr std::uint32_t chunk_json = 0x4E4F534A;      // "JSON"
constexpr std::uint32_t chunk_bin = 0x004E4942;       // "BIN\0"
constexpr std::size_t glb_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t chunk_alignment = 4;

// One vertex as the mesh holds it: position, normal, colour, floats.
struct Vertex {
    float position[3];
    float normal[3];
    float colour[3];
};
static_assert(sizeof(Vertex) == 36, "vertices are packed floats");
constexpr std::size_t vertex_bytes = sizeof(Vertex);
constexpr std::size_t index_bytes = sizeof(std::uint32_t);
constexpr std::size_t leaf_vertices = 3;

struct Vec3 {
    double x;
    double y;
    double z;
};

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

constexpr Vec3 up{0.0, 1.0, 0.0};  // the file's up, for directions that have none of their own

// The unit vector along `a`, or `fallback` when `a` has no length to speak of.
Vec3 unit_or(const Vec3& a, const Vec3& fallback) {
    const double n = length(a);
    if (!(n > 0.0) || !std::isfinite(n)) return fallback;
    return {a.x / n, a.y / n, a.z / n};
}

// As the OBJ writer: (x, y, z) is written as (x, -z, y), so that +y is up; 0 - z so that no -0 appears.
Vec3 file_point(float x, float y, float z) {
    return {static_cast<double>(x), static_cast<double>(0.0f - z), static_cast<double>(y)};
}
Vec3 file_point(const tree_look::Point& p) { return file_point(p.x, p.y, p.z); }

float clamp_channel(float c) { return std::clamp(c, 0.0f, 1.0f); }  // as GL clamps a colour

void set(float (&out)[3], const Vec3& v) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

void set_colour(Vertex& v, const Rgb& c) {
    v.colour[0] = clamp_channel(c.r);
    v.colour[1] = clamp_channel(c.g);
    v.colour[2] = clamp_channel(c.b);
}

// The cosines and sines of the tube's sides, and the triangles of one tube as offsets from its first vertex.
struct TubeShape {
    int sides;
    std::vector<double> cosines;
    std::vector<double> sines;
    std::vector<std::uint32_t> corners;  // three per triangle
};

// Vertex order of a tube: start ring, end ring (normals outwards), start cap, end cap (normals along it).
TubeShape tube_shape(int sides) {
    TubeShape shape{sides, {}, {}, {}};
    const auto s = static_cast<std::uint32_t>(sides);
    for (int k = 0; k < sides; ++k) {
        const double angle = 2.0 * pi * k / sides;
        shape.cosines.push_back(std::cos(angle));
        shape.sines.push_back(std::sin(angle));
    }
    auto triangle = [&shape](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        shape.corners.insert(shape.corners.end(), {a, b, c});
    };
    // Around the tube anticlockwise seen from its end, so these wind anticlockwise seen from outside.
    for (std::uint32_t k = 0; k < s; ++k) {
        const std::uint32_t next = (k + 1) % s;
        triangle(k, next, s + next);
        triangle(k, s + next, s + k);
    }
    const std::uint32_t start_cap = 2 * s;
    const std::uint32_t end_cap = 3 * s;
    for (std::uint32_t k = 1; k + 1 < s; ++k) {
        triangle(start_cap, start_cap + k + 1, start_cap + k);
        triangle(end_cap, end_cap + k, end_cap + k + 1);
    }
    assert(shape.corners.size() == 3 * tube_triangles(sides));
    return shape;
}

// The tube of the segment whose start point has index i, into `out` (tube_vertices(sides) of them).
void tube(const DrawnTree& tree, const tree_look::DepthSteps& steps, const TubeShape& shape, std::size_t i,
          Vertex* out) {
    const TreeGeometry& g = *tree.store;
    const Vec3 from = file_point(g.point_x[i], g.point_y[i], g.point_z[i]);
    const Vec3 to = file_point(g.point_x[i + 1], g.point_y[i + 1], g.point_z[i + 1]);
    const Vec3 along = unit_or(to - from, up);
    // Any axis not along the tube gives the ring's plane; the one the direction leans on least is the safest.
    const Vec3 helper = std::fabs(along.x) <= std::fabs(along.y) && std::fabs(along.x) <= std::fabs(along.z)
                            ? Vec3{1.0, 0.0, 0.0}
                            : (std::fabs(along.y) <= std::fabs(along.z) ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0});
    const Vec3 u = unit_or(cross(helper, along), Vec3{1.0, 0.0, 0.0});
    const Vec3 v = cross(along, u);  // u x v = along: the sides run anticlockwise about the tube
    const double radius = tube_radius(tree.scale, g.point_depth[i]);
    const Rgb start_colour = tree_look::branch_colour(steps, g.point_depth[i]);
    const Rgb end_colour = tree_look::branch_colour(steps, g.point_depth[i + 1]);
    const auto s = static_cast<std::size_t>(shape.sides);
    const Vec3 backwards{-along.x, -along.y, -along.z};
    for (std::size_t k = 0; k < s; ++k) {
        const double c = shape.cosines[k];
        const double sn = shape.sines[k];
        const Vec3 outwards{c * u.x + sn * v.x, c * u.y + sn * v.y, c * u.z + sn * v.z};
        for (int end = 0; end < 2; ++end) {
            const Vec3& centre = end == 0 ? from : to;
            const Vec3 p{centre.x + radius * outwards.x, centre.y + radius * outwards.y,
                         centre.z + radius * outwards.z};
            const Rgb& colour = end == 0 ? start_colour : end_colour;
            Vertex& side = out[static_cast<std::size_t>(end) * s + k];
            set(side.position, p);
            set(side.normal, outwards);
            set_colour(side, colour);
            Vertex& cap = out[(2 + static_cast<std::size_t>(end)) * s + k];
            cap = side;
            set(cap.normal, end == 0 ? backwards : along);
        }
    }
}

// The leaf of the segment whose start point has index i: one triangle, its face normal on all three corners
// (the material shows both sides).
std::array<Vertex, leaf_vertices> leaf(const DrawnTree& tree, std::size_t i) {
    const tree_look::LeafCorners corners = tree_look::leaf_corners(*tree.store, i, tree.scale);
    const Vec3 a = file_point(corners.base);
    const Vec3 b = file_point(corners.tip_abc);
    const Vec3 c = file_point(corners.tip_cab);
    const Vec3 normal = unit_or(cross(b - a, c - a), up);
    std::array<Vertex, leaf_vertices> out{};
    const Vec3* points[leaf_vertices] = {&a, &b, &c};
    for (std::size_t k = 0; k < leaf_vertices; ++k) {
        set(out[k].position, *points[k]);
        set(out[k].normal, normal);
        set_colour(out[k], k == 0 ? tree.leaf_base_colour : tree.leaf_tip_colour);
    }
    return out;
}

bool drawable(const DrawnTree& tree) {
    return tree.store != nullptr && !tree.store->point_x.empty() &&
           tree_look::store_is_drawable(*tree.store, tree.iterations);
}

bool has_leaf(const DrawnTree& tree, std::size_t i) {
    return !tree.store->leaf_a.empty() &&
           tree_look::bears_leaf(tree.store->point_depth[i], tree.iterations, tree.leaves_shown);
}

// Calls visit(i) for every segment's start point index i, in store order.
template <typename Visit>
void each_segment(const DrawnTree& tree, Visit visit) {
    if (!drawable(tree)) return;
    const std::size_t n = tree.store->point_x.size();
    for (std::size_t i = 0; i < n; i += 2) visit(i);
}

struct Bounds {
    std::vector<double> min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::max()};
    std::vector<double> max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::lowest()};
    void add(const Vertex& v) {
        for (std::size_t a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], static_cast<double>(v.position[a]));
            max[a] = std::max(max[a], static_cast<double>(v.position[a]));
        }
    }
};

// Collects bytes into pieces of glb_piece_bytes for the sink; after a failed write it takes nothing more.
class PieceWriter {
public:
    explicit PieceWriter(const GlbSink& sink) : sink_(sink) { piece_.reserve(glb_piece_bytes); }

    void add(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && ok_) {
            if (piece_.size() == glb_piece_bytes) flush();
            const std::size_t take = std::min(size, glb_piece_bytes - piece_.size());
            piece_.insert(piece_.end(), bytes, bytes + take);
            bytes += take;
            size -= take;
        }
    }
    void add_u32(std::uint32_t value) { add(&value, sizeof value); }

    void flush() {
        if (ok_ && !piece_.empty()) {
            ok_ = sink_(piece_.data(), piece_.size());
            if (ok_) written_ += piece_.size();
        }
        piece_.clear();
    }
    bool ok() const { return ok_; }
    std::uint64_t written() const { return written_; }

private:
    const GlbSink& sink_;
    std::vector<char> piece_;
    bool ok_ = true;
    std::uint64_t written_ = 0;
};

// JSON strings must be UTF-8: well-formed sequences are kept, every other byte becomes U+FFFD.
std::string as_utf8(const std::string& text) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            out += text[i++];
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07u, least = 0x10000;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= extra && i + k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) break;
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool whole = k == extra + 1;
        if (whole && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            out.append(text, i, extra + 1);
            i += extra + 1;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

std::string mib_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1024 * 1024;
    return std::to_string((bytes + mib - 1) / mib) + " MiB";
}

// The parts of the binary chunk, in order.
struct Layout {
    std::size_t tube_vertex_count = 0;
    std::size_t leaf_vertex_count = 0;
    std::size_t tube_index_count = 0;
    std::uint64_t tube_vertex_bytes = 0;
    std::uint64_t leaf_vertex_bytes = 0;
    std::uint64_t tube_index_bytes = 0;
    std::uint64_t total() const { return tube_vertex_bytes + leaf_vertex_bytes + tube_index_bytes; }
};

Layout layout(const GlbCounts& counts, int sides) {
    Layout l;
    l.tube_vertex_count = counts.segments * tube_vertices(sides);
    l.leaf_vertex_count = counts.leaves * leaf_vertices;
    l.tube_index_count = counts.segments * tube_triangles(sides) * 3;
    l.tube_vertex_bytes = std::uint64_t{l.tube_vertex_count} * vertex_bytes;
    l.leaf_vertex_bytes = std::uint64_t{l.leaf_vertex_count} * vertex_bytes;
    l.tube_index_bytes = std::uint64_t{l.tube_index_count} * index_bytes;
    return l;
}

// Three accessors over one interleaved bufferView: position (with its bounds), normal, colour.
std::map<std::string, int> vertex_accessors(tinygltf::Model& m, int view, std::size_t count, const Bounds& bounds) {
    std::map<std::string, int> attributes;
    const char* names[] = {"POSITION", "NORMAL", "COLOR_0"};
    for (std::size_t a = 0; a < 3; ++a) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.byteOffset = a * 3 * sizeof(float);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        accessor.type = TINYGLTF_TYPE_VEC3;
        accessor.count = count;
        if (a == 0) {
            accessor.minValues = bounds.min;
            accessor.maxValues = bounds.max;
        }
        attributes[names[a]] = static_cast<int>(m.accessors.size());
        m.accessors.push_back(accessor);
    }
    return attributes;
}

int buffer_view(tinygltf::Model& m, std::uint64_t offset, std::uint64_t bytes, std::size_t stride, int target) {
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = static_cast<std::size_t>(offset);
    view.byteLength = static_cast<std::size_t>(bytes);
    view.byteStride = stride;
    view.target = target;
    m.bufferViews.push_back(view);
    return static_cast<int>(m.bufferViews.size() - 1);
}

tinygltf::Material material(const char* name, bool double_sided) {
    tinygltf::Material mat;
    mat.name = name;
    mat.doubleSided = double_sided;
    mat.pbrMetallicRoughness.metallicFactor = 0.0;  // bark and leaves are not metal
    return mat;
}

// The JSON chunk's text: the whole document but the buffer, which tinygltf would embed or copy, and which is
// added here by its length alone (the GLB's binary chunk is buffer 0).
std::string json_document(const Layout& l, const Bounds& tube_bounds, const Bounds& leaf_bounds,
                          const std::string& recipe) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.asset.generator = "Orvandel";
    if (!recipe.empty()) {
        tinygltf::Value::Object extras;
        extras["recipe"] = tinygltf::Value(as_utf8(recipe));
        m.asset.extras = tinygltf::Value(extras);
    }
    tinygltf::Mesh mesh;
    mesh.name = "tree";
    std::uint64_t offset = 0;
    if (l.tube_vertex_count > 0) {
        const int vertices =
            buffer_view(m, offset, l.tube_vertex_bytes, vertex_bytes, TINYGLTF_TARGET_ARRAY_BUFFER);
        const int indices = buffer_view(m, offset + l.tube_vertex_bytes + l.leaf_vertex_bytes,
                                        l.tube_index_bytes, 0, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        tinygltf::Primitive tubes;
        tubes.attributes = vertex_accessors(m, vertices, l.tube_vertex_count, tube_bounds);
        tinygltf::Accessor index_accessor;
        index_accessor.bufferView = indices;
        index_accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        index_accessor.type = TINYGLTF_TYPE_SCALAR;
        index_accessor.count = l.tube_index_count;
        tubes.indices = static_cast<int>(m.accessors.size());
        m.accessors.push_back(index_accessor);
        tubes.material = static_cast<int>(m.materials.size());
        m.materials.push_back(material("bark", false));
        tubes.mode = TINYGLTF_MODE_TRIANGLES;
        mesh.primitives.push_back(tubes);
    }
    offset += l.tube_vertex_bytes;
    if (l.leaf_vertex_count > 0) {
        const int vertices =
            buffer_view(m, offset, l.leaf_vertex_bytes, vertex_bytes, TINYGLTF_TARGET_ARRAY_BUFFER);
        tinygltf::Primitive leaves;
        leaves.attributes = vertex_accessors(m, vertices, l.leaf_vertex_count, leaf_bounds);
        leaves.material = static_cast<int>(m.materials.size());
        m.materials.push_back(material("leaf", true));
        leaves.mode = TINYGLTF_MODE_TRIANGLES;
        mesh.primitives.push_back(leaves);
    }
    // An empty drawing still has its scene (named, so not written as null): readers such as assimp refuse a
    // file without one.
    tinygltf::Scene scene;
    scene.name = "tree";
    if (!mesh.primitives.empty()) {
        m.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = "tree";
        node.mesh = 0;
        m.nodes.push_back(node);
        scene.nodes.push_back(0);
    }
    m.scenes.push_back(scene);
    m.defaultScene = 0;

    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    writer.WriteGltfSceneToStream(&m, out, false, false);
    std::string json = out.str();
    while (!json.empty() && (json.back() == '\n' || json.back() == ' ')) json.pop_back();
    if (l.total() > 0) {
        assert(!json.empty() && json.back() == '}');
        json.insert(json.size() - 1, ",\"buffers\":[{\"byteLength\":" + std::to_string(l.total()) + "}]");
    }
    return json;
}

}  // namespace

double tube_radius(double scale, std::int32_t depth) {
    return 0.5 * static_cast<double>(tree_look::line_width(scale, depth)) * units_per_pixel;
}

std::size_t tube_triangles(int sides) {
    assert(sides >= min_tube_sides && sides <= max_tube_sides);
    const auto s = static_cast<std::size_t>(sides);
    return 2 * s + 2 * (s - 2);
}

std::size_t tube_vertices(int sides) {
    assert(sides >= min_tube_sides && sides <= max_tube_sides);
    return 4 * static_cast<std::size_t>(sides);
}

GlbCounts glb_counts(const DrawnTree& tree) {
    GlbCounts counts;
    each_segment(tree, [&](std::size_t i) {
        ++counts.segments;
        if (has_leaf(tree, i)) ++counts.leaves;
    });
    return counts;
}

std::uint64_t glb_mesh_bytes(const GlbCounts& counts, int sides) { return layout(counts, sides).total(); }

int tube_sides_within(const GlbCounts& counts, int sides, std::uint64_t budget) {
    for (int s = std::min(sides - 1, max_tube_sides); s >= min_tube_sides; --s) {
        if (glb_mesh_bytes(counts, s) <= budget) return s;
    }
    return 0;
}

GlbPlan plan_glb(const DrawnTree& tree, int sides, std::uint64_t budget) {
    assert(sides >= min_tube_sides && sides <= max_tube_sides);
    GlbPlan plan;
    plan.counts = glb_counts(tree);
    plan.sides = sides;
    plan.mesh_bytes = glb_mesh_bytes(plan.counts, sides);
    plan.fits = plan.mesh_bytes <= budget;
    if (!plan.fits) {
        plan.sides_that_fit = tube_sides_within(plan.counts, sides, budget);
        plan.message = "GLB not written: its mesh would take " + mib_text(plan.mesh_bytes) + ", over the " +
                       mib_text(budget) + " limit; ";
        plan.message += plan.sides_that_fit > 0
                            ? std::to_string(plan.sides_that_fit) + " tube sides would fit"
                            : "not even " + std::to_string(min_tube_sides) + " tube sides would fit";
    }
    return plan;
}

GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink, int sides,
                     std::uint64_t budget) {
    const GlbPlan plan = plan_glb(tree, sides, budget);
    GlbWritten result;
    result.counts = plan.counts;
    if (!plan.fits) {
        result.message = plan.message;
        return result;
    }
    const Layout l = layout(plan.counts, sides);
    const TubeShape shape = tube_shape(sides);
    const tree_look::DepthSteps steps = tree_look::depth_steps(tree.iterations);
    std::vector<Vertex> one_tube(tube_vertices(sides));

    Bounds tube_bounds;
    Bounds leaf_bounds;
    each_segment(tree, [&](std::size_t i) {
        tube(tree, steps, shape, i, one_tube.data());
        for (const Vertex& v : one_tube) tube_bounds.add(v);
        if (has_leaf(tree, i)) {
            for (const Vertex& v : leaf(tree, i)) leaf_bounds.add(v);
        }
    });

    std::string json = json_document(l, tube_bounds, leaf_bounds, recipe);
    json.append((chunk_alignment - json.size() % chunk_alignment) % chunk_alignment, ' ');
    const std::uint64_t bin_bytes = l.total();
    assert(bin_bytes % chunk_alignment == 0);
    const std::uint64_t file_bytes = glb_header_bytes + chunk_header_bytes + json.size() +
                                     (bin_bytes > 0 ? chunk_header_bytes + bin_bytes : 0);
    // The budget keeps every length far below the format's 32-bit limit.
    assert(file_bytes <= std::numeric_limits<std::uint32_t>::max());

    PieceWriter out(sink);
    out.add_u32(glb_magic);
    out.add_u32(glb_version);
    out.add_u32(static_cast<std::uint32_t>(file_bytes));
    out.add_u32(static_cast<std::uint32_t>(json.size()));
    out.add_u32(chunk_json);
    out.add(json.data(), json.size());
    if (bin_bytes > 0) {
        out.add_u32(static_cast<std::uint32_t>(bin_bytes));
        out.add_u32(chunk_bin);
        each_segment(tree, [&](std::size_t i) {
            tube(tree, steps, shape, i, one_tube.data());
            out.add(one_tube.data(), one_tube.size() * vertex_bytes);
        });
        each_segment(tree, [&](std::size_t i) {
            if (!has_leaf(tree, i)) return;
            const std::array<Vertex, leaf_vertices> corners = leaf(tree, i);
            out.add(corners.data(), corners.size() * vertex_bytes);
        });
        std::uint32_t first = 0;
        const auto per_tube = static_cast<std::uint32_t>(tube_vertices(sides));
        std::vector<std::uint32_t> indices(shape.corners.size());
        each_segment(tree, [&](std::size_t) {
            for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = first + shape.corners[k];
            out.add(indices.data(), indices.size() * index_bytes);
            first += per_tube;
        });
    }
    out.flush();

    result.bytes = out.written();
    result.triangles = plan.counts.segments * tube_triangles(sides) + plan.counts.leaves;
    result.ok = out.ok();
    if (result.ok) {
        assert(result.bytes == file_bytes);
    } else {
        result.message = "GLB not written: the file could not be written";
    }
    return result;
}
