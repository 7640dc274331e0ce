// Measures a plain GLB as a modeller would look at it, from its triangles alone (tinygltf reads it; nothing of
// the writer is used): per level of detail the triangles, bark and leaf; the tree's height and its trunk's
// mean width at the base; open rings (tube ends left open) with a point outside every other tube; bark
// triangles with a vertex normal against their face (round-shaded caps, folded sides).
// With GLB_MEASURE_SHOW set, also names (on stderr) each open ring's point outside and the first triangles
// shaded against their face.
// Usage: glb_measure FILE.glb   Prints one line per level:
//   level=N triangles=T leaf_triangles=L height=H trunk_width=W open_rings=R open_outside=O against_normals=A
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using V3 = std::array<double, 3>;
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
constexpr double pi = 3.14159265358979323846;
// A triangle whose corners' mean normal is more than about 78 degrees from its face's normal is shaded against it.
constexpr double against_cosine = 0.0;

struct Mesh {
    std::vector<V3> positions;  // bark, all primitives together
    std::vector<V3> normals;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::size_t leaf_triangles = 0;
    std::vector<V3> leaf_points;
};

std::vector<V3> floats(const tinygltf::Model& m, int index) {
    const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(index));
    const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
    const std::size_t stride = v.byteStride != 0 ? v.byteStride : 12;
    std::vector<V3> out(a.count);
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        std::fprintf(stderr, "glb_measure: only plain files\n");
        std::exit(2);
    }
    for (std::size_t k = 0; k < a.count; ++k) {
        float f[3];
        std::memcpy(f, m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset + k * stride, sizeof f);
        out[k] = {f[0], f[1], f[2]};
    }
    return out;
}

Mesh mesh_of(const tinygltf::Model& m, int mesh_index) {
    Mesh out;
    for (const tinygltf::Primitive& p : m.meshes.at(static_cast<std::size_t>(mesh_index)).primitives) {
        const std::vector<V3> positions = floats(m, p.attributes.at("POSITION"));
        const bool leaf = m.materials.at(static_cast<std::size_t>(p.material)).doubleSided;
        if (leaf) {
            out.leaf_triangles += positions.size() / 3;
            out.leaf_points.insert(out.leaf_points.end(), positions.begin(), positions.end());
            continue;
        }
        const std::vector<V3> normals = floats(m, p.attributes.at("NORMAL"));
        const auto first = static_cast<std::uint32_t>(out.positions.size());
        out.positions.insert(out.positions.end(), positions.begin(), positions.end());
        out.normals.insert(out.normals.end(), normals.begin(), normals.end());
        const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(p.indices));
        const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
        const unsigned char* at = m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset;
        for (std::size_t k = 0; k + 2 < a.count; k += 3) {
            std::array<std::uint32_t, 3> t{};
            for (std::size_t c = 0; c < 3; ++c) {
                std::uint16_t i = 0;
                std::memcpy(&i, at + 2 * (k + c), 2);
                t[c] = first + i;
            }
            out.triangles.push_back(t);
        }
    }
    return out;
}

struct Sets {
    std::vector<std::uint32_t> up;
    explicit Sets(std::size_t n) : up(n) { std::iota(up.begin(), up.end(), 0u); }
    std::uint32_t find(std::uint32_t a) {
        while (up[a] != a) a = up[a] = up[up[a]];
        return a;
    }
    void join(std::uint32_t a, std::uint32_t b) { up[find(a)] = find(b); }
};

// The solid angle of triangle abc seen from the origin (Van Oosterom and Strackee), signed by its winding.
double solid_angle(const V3& a, const V3& b, const V3& c) {
    const double la = norm(a), lb = norm(b), lc = norm(c);
    const double numerator = dot(a, cross(b, c));
    const double denominator = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    return 2.0 * std::atan2(numerator, denominator);
}

