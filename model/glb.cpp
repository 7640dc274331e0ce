// The GLB writer: the mesh comes from tree_mesh (one or more levels of detail), is encoded here into the binary
// chunk (plain floats, quantized integers, or those compressed by meshoptimizer), and the glTF JSON document
// is made by tinygltf; the bytes reach the sink in pieces. Reads only the drawn tree and the recipe it is
// handed; no GL, no files.
#include "model/glb.h"

#include <meshoptimizer.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "model/look.h"
#include "model/tree_mesh.h"
#include "text/utf8.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "GLB numbers are written in the host's byte order");

namespace {

using tree_mesh::Vertex;


// GLB framing: a 12-byte header, then chunks of an 8-byte header each, lengths multiples of 4.
constexpr std::uint32_t glb_magic = 0x46546C67;       // "glTF"
constexpr std::uint32_t glb_version = 2;
constexpr std::uint32_t chunk_json = 0x4E4F534A;      // "JSON"
constexpr std::uint32_t chunk_bin = 0x004E4942;       // "BIN\0"
constexpr std::size_t glb_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t chunk_alignment = 4;

constexpr std::size_t index_bytes = sizeof(std::uint16_t);  // every part has fewer than 65536 vertices
constexpr std::size_t leaf_vertices = 3;
constexpr std::size_t most_levels = glb_most_levels;
constexpr double quantum_range = 65535.0;   // unsigned 16-bit colours
// Quantized positions are signed 16-bit steps from the trunk's base, so that the node needs no translation
// and a tool that puts an object's origin at its node (Blender) keeps the trunk's base there. Compressed
// positions use 15 of the 16 bits: a step of 0.1 mm over a tree 1.5 m tall, and fewer bytes after compression.
constexpr double position_range = 32767.0;
constexpr double compressed_position_range = 16383.0;
constexpr double normal_range = 127.0;      // signed 8-bit normals

// A vertex as the file holds it. Plain: position and normal floats, colour 16-bit, bark coordinates floats.
// Quantized: position 16-bit on a grid the node scales back, normal 8-bit, colour 16-bit, bark floats. Every
// attribute starts on 4 bytes.
struct Format {
    std::size_t stride;
    std::size_t normal_at;
    std::size_t colour_at;
    std::size_t uv_at;
};
constexpr Format plain_format{40, 12, 24, 32};
constexpr Format quantized_format{28, 8, 12, 20};

const Format& format_of(GlbEncoding e) { return e == GlbEncoding::plain ? plain_format : quantized_format; }

std::size_t padded(std::size_t n) { return (n + chunk_alignment - 1) / chunk_alignment * chunk_alignment; }

// The grid quantized positions sit on: value = step x q, q signed.
struct Grid {
    double step[3] = {1.0, 1.0, 1.0};
};

std::int16_t to_i16(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -position_range, position_range)));
}

std::uint16_t to_u16(double v) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, quantum_range)));
}

void encode_vertex(const Vertex& v, GlbEncoding e, const Grid& grid, unsigned char* out) {
    const Format& f = format_of(e);
    std::memset(out, 0, f.stride);
    if (e == GlbEncoding::plain) {
        std::memcpy(out, v.position, sizeof v.position);
        std::memcpy(out + f.normal_at, v.normal, sizeof v.normal);
    } else {
        for (std::size_t a = 0; a < 3; ++a) {
            const std::int16_t q = to_i16(static_cast<double>(v.position[a]) / grid.step[a]);
            std::memcpy(out + 2 * a, &q, 2);
            const auto n = static_cast<std::int8_t>(
                std::lround(std::clamp(static_cast<double>(v.normal[a]), -1.0, 1.0) * normal_range));
            std::memcpy(out + f.normal_at + a, &n, 1);
        }
    }
    for (std::size_t a = 0; a < 3; ++a) {
        const std::uint16_t c = to_u16(static_cast<double>(v.colour[a]) * quantum_range);
        std::memcpy(out + f.colour_at + 2 * a, &c, 2);
    }
    std::memcpy(out + f.uv_at, v.uv, sizeof v.uv);
}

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
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = txt::utf8_sequence_length(text, i);
        if (length == 0) {
            out += replacement;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string mib_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1024 * 1024;
    return std::to_string((bytes + mib - 1) / mib) + " MiB";
}

tinygltf::Material make_material(const char* name, bool double_sided) {
    tinygltf::Material mat;
    mat.name = name;
    mat.doubleSided = double_sided;
    mat.pbrMetallicRoughness.metallicFactor = 0.0;  // bark and leaves are not metal
    return mat;
}



