// Builds the tree's mesh for the GLB writer: finds which segments continue which (the same point, a turn of
// at most a right angle), strings them into branches, and walks each branch once, carrying its ring frame
// along so the tube does not twist; estimates a mesh's size without building it; owns a tube's radius. Needs
// only the drawn tree and the look; no GL.
#include "model/tree_mesh.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/tube.h"
#include "model/look.h"

namespace tree_mesh {
namespace {

constexpr double pi = 3.14159265358979323846;
// Tubes drawn this wide or wider (pixels, the default trunk) get the most sides; thinner ones fewer, by the
// square root of their width.
constexpr double full_sides_pixels = 4.5;
// Segments turning by more than this (a right angle) do not share a ring: the mitre would stretch past 1.41.
constexpr double least_join_cosine = 0.0;
// A joint turning by less than this (about 0.1 degree) between segments of one width and colour needs no ring:
// the tube runs straight through it.
constexpr double straight_cosine = 0.9999985;
constexpr std::size_t no_segment = static_cast<std::size_t>(-1);
// A widened twig's radius at most this share of its branch's shortest segment: rings much wider than they are
// apart reach past each other at bends (the builder leaves such rings out, and the tube twists between those
// it keeps).
constexpr double most_widened_radius = 0.2;

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double k, const Vec3& a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 unit_or(const Vec3& a, const Vec3& fallback) {
    const double n = length(a);
    if (!(n > 0.0) || !std::isfinite(n)) return fallback;
    return (1.0 / n) * a;
}

// As the OBJ writer: (x, y, z) is written as (x, -z, y), so that +y is up.
Vec3 file_point(float x, float y, float z) {
    return {static_cast<double>(x), static_cast<double>(0.0f - z), static_cast<double>(y)};
}

// Any axis the direction leans on least gives a first side direction across it.
Vec3 across(const Vec3& along) {
    const Vec3 helper = std::fabs(along.x) <= std::fabs(along.y) && std::fabs(along.x) <= std::fabs(along.z)
                            ? Vec3{1.0, 0.0, 0.0}
                            : (std::fabs(along.y) <= std::fabs(along.z) ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, 0.0, 1.0});
    return unit_or(cross(helper, along), Vec3{1.0, 0.0, 0.0});
}

// `v` turned by the least rotation that takes unit `from` to unit `to` (less than a right angle apart): the
// ring's frame carried round a bend without twisting, however it lies against the bend.
Vec3 turned(const Vec3& v, const Vec3& from, const Vec3& to) {
    const Vec3 k = cross(from, to);
    const double c = dot(from, to);
    const Vec3 once = cross(k, v);
    return unit_or(v + once + (1.0 / (1.0 + c)) * cross(k, once), across(to));
}

// Green as the pictures tell it: green over red and over blue (leaves, and twigs past about two thirds of the
// way to the end colour).
bool is_green(const Rgb& c) { return c.g > c.r && c.g > c.b; }

struct Key {
    std::uint32_t x, y, z;  // a point's coordinates, bit for bit
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator<(const Key& o) const { return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z; }
};
Key key_of(const TreeGeometry& g, std::size_t p) {
    Key k{};
    std::memcpy(&k.x, &g.point_x[p], 4);
    std::memcpy(&k.y, &g.point_y[p], 4);
    std::memcpy(&k.z, &g.point_z[p], 4);
    return k;
}

// The segments that end at each point, in segment order: one sorted array and an open-addressed table of where
// each point's run starts. A node-based map with a list a point took about 100 bytes and a cache miss or two a
// point: seconds and hundreds of MiB for a tree of millions of segments.
class EndIndex {
public:
    struct End {
        Key key;
        std::uint32_t segment;
    };

    explicit EndIndex(std::vector<End> ends) : ends_(std::move(ends)) {
        std::sort(ends_.begin(), ends_.end(), [](const End& a, const End& b) {
            return a.key == b.key ? a.segment < b.segment : a.key < b.key;
        });
        std::size_t slots = 16;
        while (slots < 2 * ends_.size()) slots *= 2;  // at most half full
        slots_.assign(slots, empty);
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            if (i > 0 && ends_[i].key == ends_[i - 1].key) continue;
            std::size_t at = slot_of(ends_[i].key);
            while (slots_[at] != empty) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = static_cast<std::uint32_t>(i);
        }
    }

    // The segments that end at `key`, in segment order; calls `visit(segment)` until it returns false.
    template <typename Visit>
    void each_ending_at(const Key& key, Visit visit) const {
        for (std::size_t at = slot_of(key); slots_[at] != empty; at = (at + 1) & (slots_.size() - 1)) {
            if (!(ends_[slots_[at]].key == key)) continue;
            for (std::size_t i = slots_[at]; i < ends_.size() && ends_[i].key == key; ++i)
                if (!visit(static_cast<std::size_t>(ends_[i].segment))) return;
            return;
        }
    }

private:
    static constexpr std::uint32_t empty = static_cast<std::uint32_t>(-1);
    std::size_t slot_of(const Key& k) const {
        std::uint64_t h = (static_cast<std::uint64_t>(k.x) << 32 | k.y) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) ^ static_cast<std::uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 32;
        return static_cast<std::size_t>(h) & (slots_.size() - 1);
    }
    std::vector<End> ends_;
    std::vector<std::uint32_t> slots_;
};