void measure(const Mesh& mesh, int level) {
    // Vertices welded by position: a tube's seam, its caps' own vertices and a part's repeated ring are one.
    std::map<V3, std::uint32_t> welded_of;
    std::vector<std::uint32_t> weld(mesh.positions.size());
    for (std::size_t k = 0; k < mesh.positions.size(); ++k) {
        weld[k] = welded_of.emplace(mesh.positions[k], static_cast<std::uint32_t>(welded_of.size())).first->second;
    }
    std::vector<V3> point(welded_of.size());
    for (const auto& [p, id] : welded_of) point[id] = p;
    // Tubes: triangles joined through shared points. Open rings: edges met once, joined into loops.
    Sets tube(point.size());
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    std::size_t against = 0;
    for (const auto& t : mesh.triangles) {
        const std::uint32_t w[3] = {weld[t[0]], weld[t[1]], weld[t[2]]};
        tube.join(w[0], w[1]);
        tube.join(w[1], w[2]);
        for (int e = 0; e < 3; ++e) ++edges[{std::min(w[e], w[(e + 1) % 3]), std::max(w[e], w[(e + 1) % 3])}];
        const V3 face = cross(sub(mesh.positions[t[1]], mesh.positions[t[0]]), sub(mesh.positions[t[2]], mesh.positions[t[0]]));
        if (norm(face) == 0.0) continue;
        // The shading's normal (the corners' mean) should lean the way the face does: a cap shaded with the
        // sides' radial normals is at right angles to it, a folded side against it.
        V3 mean{0, 0, 0};
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) mean[a] += mesh.normals[t[c]][a];
        const bool bad = norm(mean) == 0.0 || dot(face, mean) < against_cosine * norm(face) * norm(mean);
        against += bad;
        if (bad && std::getenv("GLB_MEASURE_SHOW") != nullptr && against < 6) {
            const V3 f = face;
            std::fprintf(stderr, "face %g %g %g at %g %g %g\n", f[0] / norm(f), f[1] / norm(f), f[2] / norm(f),
                         mesh.positions[t[0]][0], mesh.positions[t[0]][1], mesh.positions[t[0]][2]);
            for (int c = 0; c < 3; ++c)
                std::fprintf(stderr, "  n %g %g %g  p %g %g %g\n", mesh.normals[t[c]][0], mesh.normals[t[c]][1],
                             mesh.normals[t[c]][2], mesh.positions[t[c]][0], mesh.positions[t[c]][1], mesh.positions[t[c]][2]);
        }
    }
    Sets loop(point.size());
    std::vector<char> on_edge(point.size(), 0);
    for (const auto& [e, count] : edges) {
        if (count != 1) continue;
        loop.join(e.first, e.second);
        on_edge[e.first] = on_edge[e.second] = 1;
    }
    // Each tube's triangles and box, for the winding number of a point about the other tubes.
    std::map<std::uint32_t, std::vector<std::size_t>> tube_triangles;
    for (std::size_t k = 0; k < mesh.triangles.size(); ++k) tube_triangles[tube.find(weld[mesh.triangles[k][0]])].push_back(k);
    struct Box {
        V3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    };
    std::map<std::uint32_t, Box> boxes;
    for (std::size_t k = 0; k < point.size(); ++k) {
        Box& b = boxes[tube.find(static_cast<std::uint32_t>(k))];
        for (int a = 0; a < 3; ++a) {
            b.low[a] = std::min(b.low[a], point[k][a]);
            b.high[a] = std::max(b.high[a], point[k][a]);
        }
    }
    // A point of an open ring is inside the bark when the other tubes wind about it (closed ones once each).
    std::map<std::uint32_t, bool> loop_outside;
    for (std::size_t k = 0; k < point.size(); ++k) {
        if (!on_edge[k]) continue;
        const std::uint32_t own = tube.find(static_cast<std::uint32_t>(k));
        const V3& p = point[k];
        double winding = 0.0;
        for (const auto& [id, triangles] : tube_triangles) {
            if (id == own) continue;
            const Box& b = boxes[id];
            bool in_box = true;
            for (int a = 0; a < 3; ++a) in_box = in_box && p[a] >= b.low[a] && p[a] <= b.high[a];
            if (!in_box) continue;
            double w = 0.0;
            for (const std::size_t t : triangles) {
                const auto& tri = mesh.triangles[t];
                w += solid_angle(sub(mesh.positions[tri[0]], p), sub(mesh.positions[tri[1]], p),
                                 sub(mesh.positions[tri[2]], p));
            }
            winding += std::fabs(w) / (4.0 * pi);
        }
        if (winding < 0.5 && std::getenv("GLB_MEASURE_SHOW") != nullptr)
            std::fprintf(stderr, "outside: %g %g %g winding %g\n", p[0], p[1], p[2], winding);
        bool& outside = loop_outside[loop.find(static_cast<std::uint32_t>(k))];
        outside = outside || winding < 0.5;
    }
    std::size_t outside = 0;
    for (const auto& [id, out] : loop_outside) outside += out;

    // Height over every point; the trunk's mean width at its base: the outline of the points nearest the
    // origin (the first ring), whose perimeter over pi is a convex outline's mean width. Where several stems
    // start at the origin (a bush, a tuft), the first ring of the one tube nearest it: one stem's width.
    double low = 1e300, high = -1e300;
    for (const V3& p : point) low = std::min(low, p[1]), high = std::max(high, p[1]);
    for (const V3& p : mesh.leaf_points) low = std::min(low, p[1]), high = std::max(high, p[1]);
    double nearest = 1e300;
    std::size_t nearest_point = 0;
    for (std::size_t k = 0; k < point.size(); ++k) {
        if (norm(point[k]) < nearest) nearest = norm(point[k]), nearest_point = k;
    }
    std::vector<V3> ring;
    for (std::size_t k = 0; k < point.size(); ++k) {
        if (norm(point[k]) <= nearest * 1.0001 + 1e-9 &&
            tube.find(static_cast<std::uint32_t>(k)) == tube.find(static_cast<std::uint32_t>(nearest_point)))
            ring.push_back(point[k]);
    }
    double width = 0.0;
    if (ring.size() >= 3) {
        V3 centre{0, 0, 0};  // the ring's plane: about its centre, ordered by angle round the trunk
        const double n = static_cast<double>(ring.size());
        for (const V3& p : ring) centre = {centre[0] + p[0] / n, centre[1] + p[1] / n, centre[2] + p[2] / n};
        const V3 u = sub(ring[0], centre);
        V3 axis = cross(sub(ring[0], centre), sub(ring[1], centre));
        if (norm(axis) == 0.0) axis = {0, 1, 0};
        const V3 v = cross(axis, u);
        std::sort(ring.begin(), ring.end(), [&](const V3& a, const V3& b) {
            return std::atan2(dot(sub(a, centre), v), dot(sub(a, centre), u)) <
                   std::atan2(dot(sub(b, centre), v), dot(sub(b, centre), u));
        });
        double perimeter = 0.0;
        for (std::size_t k = 0; k < ring.size(); ++k) perimeter += norm(sub(ring[(k + 1) % ring.size()], ring[k]));
        width = perimeter / pi;
    }
    std::size_t open_rings = 0;
    {
        std::map<std::uint32_t, int> loops;
        for (std::size_t k = 0; k < point.size(); ++k)
            if (on_edge[k]) loops[loop.find(static_cast<std::uint32_t>(k))] = 1;
        open_rings = loops.size();
    }
    std::printf("level=%d triangles=%zu leaf_triangles=%zu height=%.6g trunk_width=%.6g open_rings=%zu open_outside=%zu "
                "against_normals=%zu\n",
                level, mesh.triangles.size() + mesh.leaf_triangles, mesh.leaf_triangles, high - low, width, open_rings,
                outside, against);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glb_measure FILE.glb\n");
        return 2;
    }
    tinygltf::Model m;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    if (!loader.LoadBinaryFromFile(&m, &err, &warn, argv[1])) {
        std::fprintf(stderr, "glb_measure: %s: %s\n", argv[1], err.c_str());
        return 1;
    }
    // The scene's node first, then the levels its MSFT_lod names.
    std::vector<int> nodes;
    if (!m.scenes.empty() && !m.scenes[0].nodes.empty()) {
        const int first = m.scenes[0].nodes[0];
        nodes.push_back(first);
        const auto lod = m.nodes.at(static_cast<std::size_t>(first)).extensions.find("MSFT_lod");
        if (lod != m.nodes[static_cast<std::size_t>(first)].extensions.end()) {
            const tinygltf::Value& ids = lod->second.Get("ids");
            for (std::size_t k = 0; k < ids.ArrayLen(); ++k) nodes.push_back(ids.Get(static_cast<int>(k)).GetNumberAsInt());
        }
    }
    for (std::size_t level = 0; level < nodes.size(); ++level) {
        const int mesh = m.nodes.at(static_cast<std::size_t>(nodes[level])).mesh;
        if (mesh >= 0) measure(mesh_of(m, mesh), static_cast<int>(level));
    }
    return 0;
}