// The shape of each level: the full mesh, then (when asked for) up to two coarser ones, each with at most half
// the triangles of the one before: half the sides and every other leaf; then, until the half is reached, every
// other, fourth and eighth branch of the deepest depth, then that depth left out, and so on up the tree (the
// trunk's depth is thinned, never left out). So a level keeps the tree's outline as long as it can: a conifer
// whose branches all have three sides keeps half of them. A level that cannot reach the half is not made.
// A tree without leaves thins its deepest branches down to one in sixteen, and widens the green twigs a
// coarser level keeps until they show as much green as the full level's at the level's switching distance.
struct Level {
    tree_mesh::Shape shape;
    tree_mesh::Mesh counted;  // without its vertices; only when levels are asked for
};
tree_mesh::Shape full_shape(const GlbOptions& options) {
    tree_mesh::Shape full;
    full.most_sides = options.most_sides;
    full.thickness = options.thickness;
    return full;
}

std::vector<Level> level_shapes(const DrawnTree& tree, const GlbOptions& options, ProgressPacer* progress) {
    constexpr std::size_t most_branch_stride = 8;
    // A tree without leaves has its green in its deepest twigs: thinned further before they are left out, the
    // ones kept widened to keep the green (tree_mesh::match_green_twigs).
    constexpr std::size_t most_leafless_branch_stride = static_cast<std::size_t>(tree_mesh::most_twig_widening);
    tree_mesh::Shape full = full_shape(options);
    full.progress = progress;
    if (!options.levels || tree.store == nullptr || tree.store->point_depth.empty()) return {{full, {}}};
    // The full level goes as deep as the tree, so the first coarser one starts from its branches.
    full.deepest = *std::max_element(tree.store->point_depth.begin(), tree.store->point_depth.end());
    tree_mesh::Builder builder(tree);
    std::vector<Level> shapes{{full, builder.build(full, false)}};
    tree_mesh::Shape next = full;
    std::size_t before = shapes[0].counted.triangles();
    const bool leafless = shapes[0].counted.leaf_count == 0;
    tree_mesh::Mesh full_mesh;  // with its vertices, for widening a leafless level's twigs
    while (shapes.size() < most_levels && before > 0) {
        next.most_sides = std::max(min_tube_sides, next.most_sides / 2);
        next.leaf_stride *= 2;
        next.green_widening = 1.0;
        tree_mesh::Mesh counted = builder.build(next, false);
        while (2 * counted.triangles() > before) {
            if (next.branch_stride < (leafless ? most_leafless_branch_stride : most_branch_stride)) {
                next.branch_stride *= 2;
            } else if (next.deepest > 1) {
                --next.deepest;
                next.branch_stride = 1;
            } else {
                break;
            }
            counted = builder.build(next, false);
        }
        if (leafless && 2 * counted.triangles() <= before && counted.triangles() > 0) {
            // Level k takes over where the tree covers glb_screen_coverage[k - 1] of the view (as in build_levels).
            if (full_mesh.tubes.empty()) full_mesh = builder.build(full, true);
            if (tree_mesh::match_green_twigs(builder, full_mesh, next, glb_screen_coverage[shapes.size() - 1]) != 1.0) {
                counted = builder.build(next, false);
                if (2 * counted.triangles() > before) {  // a cap more here and there: kept as drawn
                    next.green_widening = 1.0;
                    counted = builder.build(next, false);
                }
            }
        }
        const std::size_t triangles = counted.triangles();
        if (2 * triangles > before || triangles == 0) break;
        before = triangles;
        shapes.push_back({next, std::move(counted)});
    }
    return shapes;
}

// The binary chunk's bytes of one level's mesh as counted (without building it).
std::uint64_t level_bytes(const tree_mesh::Mesh& counted, GlbEncoding e) {
    const std::size_t stride = format_of(e).stride;
    std::uint64_t bytes = 0;
    for (std::size_t p = 0; p < counted.part_vertices.size(); ++p) {
        bytes += std::uint64_t{counted.part_vertices[p]} * stride + padded(counted.part_indices[p] * index_bytes);
    }
    return bytes + std::uint64_t{counted.leaf_count} * leaf_vertices * stride;
}

struct Bounds {
    std::vector<double> min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::max()};
    std::vector<double> max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::lowest()};
    void add(const float (&p)[3]) {
        for (std::size_t a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], static_cast<double>(p[a]));
            max[a] = std::max(max[a], static_cast<double>(p[a]));
        }
    }
};

// Builds the document and the binary chunk together.
class Document {
public:
    Document(GlbEncoding e, const Grid& grid) : encoding_(e), grid_(grid) {
        m_.asset.version = "2.0";
        m_.asset.generator = "Orvandel";
    }