struct Seg {
    std::size_t point;  // the store index of its start point
    Vec3 from;
    Vec3 to;
    Vec3 along;         // unit
    double length;      // metres
    std::int32_t depth;
    double radius = 0.0;
    std::size_t parent = no_segment;
    std::size_t prev = no_segment;
    std::size_t next = no_segment;
};

void set3(float (&out)[3], const Vec3& v) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

void set_colour(float (&out)[3], const Rgb& c) {
    out[0] = static_cast<float>(linear_from_srgb(std::clamp(static_cast<double>(c.r), 0.0, 1.0)));
    out[1] = static_cast<float>(linear_from_srgb(std::clamp(static_cast<double>(c.g), 0.0, 1.0)));
    out[2] = static_cast<float>(linear_from_srgb(std::clamp(static_cast<double>(c.b), 0.0, 1.0)));
}

// Writes parts of at most part_vertex_limit vertices; a branch that does not fit goes on in the next part
// from a copy of its last ring.
class PartWriter {
public:
    PartWriter(Mesh& mesh, bool keep) : mesh_(mesh), keep_(keep) {}

    // Starts a branch: its first ring lands in a part with room for two rings.
    void start(std::size_t ring_size) {
        ring_size_ = ring_size;
        if (mesh_.part_vertices.empty() || mesh_.part_vertices.back() + 3 * ring_size > part_vertex_limit) new_part();
        last_ring_ = no_ring;
    }
    // Adds one ring, joined to the branch's ring before by a tube side.
    void ring(const std::vector<Vertex>& vertices) {
        if (last_ring_ != no_ring && mesh_.part_vertices.back() + ring_size_ > part_vertex_limit) {
            new_part();
            last_ring_ = put(previous_);
        }
        const std::size_t first = put(vertices);
        if (last_ring_ != no_ring) {
            const auto a = static_cast<std::uint32_t>(last_ring_);
            const auto b = static_cast<std::uint32_t>(first);
            for (std::uint32_t k = 0; k + 1 < ring_size_; ++k) {
                triangle(a + k, a + k + 1, b + k + 1);
                triangle(a + k, b + k + 1, b + k);
            }
        }
        last_ring_ = first;
        if (keep_) previous_ = vertices;
    }
    // A flat cap over the last ring, of vertices of its own that face along `normal` (so it shades flat);
    // `facing_back` at a branch's start.
    void cap(bool facing_back, const float (&normal)[3]) {
        const std::size_t sides_count = ring_size_ - 1;
        if (mesh_.part_vertices.back() + sides_count > part_vertex_limit) {
            new_part();
            last_ring_ = put(previous_);
        }
        const std::size_t first = mesh_.part_vertices.back();
        mesh_.part_vertices.back() += sides_count;
        if (keep_) {
            std::vector<Vertex>& out = mesh_.tubes.back().vertices;
            for (std::size_t k = 0; k < sides_count; ++k) {
                Vertex v = previous_[k];
                std::memcpy(v.normal, normal, sizeof v.normal);
                out.push_back(v);
            }
        }
        const auto a = static_cast<std::uint32_t>(first);
        const auto sides = static_cast<std::uint32_t>(sides_count);
        for (std::uint32_t k = 1; k + 1 < sides; ++k) {
            if (facing_back) {
                triangle(a, a + k + 1, a + k);
            } else {
                triangle(a, a + k, a + k + 1);
            }
        }
    }

private:
    static constexpr std::size_t no_ring = static_cast<std::size_t>(-1);
    void new_part() {
        mesh_.part_vertices.push_back(0);
        mesh_.part_indices.push_back(0);
        if (keep_) mesh_.tubes.emplace_back();
        last_ring_ = no_ring;
    }
    std::size_t put(const std::vector<Vertex>& vertices) {
        const std::size_t first = mesh_.part_vertices.back();
        mesh_.part_vertices.back() += ring_size_;
        if (keep_) {
            std::vector<Vertex>& out = mesh_.tubes.back().vertices;
            out.insert(out.end(), vertices.begin(), vertices.end());
        }
        return first;
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        mesh_.part_indices.back() += 3;
        if (keep_) mesh_.tubes.back().indices.insert(mesh_.tubes.back().indices.end(), {a, b, c});
    }

    Mesh& mesh_;
    bool keep_;
    std::size_t ring_size_ = 0;
    std::size_t last_ring_ = no_ring;
    std::vector<Vertex> previous_;
};

}  // namespace

