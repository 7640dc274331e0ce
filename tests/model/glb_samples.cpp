// Writes the GLB and the OBJ of a few trees grown headless into a folder, for the checks that outside
// programs make of them (the glTF validator, assimp, three.js): NAME.glb (plain), NAME.obj and NAME.counts
// ("triangles leaves largest-radius", the full level's triangles as the writer reports them); for the trees
// with leaves also the other kinds, NAME.KIND.glb and NAME.KIND.counts: quantized, meshopt, levels (MSFT_lod)
// and all (pipe radii, levels, meshopt, 8 sides at most).
// Usage: glb_samples FOLDER [NAME ...]   (every sample when no name is given)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "model/glb.h"
#include "model/look.h"
#include "model/model.h"

namespace {

// A stand-in for the recipe text: quotes, a backslash, a line break and characters beyond ASCII, which the
// JSON must carry as they are.
constexpr const char* sample_recipe = "orvandel-recipe 1\nseed = \"X\\\" \xC3\xA9\xE6\xA8\xB9\n";

DrawnTree drawn(bool leaves) { return drawn_from_records(leaves); }

bool write_kind(const std::string& base, const DrawnTree& tree, const GlbOptions& options) {
    std::ofstream glb(base + ".glb", std::ios::binary | std::ios::trunc);
    const GlbWritten written = write_glb(
        tree, sample_recipe,
        [&glb](const char* data, std::size_t size) {
            glb.write(data, static_cast<std::streamsize>(size));
            return static_cast<bool>(glb);
        },
        options);
    glb.close();
    double radius = 0.0;
    for (const std::int32_t depth : tree.store->point_depth) {
        radius = std::max(radius, tube_radius(tree.scale, depth, fitted_units_per_pixel(tree)));
    }
    std::ofstream counts(base + ".counts", std::ios::trunc);
    counts << written.triangles << ' ' << written.counts.leaves << ' ' << radius << '\n';
    counts.close();
    if (!written.ok || !glb || !counts) {
        std::fprintf(stderr, "%s: not written: %s\n", base.c_str(), written.message.c_str());
        return false;
    }
    std::printf("%s.glb: %zu segments, %zu leaves, %llu bytes; levels (vertices/triangles)", base.c_str(),
                written.counts.segments, written.counts.leaves, static_cast<unsigned long long>(written.bytes));
    for (const GlbLevel& level : written.levels) std::printf(" %zu/%zu", level.vertices, level.triangles);
    std::printf("\n");
    return true;
}

bool write_sample(const std::string& folder, const std::string& name, const DrawnTree& tree) {
    const std::string base = folder + "/" + name;
    std::ofstream obj(base + ".obj", std::ios::trunc);
    obj << obj_model(tree).text;
    obj.close();
    bool ok = static_cast<bool>(obj) && write_kind(base, tree, GlbOptions{});
    if (!tree.leaves_shown) return ok;
    GlbOptions quantized;
    quantized.encoding = GlbEncoding::quantized;
    GlbOptions meshopt;
    meshopt.encoding = GlbEncoding::meshopt;
    GlbOptions levels;
    levels.levels = true;
    GlbOptions all;
    all.most_sides = 8;
    all.encoding = GlbEncoding::meshopt;
    all.levels = true;
    all.thickness = GlbThickness::pipe;
    ok = write_kind(base + ".quantized", tree, quantized) && ok;
    ok = write_kind(base + ".meshopt", tree, meshopt) && ok;
    ok = write_kind(base + ".levels", tree, levels) && ok;
    return write_kind(base + ".all", tree, all) && ok;
}

void grow(const std::function<void(TreeParameters&)>& change) {
    tree_parameters = default_tree_parameters();
    change(tree_parameters);
    const GenerationOutcome outcome = generate_tree(tree_parameters.seed);
    if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: glb_samples FOLDER [NAME ...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::string> wanted(argv + 2, argv + argc);
    const auto want = [&wanted](const char* name) {
        return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    };
    bool ok = true;

    // The program's first Generate with the default values, as the end-to-end pictures show it.
    grow([](TreeParameters&) {});
    if (want("default-leaves")) ok = write_sample(folder, "default-leaves", drawn(true)) && ok;
    if (want("default")) ok = write_sample(folder, "default", drawn(false)) && ok;

    clear_geometry();
    if (want("empty")) ok = write_sample(folder, "empty", drawn(true)) && ok;

    grow([](TreeParameters& p) {
        p.seed = "F";
        p.rule1_successor = "F";
        p.iterations = 1;
    });
    if (want("single-segment")) ok = write_sample(folder, "single-segment", drawn(false)) && ok;

    // Six levels of branches in a one-step tree: the deeper ones pass the end colour, red below 0 and green
    // above 1.
    grow([](TreeParameters& p) {
        p.seed = "F[+F[-F[+F[-F[+F]]]]]";
        p.rule1_successor = "F";
        p.iterations = 1;
    });
    if (want("past-end-colour")) ok = write_sample(folder, "past-end-colour", drawn(true)) && ok;

    return ok ? 0 : 1;
}