    // One level's mesh; returns its index.
    int add_mesh(const tree_mesh::Mesh& mesh, const char* name) {
        tinygltf::Mesh out;
        out.name = name;
        for (const tree_mesh::Part& part : mesh.tubes) {
            if (part.indices.empty()) continue;
            out.primitives.push_back(primitive(part.vertices, &part.indices, material(false)));
        }
        if (!mesh.leaves.empty()) out.primitives.push_back(primitive(mesh.leaves, nullptr, material(true)));
        if (out.primitives.empty()) return -1;
        m_.meshes.push_back(out);
        return static_cast<int>(m_.meshes.size() - 1);
    }

    tinygltf::Model& model() { return m_; }
    std::vector<unsigned char>& bin() { return bin_; }
    std::size_t fallback_bytes() const { return fallback_; }
    const std::vector<std::string>& view_extensions() const { return view_extensions_; }

private:
    int material(bool leaf) {
        int& index = leaf ? leaf_material_ : bark_material_;
        if (index < 0) {
            index = static_cast<int>(m_.materials.size());
            m_.materials.push_back(make_material(leaf ? "leaf" : "bark", leaf));
        }
        return index;
    }

    // Puts `raw` into the binary chunk (compressed, when asked) and returns its bufferView.
    int view(const std::vector<unsigned char>& raw, std::size_t stride, std::size_t count, int target,
             const char* filter = nullptr) {
        tinygltf::BufferView v;
        v.byteLength = raw.size();
        v.byteStride = target == TINYGLTF_TARGET_ARRAY_BUFFER ? stride : 0;
        v.target = target;
        if (encoding_ != GlbEncoding::meshopt) {
            v.buffer = 0;
            v.byteOffset = bin_.size();
            bin_.insert(bin_.end(), raw.begin(), raw.end());
        } else {
            std::vector<unsigned char> packed;
            const char* mode = nullptr;
            if (target == TINYGLTF_TARGET_ARRAY_BUFFER) {
                packed.resize(meshopt_encodeVertexBufferBound(count, stride));
                packed.resize(meshopt_encodeVertexBuffer(packed.data(), packed.size(), raw.data(), count, stride));
                mode = "ATTRIBUTES";
            } else {
                std::vector<std::uint16_t> indices(count);
                std::memcpy(indices.data(), raw.data(), count * sizeof(std::uint16_t));
                std::size_t vertices = 0;
                for (const std::uint16_t i : indices) vertices = std::max<std::size_t>(vertices, i + 1u);
                packed.resize(meshopt_encodeIndexBufferBound(count, vertices));
                packed.resize(meshopt_encodeIndexBuffer(packed.data(), packed.size(), indices.data(), count));
                mode = "TRIANGLES";
            }
            // The bufferView describes the decoded bytes in the fallback buffer (1), which has no data of its
            // own; the extension points at the compressed bytes in the binary chunk (buffer 0).
            v.buffer = 1;
            v.byteOffset = fallback_;
            fallback_ = padded(fallback_ + raw.size());
            const std::size_t at = bin_.size();
            bin_.insert(bin_.end(), packed.begin(), packed.end());
            v.name = "meshopt#" + std::to_string(view_extensions_.size());
            view_extensions_.push_back("{\"EXT_meshopt_compression\":{\"buffer\":0,\"byteOffset\":" +
                                       std::to_string(at) + ",\"byteLength\":" + std::to_string(packed.size()) +
                                       ",\"byteStride\":" + std::to_string(stride) + ",\"mode\":\"" + mode +
                                       "\",\"count\":" + std::to_string(count) +
                                       (filter != nullptr ? std::string(",\"filter\":\"") + filter + "\"" : "") + "}}");
        }
        bin_.resize(padded(bin_.size()), 0);
        m_.bufferViews.push_back(v);
        return static_cast<int>(m_.bufferViews.size() - 1);
    }

    int accessor(int view, std::size_t offset, int component, int type, std::size_t count, bool normalized) {
        tinygltf::Accessor a;
        a.bufferView = view;
        a.byteOffset = offset;
        a.componentType = component;
        a.type = type;
        a.count = count;
        a.normalized = normalized;
        m_.accessors.push_back(a);
        return static_cast<int>(m_.accessors.size() - 1);
    }