double linear_from_srgb(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int sides_for(double radius, double units_per_pixel, int most_sides) {
    const double pixels = 2.0 * radius / units_per_pixel;
    const double wanted = static_cast<double>(most_sides) * std::sqrt(std::max(pixels, 0.0) / full_sides_pixels);
    const long rounded = std::lround(std::min(wanted, static_cast<double>(max_tube_sides)));
    return static_cast<int>(std::clamp(rounded, static_cast<long>(min_tube_sides), static_cast<long>(most_sides)));
}

std::size_t Mesh::triangles() const {
    std::size_t n = leaf_count;
    for (const std::size_t i : part_indices) n += i / 3;
    return n;
}

struct Builder::Branches {
    std::int32_t deepest;
    GlbThickness thickness;
    Vec3 origin;  // the trunk's base in the file's axes
    double units_per_pixel;  // of the tree as fitted
    std::vector<Seg> segs;
};

namespace {

constexpr std::size_t segments_between_stop_checks = 4096;
// `k` of `total` segments (or branches) of one pass done.
void maybe_stop(const Shape& shape, std::size_t k, std::size_t total) {
    if (shape.progress != nullptr && k % segments_between_stop_checks == 0)
        shape.progress->show_share(static_cast<double>(k), static_cast<double>(total));
}

bool has_surface(const Seg& s) { return s.radius > 0.0 && std::isfinite(s.radius); }

// The segments with a surface down to the shape's depth, which one each grows from and continues, and their
// radii: what every level of that depth and thickness shares.
Builder::Branches make_branches(const DrawnTree& tree, const Shape& shape) {
    const TreeGeometry& g = *tree.store;
    const std::size_t points = g.point_x.size();
    const Vec3 origin = file_point(g.point_x[0], g.point_y[0], g.point_z[0]);  // the trunk's base
    auto at = [&](std::size_t p) { return file_point(g.point_x[p], g.point_y[p], g.point_z[p]) - origin; };

    // The segments that have a surface, and which one each grows from.
    const double upp = fitted_units_per_pixel(tree);
    Builder::Branches branches{shape.deepest, shape.thickness, origin, upp, {}};
    std::vector<Seg>& segs = branches.segs;
    for (std::size_t p = 0; p < points; p += 2) {
        maybe_stop(shape, p / 2, points / 2);
        const std::int32_t depth = g.point_depth[p];
        if (depth > shape.deepest) continue;
        Seg s{p, at(p), at(p + 1), {}, 0.0, depth};
        const Vec3 d = s.to - s.from;
        s.length = length(d);
        if (!(s.length > 0.0) || !std::isfinite(s.length)) continue;
        s.along = (1.0 / s.length) * d;
        segs.push_back(s);
    }
    assert(segs.size() < static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max()));
    std::vector<EndIndex::End> segment_ends(segs.size());
    for (std::size_t k = 0; k < segs.size(); ++k)
        segment_ends[k] = EndIndex::End{key_of(g, segs[k].point + 1), static_cast<std::uint32_t>(k)};
    const EndIndex ends(std::move(segment_ends));
    for (std::size_t b = 0; b < segs.size(); ++b) {
        maybe_stop(shape, b, segs.size());
        Seg& s = segs[b];
        // Its own branch's segment if one ends here, else the one it branches from; only segments before it.
        ends.each_ending_at(key_of(g, s.point), [&](std::size_t a) {
            if (a >= b) return false;
            if (segs[a].depth == s.depth) {
                s.parent = a;
                return false;
            }
            if (s.parent == no_segment || (segs[a].depth < s.depth && segs[s.parent].depth >= s.depth)) s.parent = a;
            return true;
        });
    }

    // Radii: as drawn, or each branch's cross-section the sum of those it carries (tips as drawn).
    std::vector<double> carried(segs.size(), 0.0);
    for (std::size_t k = segs.size(); k-- > 0;) {
        Seg& s = segs[k];
        const double drawn = tube_radius(tree.scale, s.depth, upp);
        if (shape.thickness == GlbThickness::pipe) {
            const double area = carried[k] > 0.0 ? carried[k] : drawn * drawn;
            s.radius = std::sqrt(area);
            if (s.parent != no_segment) carried[s.parent] += area;
        } else {
            s.radius = drawn;
        }
    }

    // Branches: first each segment's continuation at its own depth, then a deeper one where none goes on.
    for (const bool same_depth : {true, false}) {
        for (std::size_t b = 0; b < segs.size(); ++b) {
            maybe_stop(shape, b, segs.size());
            Seg& s = segs[b];
            if (s.prev != no_segment || !has_surface(s)) continue;
            ends.each_ending_at(key_of(g, s.point), [&](std::size_t a) {
                if (a >= b) return false;
                Seg& before = segs[a];
                const bool depth_fits = same_depth ? before.depth == s.depth : before.depth < s.depth;
                if (!depth_fits || before.next != no_segment || !has_surface(before) ||
                    dot(before.along, s.along) <= least_join_cosine) {
                    return true;
                }
                before.next = b;
                s.prev = a;
                return false;
            });
        }
    }

    return branches;
}

// The shape's mesh on its branches: a tube along each branch (every branch_stride-th of those that start at
// the deepest depth), then the leaves.
Mesh mesh_of(const DrawnTree& tree, const Builder::Branches& branches, const Shape& shape, bool keep) {
    Mesh mesh;
    const TreeGeometry& g = *tree.store;
    const std::size_t points = g.point_x.size();
    const Vec3& origin = branches.origin;
    const std::vector<Seg>& segs = branches.segs;
    const tree_look::DepthSteps steps = tree_look::depth_steps(tree.iterations);
    PartWriter writer(mesh, keep);
    // Each segment's tube sides, by its branch's first segment (every branch has one number of sides); and
    // how much it is widened: a green branch that starts at the deepest depth kept (those a coarser level
    // thins) by the shape's green_widening, all along and at most to most_widened_radius (a branch that
    // starts shallower keeps its drawn radii: a tube swelling at a joint would shade against its faces). Its
    // sides stay those of its drawn width, so that widening changes no count but a cap or a ring left out.
    std::vector<int> sides_of(segs.size(), 0);
    std::vector<double> widening_of_segment(segs.size(), 1.0);
    for (std::size_t head = 0; head < segs.size(); ++head) {
        if (segs[head].prev != no_segment || !has_surface(segs[head])) continue;
        const int sides = sides_for(segs[head].radius, branches.units_per_pixel, shape.most_sides);
        double widening = 1.0;
        if (shape.green_widening != 1.0 && segs[head].depth == shape.deepest &&
            is_green(tree_look::branch_colour(steps, segs[head].depth))) {
            double shortest = HUGE_VAL;
            for (std::size_t k = head; k != no_segment; k = segs[k].next) shortest = std::min(shortest, segs[k].length);
            widening = std::max(1.0, std::min(shape.green_widening, most_widened_radius * shortest / segs[head].radius));
        }
        for (std::size_t k = head; k != no_segment; k = segs[k].next) {
            sides_of[k] = sides;
            widening_of_segment[k] = widening;
        }
    }
    // A tube's radius as placed.
    const auto radius_of = [&](const Seg& s) {
        return widening_of_segment[static_cast<std::size_t>(&s - segs.data())] * s.radius;
    };
    // Segments whose end ring was left out (the tube cuts the corner there, so a branch starting at that
    // point is capped). Parents come before their branches.
    std::vector<char> ring_left_out(segs.size(), 0);
    // The polygon's outline as long as the circle's.
    const auto widening_of = [](int sides) { return pi / (sides * std::sin(pi / sides)); };
    // A branch may start open where its first ring lies wholly inside the tube it grows from: the joint's
    // point is on that tube's axis and the tube goes on past it, and every point of the ring (within its
    // corner radius of the joint) is nearer the axis than the tube's flat sides are. Else the start is capped,
    // so that no ring sticks out of its parent with the tube's inside showing.
    const auto starts_inside = [&](const Seg& first) {
        if (first.parent == no_segment) return false;
        const Seg& parent = segs[first.parent];
        if (!has_surface(parent) || parent.next == no_segment || sides_of[first.parent] == 0 ||
            ring_left_out[first.parent]) {
            return false;
        }
        const Seg& on = segs[parent.next];
        const int parent_sides = sides_of[first.parent];
        const double flat_sides = widening_of(parent_sides) * std::min(radius_of(parent), radius_of(on)) * std::cos(pi / parent_sides);
        const double corners = widening_of(sides_of[&first - segs.data()]) * radius_of(first);
        constexpr double room = 0.95;  // of the flat sides' distance, for the rounding of single-precision points
        return corners <= room * flat_sides && parent.length >= corners && (on.length >= corners || on.next != no_segment);
    };
    std::vector<Vertex> ring;
    std::vector<Vec3> placed;  // the candidate ring's points
    std::vector<Vec3> last;    // the last ring put, for telling a fold
    Vec3 last_centre;
    std::size_t deepest_branches = 0;  // branches met so far that start at the deepest depth kept
    for (std::size_t head = 0; head < segs.size(); ++head) {
        maybe_stop(shape, head, segs.size());
        if (segs[head].prev != no_segment || !has_surface(segs[head])) continue;
        if (segs[head].depth == shape.deepest && deepest_branches++ % shape.branch_stride != 0) continue;
        const int sides = sides_of[head];
        const auto ring_size = static_cast<std::size_t>(sides) + 1;  // the seam's vertex twice, for the bark's u
        const double widening = widening_of(sides);
        writer.start(ring_size);
        ring.assign(keep ? ring_size : 0, Vertex{});
        placed.assign(ring_size, Vec3{});
        Vec3 u = across(segs[head].along);
        double travelled = 0.0;  // metres along the branch
        // A ring about `centre` in the plane through it with normal `plane`, offsets taken across `along`.
        auto place_ring = [&](const Vec3& centre, const Vec3& along, const Vec3& plane, double radius) {
            const Vec3 v = cross(along, u);  // u x v = along: sides run anticlockwise about the tube
            for (std::size_t k = 0; k < ring_size; ++k) {
                const double angle = 2.0 * pi * static_cast<double>(k % static_cast<std::size_t>(sides)) / sides;
                const Vec3 offset = widening * radius * (std::cos(angle) * u + std::sin(angle) * v);
                placed[k] = centre + (offset - (dot(offset, plane) / dot(along, plane)) * along);
            }
        };
        // Whether the placed ring lies wholly ahead of the last one along `along`: at a tight bend of short
        // segments the inner side of a mitred ring reaches back past the ring before, and the side between
        // them would fold inside out.
        // And the side's triangles between them face away from the axis (a ring turned by a bend past half a
        // side would twist them inside out).
        auto ahead_of_last = [&](const Vec3& along, const Vec3& centre) {
            for (std::size_t k = 0; k < ring_size; ++k)
                if (!(dot(placed[k] - last[k], along) > 0.0)) return false;
            const Vec3 axis = centre - last_centre;
            const double axis_squared = dot(axis, axis);
            const auto faces_out = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
                const Vec3 middle = (1.0 / 3.0) * (a + b + c);
                const double t = axis_squared > 0.0 ? std::clamp(dot(middle - last_centre, axis) / axis_squared, 0.0, 1.0) : 0.0;
                return dot(cross(b - a, c - a), middle - (last_centre + t * axis)) > 0.0;
            };
            for (std::size_t k = 0; k + 1 < ring_size; ++k) {
                if (!faces_out(last[k], last[k + 1], placed[k + 1]) || !faces_out(last[k], placed[k + 1], placed[k]))
                    return false;
            }
            return true;
        };
        auto put_ring = [&](const Vec3& centre, std::int32_t depth) {
            if (keep) {
                const Rgb colour = tree_look::branch_colour(steps, depth);
                for (std::size_t k = 0; k < ring_size; ++k) {
                    Vertex& out = ring[k];
                    set3(out.position, placed[k]);
                    set3(out.normal, unit_or(placed[k] - centre, u));
                    set_colour(out.colour, colour);
                    out.uv[0] = static_cast<float>(static_cast<double>(k) / sides);
                    out.uv[1] = static_cast<float>(travelled);
                }
            }
            writer.ring(ring);
            last = placed;
            last_centre = centre;
        };
        auto cap = [&](bool facing_back, const Vec3& along) {
            float normal[3];
            set3(normal, facing_back ? -1.0 * along : along);
            writer.cap(facing_back, normal);
        };
        const Seg& first = segs[head];
        place_ring(first.from, first.along, first.along, radius_of(first));
        put_ring(first.from, first.depth);
        if (!starts_inside(first)) cap(true, first.along);
        for (std::size_t k = head;; k = segs[k].next) {
            const Seg& s = segs[k];
            travelled += s.length;
            if (s.next == no_segment) {
                place_ring(s.to, s.along, s.along, radius_of(s));
                put_ring(s.to, s.depth);
                cap(false, s.along);
                break;
            }
            const Seg& n = segs[s.next];
            if (dot(s.along, n.along) > straight_cosine && n.radius == s.radius && n.depth == s.depth) continue;
            place_ring(s.to, s.along, unit_or(s.along + n.along, n.along), radius_of(n));
            bool put = ahead_of_last(s.along, s.to);
            if (put && n.next == no_segment) {
                // The branch's end ring comes next, whatever: this one is left out too if that would fold on it.
                const std::vector<Vec3> joint = placed;
                const std::vector<Vec3> before = last;
                const Vec3 before_centre = last_centre;
                const Vec3 joint_u = u;
                u = turned(u, s.along, n.along);
                last = joint;
                last_centre = s.to;
                place_ring(n.to, n.along, n.along, radius_of(n));
                put = ahead_of_last(n.along, n.to);
                placed = joint;
                last = before;
                last_centre = before_centre;
                u = joint_u;
            }
            if (put) put_ring(s.to, n.depth);
            ring_left_out[k] = !put;
            u = turned(u, s.along, n.along);
        }
    }

    // Leaves as the frame draws them, every leaf_stride-th: also where a coarser level leaves their twig out,
    // so that a tree seen from afar keeps its foliage (and match_green grows them).
    if (!g.leaf_a.empty()) {
        std::size_t found = 0;
        for (std::size_t p = 0; p < points; p += 2) {
            const std::int32_t depth = g.point_depth[p];
            if (!tree_look::bears_leaf(depth, tree.iterations, tree.leaves_shown)) continue;
            if (found++ % shape.leaf_stride != 0) continue;
            ++mesh.leaf_count;
            if (!keep) continue;
            const tree_look::LeafCorners corners = tree_look::leaf_corners(g, p, tree.scale);
            const Vec3 a = file_point(corners.base.x, corners.base.y, corners.base.z) - origin;
            const Vec3 b = file_point(corners.tip_abc.x, corners.tip_abc.y, corners.tip_abc.z) - origin;
            const Vec3 c = file_point(corners.tip_cab.x, corners.tip_cab.y, corners.tip_cab.z) - origin;
            const Vec3 normal = unit_or(cross(b - a, c - a), Vec3{0.0, 1.0, 0.0});
            const Vec3* where[3] = {&a, &b, &c};
            for (std::size_t k = 0; k < 3; ++k) {
                Vertex v{};
                set3(v.position, *where[k]);
                set3(v.normal, normal);
                set_colour(v.colour, k == 0 ? tree.leaf_base_colour : tree.leaf_tip_colour);
                v.uv[0] = k == 2 ? 1.0f : 0.0f;
                v.uv[1] = k == 0 ? 0.0f : 1.0f;
                mesh.leaves.push_back(v);
            }
        }
    }
    return mesh;
}

}  // namespace