    tinygltf::Primitive primitive(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>* indices,
                                  int material_index) {
        const Format& f = format_of(encoding_);
        const bool quantized = encoding_ != GlbEncoding::plain;
        std::vector<unsigned char> raw(vertices.size() * f.stride);
        Bounds bounds;
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            encode_vertex(vertices[k], encoding_, grid_, raw.data() + k * f.stride);
            bounds.add(vertices[k].position);
        }
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        p.material = material_index;
        const std::size_t n = vertices.size();
        // Compressed, each attribute is a stream of its own (the compressor finds more alike bytes that way),
        // normals and bark coordinates through the decoder's filters.
        const bool streams = encoding_ == GlbEncoding::meshopt;
        int views[4];
        std::size_t offsets[4] = {0, f.normal_at, f.colour_at, f.uv_at};
        if (streams) {
            constexpr std::size_t position_stride = 8;
            constexpr std::size_t normal_stride = 4;
            constexpr std::size_t colour_stride = 8;
            constexpr std::size_t uv_stride = 8;
            constexpr int normal_bits = 8;
            constexpr int uv_bits = 12;  // mantissa bits: a part in 4096 of the value
            std::vector<unsigned char> positions(n * position_stride, 0);
            std::vector<unsigned char> colours(n * colour_stride, 0);
            std::vector<float> normal_floats(n * 4, 0.0f);
            std::vector<float> uv_floats(n * 2, 0.0f);
            for (std::size_t k = 0; k < n; ++k) {
                const unsigned char* v = raw.data() + k * f.stride;
                std::memcpy(positions.data() + k * position_stride, v, 6);
                std::memcpy(colours.data() + k * colour_stride, v + f.colour_at, 6);
                std::memcpy(&normal_floats[4 * k], vertices[k].normal, sizeof vertices[k].normal);
                std::memcpy(&uv_floats[2 * k], vertices[k].uv, sizeof vertices[k].uv);
            }
            std::vector<unsigned char> normals(n * normal_stride);
            std::vector<unsigned char> uvs(n * uv_stride);
            if (n > 0) {
                meshopt_encodeFilterOct(normals.data(), n, normal_stride, normal_bits, normal_floats.data());
                meshopt_encodeFilterExp(uvs.data(), n, uv_stride, uv_bits, uv_floats.data());
            }
            views[0] = view(positions, position_stride, n, TINYGLTF_TARGET_ARRAY_BUFFER);
            views[1] = view(normals, normal_stride, n, TINYGLTF_TARGET_ARRAY_BUFFER, "OCTAHEDRAL");
            views[2] = view(colours, colour_stride, n, TINYGLTF_TARGET_ARRAY_BUFFER);
            views[3] = view(uvs, uv_stride, n, TINYGLTF_TARGET_ARRAY_BUFFER, "EXPONENTIAL");
            for (std::size_t& o : offsets) o = 0;
        } else {
            const int all = view(raw, f.stride, n, TINYGLTF_TARGET_ARRAY_BUFFER);
            for (int& v : views) v = all;
        }
        const int position = accessor(views[0], offsets[0],
                                      quantized ? TINYGLTF_COMPONENT_TYPE_SHORT : TINYGLTF_COMPONENT_TYPE_FLOAT,
                                      TINYGLTF_TYPE_VEC3, n, false);
        tinygltf::Accessor& pa = m_.accessors[static_cast<std::size_t>(position)];
        if (quantized) {
            // Bounds as the stored integers.
            pa.minValues.assign(3, position_range);
            pa.maxValues.assign(3, -position_range);
            for (std::size_t k = 0; k < n; ++k) {
                for (std::size_t a = 0; a < 3; ++a) {
                    std::int16_t q = 0;
                    std::memcpy(&q, raw.data() + k * f.stride + 2 * a, 2);
                    pa.minValues[a] = std::min(pa.minValues[a], static_cast<double>(q));
                    pa.maxValues[a] = std::max(pa.maxValues[a], static_cast<double>(q));
                }
            }
        } else {
            // The bounds of the floats as stored.
            pa.minValues = bounds.min;
            pa.maxValues = bounds.max;
        }
        p.attributes["POSITION"] = position;
        p.attributes["NORMAL"] =
            accessor(views[1], offsets[1], quantized ? TINYGLTF_COMPONENT_TYPE_BYTE : TINYGLTF_COMPONENT_TYPE_FLOAT,
                     TINYGLTF_TYPE_VEC3, n, quantized);
        p.attributes["COLOR_0"] = accessor(views[2], offsets[2], TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                           TINYGLTF_TYPE_VEC3, n, true);
        p.attributes["TEXCOORD_0"] =
            accessor(views[3], offsets[3], TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n, false);
        if (indices != nullptr) {
            assert(vertices.size() <= tree_mesh::part_vertex_limit);
            std::vector<unsigned char> bytes(indices->size() * index_bytes);
            for (std::size_t k = 0; k < indices->size(); ++k) {
                const auto i = static_cast<std::uint16_t>((*indices)[k]);
                std::memcpy(bytes.data() + k * index_bytes, &i, index_bytes);
            }
            const int index_view = view(bytes, index_bytes, indices->size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            p.indices = accessor(index_view, 0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                                 indices->size(), false);
        }
        return p;
    }