Builder::Builder(const DrawnTree& tree) : tree_(tree) {}
Builder::~Builder() = default;

Mesh Builder::build(const Shape& shape, bool keep) {
    assert(shape.most_sides >= min_tube_sides && shape.most_sides <= max_tube_sides);
    if (tree_.store == nullptr || tree_.store->point_x.empty() ||
        !tree_look::store_is_drawable(*tree_.store, tree_.iterations)) {
        return Mesh{};
    }
    if (branches_ == nullptr || branches_->deepest != shape.deepest || branches_->thickness != shape.thickness) {
        branches_.reset();  // one set of branches at a time: for the biggest trees it is hundreds of MiB
        branches_ = std::make_unique<Branches>(make_branches(tree_, shape));
    }
    return mesh_of(tree_, *branches_, shape, keep);
}

Mesh build(const DrawnTree& tree, const Shape& shape, bool keep) { return Builder(tree).build(shape, keep); }

Estimate estimate(const DrawnTree& tree, int most_sides) {
    Estimate e;
    if (tree.store == nullptr || tree.store->point_x.empty() || !tree_look::store_is_drawable(*tree.store, tree.iterations))
        return e;
    const TreeGeometry& g = *tree.store;
    struct Last {  // the last segment of a depth
        bool set = false;
        bool continued = false;
        float x = 0.0f, y = 0.0f, z = 0.0f;  // its end
        Vec3 along;
        double run = 0.0;    // metres from the branch's last ring to its end
        double reach = 0.0;  // how far that ring's mitre reaches along the tube, metres
    };
    std::vector<Last> at_depth;
    const double upp = fitted_units_per_pixel(tree);
    const auto ends_at = [&](const Last& last, std::size_t p) {
        return last.set && last.x == g.point_x[p] && last.y == g.point_y[p] && last.z == g.point_z[p];
    };
    for (std::size_t p = 0; p < g.point_x.size(); p += 2) {
        const std::int32_t depth = g.point_depth[p];
        if (!g.leaf_a.empty() && tree_look::bears_leaf(depth, tree.iterations, tree.leaves_shown)) ++e.leaves;
        const Vec3 d{static_cast<double>(g.point_x[p + 1]) - g.point_x[p],
                     static_cast<double>(g.point_y[p + 1]) - g.point_y[p],
                     static_cast<double>(g.point_z[p + 1]) - g.point_z[p]};
        const double l = length(d);
        if (!(l > 0.0) || !std::isfinite(l)) continue;
        const Vec3 along = (1.0 / l) * d;
        const auto sides = static_cast<std::uint64_t>(sides_for(tube_radius(tree.scale, depth, upp), upp, most_sides));
        const auto level = static_cast<std::size_t>(std::max(depth, 0));
        if (level >= at_depth.size()) at_depth.resize(level + 1);
        Last* before = &at_depth[level];
        bool same_depth = true;
        if (!ends_at(*before, p) || before->continued || dot(before->along, along) <= least_join_cosine) {
            same_depth = false;
            before = level > 0 ? &at_depth[level - 1] : nullptr;
            if (before != nullptr &&
                (!ends_at(*before, p) || before->continued || dot(before->along, along) <= least_join_cosine))
                before = nullptr;
        }
        double run = l;
        double reach = 0.0;
        if (before == nullptr) {
            e.vertices += 2 * (sides + 1) + 2 * sides;   // its first and last ring, their caps' own
            e.indices += 6 * sides + 2 * 3 * (sides - 2);  // the side between them, two caps
        } else if (!same_depth || dot(before->along, along) < straight_cosine) {
            before->continued = true;
            // A ring at the joint, unless it would reach back past the ring before (the builder leaves it out).
            const double c = std::clamp(dot(before->along, along), -1.0, 1.0);
            const double half_turn_tangent = std::sqrt((1.0 - c) / (1.0 + c));
            const double widening = pi / (static_cast<double>(sides) * std::sin(pi / static_cast<double>(sides)));
            reach = widening * tube_radius(tree.scale, depth, upp) * half_turn_tangent;
            if (before->run > before->reach + reach) {
                e.vertices += sides + 1;
                e.indices += 6 * sides;
            } else {
                run += before->run;
                reach = before->reach;
            }
        } else {
            before->continued = true;  // straight on: the tube's last ring moves along
            run += before->run;
            reach = before->reach;
        }
        at_depth[level] = Last{true, false, g.point_x[p + 1], g.point_y[p + 1], g.point_z[p + 1], along, run, reach};
    }
    return e;
}

namespace {

bool is_green(const Vertex& v) { return is_green(Rgb{v.colour[0], v.colour[1], v.colour[2]}); }

// Pixel centres (as GL fills triangles) covered by green triangles, in a square grid of `pixel` metres seen
// along z (`side` false) or along x.
class GreenGrid {
public:
    GreenGrid(const Vec3& low, const Vec3& high, const Vec3& centre, double pixel, bool side)
        : side_(side), pixel_(pixel), left_(corner_below(across(low), across(centre))),
          bottom_(corner_below(low.y, centre.y)),
          columns_(static_cast<std::size_t>((across(high) - across(low)) / pixel) + 5),
          rows_(static_cast<std::size_t>((high.y - low.y) / pixel) + 5), covered_(columns_ * rows_, 0) {}

    void fill(const float (&a)[3], const float (&b)[3], const float (&c)[3]) {
        const float* corners[3] = {a, b, c};
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = ((side_ ? corners[k][2] : corners[k][0]) - left_) / pixel_;
            y[k] = (corners[k][1] - bottom_) / pixel_;
        }
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0.0 || !std::isfinite(area)) return;
        const double low_x = std::max(0.0, std::floor(std::min({x[0], x[1], x[2]})));
        const double low_y = std::max(0.0, std::floor(std::min({y[0], y[1], y[2]})));
        const double high_x = std::min(static_cast<double>(columns_ - 1), std::max({x[0], x[1], x[2]}));
        const double high_y = std::min(static_cast<double>(rows_ - 1), std::max({y[0], y[1], y[2]}));
        for (double py = low_y + 0.5; py <= high_y + 0.5; py += 1.0) {
            for (double px = low_x + 0.5; px <= high_x + 0.5; px += 1.0) {
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e) {
                    const int f = (e + 1) % 3;
                    const double edge = (x[f] - x[e]) * (py - y[e]) - (y[f] - y[e]) * (px - x[e]);
                    inside = area > 0.0 ? edge >= 0.0 : edge <= 0.0;
                }
                char& at = covered_[static_cast<std::size_t>(py) * columns_ + static_cast<std::size_t>(px)];
                if (inside && at == 0) {
                    at = 1;
                    ++count_;
                }
            }
        }
    }
    std::size_t count() const { return count_; }