    tinygltf::Model m_;
    GlbEncoding encoding_;
    Grid grid_;
    std::vector<unsigned char> bin_;
    std::size_t fallback_ = 0;
    std::vector<std::string> view_extensions_;
    int bark_material_ = -1;
    int leaf_material_ = -1;
};

// Vertex order that a GPU's cache and the compressor like (for the compressed encoding).
void reorder(tree_mesh::Part& part) {
    meshopt_optimizeVertexCache(part.indices.data(), part.indices.data(), part.indices.size(), part.vertices.size());
    std::vector<Vertex> vertices(part.vertices.size());
    const std::size_t kept = meshopt_optimizeVertexFetch(vertices.data(), part.indices.data(), part.indices.size(),
                                                         part.vertices.data(), part.vertices.size(), sizeof(Vertex));
    vertices.resize(kept);
    part.vertices.swap(vertices);
}

std::string level_name(std::size_t level, bool levels) {
    return levels ? "tree_LOD" + std::to_string(level) : "tree";
}

}  // namespace

const char* glb_encoding_name(GlbEncoding e) {
    switch (e) {
        case GlbEncoding::plain: return "plain";
        case GlbEncoding::quantized: return "quantized";
        case GlbEncoding::meshopt: return "meshopt";
    }
    return "plain";
}

bool glb_encoding_from_name(const std::string& name, GlbEncoding* e) {
    for (const GlbEncoding k : glb_encodings) {
        if (name == glb_encoding_name(k)) {
            *e = k;
            return true;
        }
    }
    return false;
}

const char* glb_thickness_name(GlbThickness t) { return t == GlbThickness::pipe ? "pipe" : "drawn"; }

bool glb_thickness_from_name(const std::string& name, GlbThickness* t) {
    for (const GlbThickness k : {GlbThickness::drawn, GlbThickness::pipe}) {
        if (name == glb_thickness_name(k)) {
            *t = k;
            return true;
        }
    }
    return false;
}

std::vector<std::string> glb_encoding_names() {
    std::vector<std::string> names;
    for (const GlbEncoding k : glb_encodings) names.emplace_back(glb_encoding_name(k));
    return names;
}

std::vector<std::string> glb_thickness_names() {
    std::vector<std::string> names;
    for (const GlbThickness k : glb_thicknesses) names.emplace_back(glb_thickness_name(k));
    return names;
}

std::size_t tube_triangles(int sides) {
    assert(sides >= min_tube_sides && sides <= max_tube_sides);
    const auto s = static_cast<std::size_t>(sides);
    return 2 * s + 2 * (s - 2);
}

std::size_t tube_vertices(int sides) {
    assert(sides >= min_tube_sides && sides <= max_tube_sides);
    return 2 * (static_cast<std::size_t>(sides) + 1) + 2 * static_cast<std::size_t>(sides);
}

GlbCounts glb_counts(const DrawnTree& tree) {
    GlbCounts counts;
    if (tree.store == nullptr || tree.store->point_x.empty() ||
        !tree_look::store_is_drawable(*tree.store, tree.iterations)) {
        return counts;
    }
    const TreeGeometry& g = *tree.store;
    for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
        ++counts.segments;
        if (!g.leaf_a.empty() && tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown)) {
            ++counts.leaves;
        }
    }
    return counts;
}

std::uint64_t glb_mesh_bytes(const GlbCounts& counts, int sides) {
    const std::uint64_t stride = plain_format.stride;
    return std::uint64_t{counts.segments} * (tube_vertices(sides) * stride + tube_triangles(sides) * 3 * index_bytes) +
           std::uint64_t{counts.leaves} * leaf_vertices * stride;
}

int tube_sides_within(const GlbCounts& counts, int sides, std::uint64_t budget) {
    for (int s = std::min(sides - 1, max_tube_sides); s >= min_tube_sides; --s) {
        if (glb_mesh_bytes(counts, s) <= budget) return s;
    }
    return 0;
}