private:
    double across(const Vec3& p) const { return side_ ? p.z : p.x; }
    // A pixel corner two pixels or more below `low`, on the grid of corners through `centre`.
    double corner_below(double low, double centre) const {
        return centre + (std::floor((low - centre) / pixel_) - 2.0) * pixel_;
    }
    bool side_;
    double pixel_, left_, bottom_;
    std::size_t columns_, rows_;
    std::vector<char> covered_;
    std::size_t count_ = 0;
};

// The green bark's pixels of a mesh from the front and the side, as grids the leaves are then added to.
std::vector<GreenGrid> green_bark(const Mesh& mesh, const Vec3& low, const Vec3& high, const Vec3& centre,
                                  double pixel) {
    std::vector<GreenGrid> grids{GreenGrid(low, high, centre, pixel, false), GreenGrid(low, high, centre, pixel, true)};
    for (const Part& part : mesh.tubes) {
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            const Vertex& a = part.vertices[part.indices[t]];
            if (!is_green(a)) continue;
            for (GreenGrid& grid : grids)
                grid.fill(a.position, part.vertices[part.indices[t + 1]].position, part.vertices[part.indices[t + 2]].position);
        }
    }
    return grids;
}

// The leaf's corners grown by `growth` about its base (its first corner).
void grown(const Vertex* leaf, double growth, float (&b)[3], float (&c)[3]) {
    for (int k = 0; k < 3; ++k) {
        b[k] = static_cast<float>(leaf[0].position[k] + growth * (leaf[1].position[k] - leaf[0].position[k]));
        c[k] = static_cast<float>(leaf[0].position[k] + growth * (leaf[2].position[k] - leaf[0].position[k]));
    }
}