namespace {

// The mesh's bytes before compression; `kept` gets the levels' shapes.
std::uint64_t planned_bytes(const DrawnTree& tree, const GlbOptions& options, ProgressPacer* progress,
                            std::vector<GlbLevelPlan>* kept) {
    std::vector<Level> levels = level_shapes(tree, options, progress);
    if (!options.levels) levels[0].counted = tree_mesh::build(tree, levels[0].shape, false);
    std::uint64_t bytes = 0;
    for (const Level& level : levels) {
        bytes += level_bytes(level.counted, options.encoding);
        const tree_mesh::Shape& s = level.shape;
        if (kept != nullptr) kept->push_back(s);  // the level, without the building's own choices
    }
    return bytes;
}

// Planning a mesh builds the tree's branch tables, some 160 bytes a segment: a tree whose tables would take
// more than glb_planning_bytes is first estimated (tree_mesh::estimate, in next to no memory), and refused at
// once when even half its estimate is over the budget, so that saving a huge tree neither waits minutes nor
// takes gigabytes to learn that its mesh cannot be written.
constexpr std::uint64_t planning_bytes_per_segment = 160;
constexpr std::uint64_t glb_planning_bytes = std::uint64_t{64} * 1024 * 1024;
constexpr std::uint64_t estimate_margin = 2;

std::uint64_t estimated_bytes(const DrawnTree& tree, int sides, GlbEncoding encoding) {
    const tree_mesh::Estimate e = tree_mesh::estimate(tree, sides);
    const std::uint64_t stride = format_of(encoding).stride;
    return e.vertices * stride + e.indices * index_bytes + e.leaves * leaf_vertices * stride;
}

std::string over_budget(std::uint64_t bytes, std::uint64_t budget, const char* about) {
    return std::string("GLB not written: its mesh would take ") + about + mib_text(bytes) + ", over the " +
           mib_text(budget) + " limit; ";
}

// The plan of a tree too big to plan, from its estimate; false when the estimate leaves room to plan it.
bool refused_by_estimate(const DrawnTree& tree, std::uint64_t budget, GlbPlan& plan) {
    if (std::uint64_t{plan.counts.segments} * planning_bytes_per_segment <= glb_planning_bytes) return false;
    const std::uint64_t estimate = estimated_bytes(tree, plan.options.most_sides, plan.options.encoding);
    if (estimate / estimate_margin <= budget) return false;
    plan.fits = false;
    plan.mesh_bytes = estimate;
    plan.levels.clear();
    for (int sides = plan.options.most_sides - 1; sides >= min_tube_sides; --sides) {
        if (estimated_bytes(tree, sides, plan.options.encoding) * estimate_margin <= budget) {
            plan.sides_that_fit = sides;
            break;
        }
    }
    plan.message = over_budget(estimate, budget, "about ");
    plan.message += plan.sides_that_fit > 0 ? "about " + std::to_string(plan.sides_that_fit) + " tube sides would fit"
                                            : "fewer iterations would make it smaller";
    return true;
}

}  // namespace

GlbPlan plan_glb(const DrawnTree& tree, const GlbOptions& options, std::uint64_t budget, ProgressWatch watch) {
    assert(options.most_sides >= min_tube_sides && options.most_sides <= max_tube_sides);
    GlbPlan plan;
    plan.counts = glb_counts(tree);
    plan.sides = options.most_sides;
    plan.options = options;
    if (refused_by_estimate(tree, budget, plan)) return plan;
    ProgressPacer progress(watch);
    try {
        plan.mesh_bytes = planned_bytes(tree, options, &progress, &plan.levels);
        plan.fits = plan.mesh_bytes <= budget;
        if (plan.fits) return plan;
        GlbOptions fewer = options;
        for (fewer.most_sides = options.most_sides - 1; fewer.most_sides >= min_tube_sides; --fewer.most_sides) {
            // Without levels, separate one-segment tubes of the most sides are the most a tree can take.
            const bool surely = !options.levels && glb_mesh_bytes(plan.counts, fewer.most_sides) <= budget;
            if (surely || planned_bytes(tree, fewer, &progress, nullptr) <= budget) {
                plan.sides_that_fit = fewer.most_sides;
                break;
            }
        }
    } catch (const WorkStopped&) {
        plan = GlbPlan{};
        plan.options = options;
        plan.fits = false;
        plan.stopped = true;
        plan.message = "GLB not written: stopped";
        return plan;
    }
    plan.message = over_budget(plan.mesh_bytes, budget, "");
    plan.message += plan.sides_that_fit > 0 ? std::to_string(plan.sides_that_fit) + " tube sides would fit"
                                            : "not even " + std::to_string(min_tube_sides) + " tube sides would fit";
    return plan;
}

GlbPlan plan_glb(const DrawnTree& tree, int sides, std::uint64_t budget) {
    GlbOptions options;
    options.most_sides = sides;
    return plan_glb(tree, options, budget);
}

GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink, int sides,
                     std::uint64_t budget) {
    GlbOptions options;
    options.most_sides = sides;
    return write_glb(tree, recipe, sink, options, budget);
}

GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                     const GlbOptions& options, std::uint64_t budget) {
    return write_glb(tree, recipe, sink, plan_glb(tree, options, budget));
}

namespace {

// The meshes of the plan's levels, their vertices kept, and their counts for the result.
// Levels [from, to) of the plan.
std::vector<tree_mesh::Mesh> build_levels(const DrawnTree& tree, const GlbPlan& plan, std::size_t from,
                                          std::size_t to, ProgressPacer& progress,
                                          std::vector<GlbLevel>& counted_levels) {
    std::vector<tree_mesh::Mesh> levels;
    for (std::size_t k = from; k < to && k < plan.levels.size(); ++k) {
        const GlbLevelPlan& level = plan.levels[k];
        tree_mesh::Shape shape = full_shape(plan.options);
        static_cast<TubeLevel&>(shape) = level;
        shape.progress = &progress;
        levels.push_back(tree_mesh::build(tree, shape, true));
        if (k > 0) {
            // Level k takes over where the tree covers the share of the view the level before it is meant for;
            // its leaves grow to keep the full level's green there.
            tree_mesh::Shape full = full_shape(plan.options);
            static_cast<TubeLevel&>(full) = plan.levels[0];
            full.progress = &progress;
            const tree_mesh::Mesh full_mesh = from == 0 ? tree_mesh::Mesh{} : tree_mesh::build(tree, full, true);
            tree_mesh::match_green(from == 0 ? levels.front() : full_mesh, levels.back(), glb_screen_coverage[k - 1]);
        }
        if (plan.options.encoding == GlbEncoding::meshopt) {
            for (tree_mesh::Part& part : levels.back().tubes) reorder(part);
        }
        GlbLevel counted;
        counted.triangles = levels.back().triangles();
        for (const tree_mesh::Part& part : levels.back().tubes) counted.vertices += part.vertices.size();
        counted.vertices += levels.back().leaves.size();
        counted_levels.push_back(counted);
    }
    return levels;
}

// Quantized positions share one grid over every level, which the nodes scale back.
Grid position_grid(const std::vector<tree_mesh::Mesh>& levels, GlbEncoding encoding) {
    Bounds all;
    for (const tree_mesh::Mesh& mesh : levels) {
        for (const tree_mesh::Part& part : mesh.tubes) {
            for (const Vertex& v : part.vertices) all.add(v.position);
        }
        for (const Vertex& v : mesh.leaves) all.add(v.position);
    }
    Grid grid;
    if (encoding == GlbEncoding::plain) return grid;
    for (std::size_t a = 0; a < 3; ++a) {
        if (!(all.max[a] >= all.min[a])) continue;  // nothing to draw
        const double reach = std::max(std::fabs(all.min[a]), std::fabs(all.max[a]));
        const double range = encoding == GlbEncoding::meshopt ? compressed_position_range : position_range;
        grid.step[a] = reach > 0.0 ? reach / range : 1.0;
    }
    return grid;
}

// The scene: the full level's node, and the coarser levels' nodes named by its MSFT_lod; the extensions the
// encoding uses.
void add_scene(tinygltf::Model& m, const std::vector<int>& meshes, std::size_t first_level, GlbEncoding encoding,
               const Grid& grid) {
    const bool quantized = encoding != GlbEncoding::plain;
    // An empty drawing still has its scene (named, so not written as null): readers such as assimp refuse a
    // file without one.
    tinygltf::Scene scene;
    scene.name = "tree";
    for (std::size_t level = 0; level < meshes.size(); ++level) {
        tinygltf::Node node;
        node.name = level_name(first_level + level, meshes.size() > 1 || first_level > 0);
        node.mesh = meshes[level];
        if (quantized) node.scale = {grid.step[0], grid.step[1], grid.step[2]};
        m.nodes.push_back(node);
    }
    if (!m.nodes.empty()) scene.nodes.push_back(0);
    if (m.nodes.size() > 1) {
        // The coarser levels are nodes outside the scene, named by the full level's MSFT_lod; a reader that
        // does not know the extension shows the full level alone.
        tinygltf::Value::Array ids;
        for (std::size_t level = 1; level < m.nodes.size(); ++level) ids.emplace_back(static_cast<int>(level));
        tinygltf::Value::Object lod;
        lod["ids"] = tinygltf::Value(ids);
        m.nodes[0].extensions["MSFT_lod"] = tinygltf::Value(lod);
        tinygltf::Value::Array coverage;
        for (std::size_t level = 0; level < m.nodes.size(); ++level)
            coverage.emplace_back(glb_screen_coverage[level]);
        tinygltf::Value::Object extras;
        extras["MSFT_screencoverage"] = tinygltf::Value(coverage);
        m.nodes[0].extras = tinygltf::Value(extras);
        m.extensionsUsed.push_back("MSFT_lod");
    }
    if (quantized && !m.meshes.empty()) {
        m.extensionsUsed.push_back("KHR_mesh_quantization");
        m.extensionsRequired.push_back("KHR_mesh_quantization");
    }
    if (encoding == GlbEncoding::meshopt && !m.meshes.empty()) {
        m.extensionsUsed.push_back("EXT_meshopt_compression");
        m.extensionsRequired.push_back("EXT_meshopt_compression");
    }
    m.scenes.push_back(scene);
    m.defaultScene = 0;
}

// The JSON chunk's text, padded to the chunk alignment, with what tinygltf cannot write itself: the
// compressed views' extensions and the buffers.
std::string json_chunk(tinygltf::Model& m, Document& doc, GlbEncoding encoding) {
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    writer.WriteGltfSceneToStream(&m, text, false, false);
    std::string json = text.str();
    while (!json.empty() && (json.back() == '\n' || json.back() == ' ')) json.pop_back();
    // tinygltf writes no bufferView extensions: each compressed view carries a placeholder name instead.
    for (std::size_t k = 0; k < doc.view_extensions().size(); ++k) {
        const std::string placeholder = "\"name\":\"meshopt#" + std::to_string(k) + "\"";
        const std::size_t at = json.find(placeholder);
        assert(at != std::string::npos);
        json.replace(at, placeholder.size(), "\"extensions\":" + doc.view_extensions()[k]);
    }
    const std::vector<unsigned char>& bin = doc.bin();
    if (!bin.empty()) {
        assert(!json.empty() && json.back() == '}');
        std::string buffers = ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}";
        if (encoding == GlbEncoding::meshopt) {
            buffers += ",{\"byteLength\":" + std::to_string(doc.fallback_bytes()) +
                       ",\"extensions\":{\"EXT_meshopt_compression\":{\"fallback\":true}}}";
        }
        json.insert(json.size() - 1, buffers + "]");
    }
    json.append((chunk_alignment - json.size() % chunk_alignment) % chunk_alignment, ' ');
    return json;
}