std::size_t green_pixels(std::vector<GreenGrid> grids, const Mesh& mesh, double growth) {
    float b[3], c[3];
    for (std::size_t l = 0; l + 2 < mesh.leaves.size(); l += 3) {
        grown(&mesh.leaves[l], growth, b, c);
        for (GreenGrid& grid : grids) grid.fill(mesh.leaves[l].position, b, c);
    }
    return grids[0].count() + grids[1].count();
}

}  // namespace

namespace {

// The grid match_green and match_green_twigs count pixels in: the full level's box, each way `grow` times its
// size more (so that grown leaves and widened twigs stay inside), of `samples` x `samples` cells a pixel where
// the tree's height spans `coverage` of the 600-pixel window.
struct GreenView {
    bool usable = false;
    Vec3 low, high;
    // Where the view is centred, on a pixel corner as in a window of even size: the trunk's axis at half the
    // tree's height. Twigs thinner than a pixel cover pixel centres by where they fall against the corners.
    Vec3 centre;
    double pixel = 0.0;
};
constexpr double most_leaf_growth = 3.0;  // the largest tried: nine times a leaf's area

GreenView green_view(const Mesh& full, double coverage, double grow, int samples) {
    Vec3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Vec3 high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const auto widen = [&](const Vertex& v) {
        low = {std::min<double>(low.x, v.position[0]), std::min<double>(low.y, v.position[1]), std::min<double>(low.z, v.position[2])};
        high = {std::max<double>(high.x, v.position[0]), std::max<double>(high.y, v.position[1]), std::max<double>(high.z, v.position[2])};
    };
    for (const Part& part : full.tubes)
        for (const Vertex& v : part.vertices) widen(v);
    for (const Vertex& v : full.leaves) widen(v);
    GreenView view;
    if (!(coverage > 0.0) || !(high.y > low.y) || !std::isfinite(high.y - low.y)) return view;
    view.usable = true;
    view.pixel = (high.y - low.y) / (coverage * glb_window_pixels * samples);
    const Vec3 room{(high.x - low.x) * grow, (high.y - low.y) * grow, (high.z - low.z) * grow};
    view.centre = Vec3{0.0, 0.5 * (low.y + high.y), 0.0};
    view.low = low - room;
    view.high = high + room;
    return view;
}

// Halving between 1 and `most`, a fixed number of steps, so that the same tree always gets the same mesh:
// the least factor at which `pixels(factor)` reaches `wanted` (1 when it already does, `most` at most).
template <typename Pixels>
double least_factor(std::size_t wanted, double most, Pixels pixels) {
    double small = 1.0;
    double large = most;
    if (pixels(1.0) < wanted) {
        for (int step = 0; step < 10; ++step) {
            const double middle = 0.5 * (small + large);
            (pixels(middle) < wanted ? small : large) = middle;
        }
    } else {
        large = small;
    }
    return 0.5 * (small + large);
}

}  // namespace

double match_green(const Mesh& full, Mesh& level, double coverage) {
    if (level.leaves.empty()) return 1.0;
    const GreenView view = green_view(full, coverage, most_leaf_growth - 1.0, 1);
    if (!view.usable) return 1.0;
    const std::size_t wanted = green_pixels(green_bark(full, view.low, view.high, view.centre, view.pixel), full, 1.0);
    const std::vector<GreenGrid> bark = green_bark(level, view.low, view.high, view.centre, view.pixel);
    const double growth = least_factor(wanted, most_leaf_growth,
                                       [&](double g) { return green_pixels(bark, level, g); });
    for (std::size_t l = 0; l + 2 < level.leaves.size(); l += 3) {
        float b[3], c[3];
        grown(&level.leaves[l], growth, b, c);
        std::memcpy(level.leaves[l + 1].position, b, sizeof b);
        std::memcpy(level.leaves[l + 2].position, c, sizeof c);
    }
    return growth;
}

double match_green_twigs(Builder& builder, const Mesh& full, Shape& level, double coverage) {
    level.green_widening = 1.0;
    // Twigs thinner than a pixel cover pixel centres by chance, by where they fall; counted in a finer grid,
    // their green is their area, which grows steadily with their width (and which the many thin twigs of the
    // full level cover on average).
    constexpr int samples = 4;
    constexpr double room = 0.1;  // of the tree's size, for the widest twigs
    const GreenView view = green_view(full, coverage, room, samples);
    if (!view.usable) return 1.0;
    const std::size_t wanted = green_pixels(green_bark(full, view.low, view.high, view.centre, view.pixel), full, 1.0);
    Shape widened = level;
    const auto pixels = [&](double widening) {
        widened.green_widening = widening;
        const Mesh mesh = builder.build(widened, true);
        return green_pixels(green_bark(mesh, view.low, view.high, view.centre, view.pixel), mesh, 1.0);
    };
    if (pixels(most_twig_widening) == 0) return 1.0;  // nothing green kept: widening would change nothing
    level.green_widening = least_factor(wanted, most_twig_widening, pixels);
    return level.green_widening;
}

}  // namespace tree_mesh

double tube_radius(double scale, std::int32_t depth, double units_per_pixel) {
    const double width = std::max(static_cast<double>(tree_look::line_width(scale, depth)), glb_thinnest_line_pixels);
    return 0.5 * width * units_per_pixel;
}

// F's fit at the start angles, before the wheel's limits (which hold back only trees far deeper than they are
// tall or wide): along each axis of the window, with the frustum's slope s less the margin, a point turned to
// (x across, z towards the eye) fits at distance d and pan p when -s (d - z) <= x + p <= s (d - z); over all
// points the least such d is (max(s z - x) + max(s z + x)) / 2s.
double fitted_units_per_pixel(const DrawnTree& tree) {
    const double start_height_units = glb_view_height_per_distance * tree_look::start_view_distance;
    if (tree.store == nullptr || tree.store->point_x.empty() || !tree_look::store_is_drawable(*tree.store, tree.iterations))
        return start_height_units / glb_window_pixels;
    const TreeGeometry& g = *tree.store;
    const double slope = (1.0 - tree_look::fit_margin) * tree_look::frame_half_extent / tree_look::frame_near_plane;
    const double turn = static_cast<double>(tree_look::start_angle_x_degrees) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    double low[2] = {-HUGE_VAL, -HUGE_VAL};  // max(s z - x) across and up
    double high[2] = {-HUGE_VAL, -HUGE_VAL};
    const auto add = [&](float px, float py, float pz) {
        const double x = px;
        const double up = static_cast<double>(py) * c - static_cast<double>(pz) * s;
        const double toward = static_cast<double>(py) * s + static_cast<double>(pz) * c;
        const double across_axis[2] = {x, up};
        for (int a = 0; a < 2; ++a) {
            low[a] = std::max(low[a], slope * toward - across_axis[a]);
            high[a] = std::max(high[a], slope * toward + across_axis[a]);
        }
    };
    const bool have_triples = !g.leaf_a.empty();
    for (std::size_t i = 0; i < g.point_x.size(); ++i) {
        add(g.point_x[i], g.point_y[i], g.point_z[i]);
        if (i % 2 == 0 && have_triples && tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown)) {
            const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, tree.scale);
            add(corners.tip_abc.x, corners.tip_abc.y, corners.tip_abc.z);
            add(corners.tip_cab.x, corners.tip_cab.y, corners.tip_cab.z);
        }
    }
    const double distance = std::max((low[0] + high[0]) / (2.0 * slope), (low[1] + high[1]) / (2.0 * slope));
    if (!(distance > 0.0) || !std::isfinite(distance)) return start_height_units / glb_window_pixels;
    return glb_view_height_per_distance * distance / glb_window_pixels;
}