// The file: header, JSON chunk, binary chunk. Returns the bytes handed on; `ok` false when the sink refused.
std::uint64_t write_chunks(const std::string& json, const std::vector<unsigned char>& bin, const GlbSink& sink,
                           bool& ok) {
    const std::uint64_t bin_bytes = bin.size();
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
        out.add(bin.data(), bin.size());
    }
    out.flush();
    ok = out.ok();
    assert(!ok || out.written() == file_bytes);
    return out.written();
}

}  // namespace

namespace {

// Levels [from, to) of the plan as one file: the first level's node in the scene, the others named by its
// MSFT_lod.
GlbWritten write_levels(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink, const GlbPlan& plan,
                        std::size_t from, std::size_t to, ProgressWatch watch) {
    const GlbOptions& options = plan.options;
    GlbWritten result;
    result.counts = plan.counts;
    if (!plan.fits) {
        result.message = plan.message;
        return result;
    }
    ProgressPacer progress(watch);
    std::vector<tree_mesh::Mesh> levels;
    try {
        levels = build_levels(tree, plan, from, to, progress, result.levels);
    } catch (const WorkStopped&) {
        result.stopped = true;
        result.message = "GLB not written: stopped";
        return result;
    }
    const Grid grid = position_grid(levels, options.encoding);

    Document doc(options.encoding, grid);
    tinygltf::Model& m = doc.model();
    if (!recipe.empty()) {
        tinygltf::Value::Object extras;
        extras["recipe"] = tinygltf::Value(as_utf8(recipe));
        m.asset.extras = tinygltf::Value(extras);
    }
    std::vector<int> meshes;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const int mesh = doc.add_mesh(levels[level], level_name(from + level, levels.size() > 1 || from > 0).c_str());
        if (mesh < 0) break;  // an empty drawing, or a level with nothing left
        meshes.push_back(mesh);
        levels[level] = tree_mesh::Mesh{};  // its bytes are in the chunk now
    }
    add_scene(m, meshes, from, options.encoding, grid);
    const std::string json = json_chunk(m, doc, options.encoding);
    assert(options.encoding == GlbEncoding::meshopt || from > 0 || doc.bin().size() == plan.mesh_bytes);

    result.bytes = write_chunks(json, doc.bin(), sink, result.ok);
    if (!result.levels.empty()) {
        result.triangles = result.levels[0].triangles;
        result.vertices = result.levels[0].vertices;
    }
    if (!result.ok) result.message = "GLB not written: the file could not be written";
    return result;
}

}  // namespace

GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink, const GlbPlan& plan,
                     ProgressWatch watch) {
    return write_levels(tree, recipe, sink, plan, 0, plan.levels.size(), watch);
}

GlbWritten write_glb_level(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                           const GlbPlan& plan, std::size_t level, ProgressWatch watch) {
    assert(level < plan.levels.size() || !plan.fits);
    return write_levels(tree, recipe, sink, plan, level, level + 1, watch);
}

std::string glb_level_file_ending(std::size_t level) { return "_LOD" + std::to_string(level) + ".glb"; }
