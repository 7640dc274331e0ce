// Writes the GLB and the OBJ of a few trees grown headless into a folder, for the checks that outside
// programs make of them (the glTF validator, assimp): NAME.glb, NAME.obj and NAME.counts ("segments leaves
// tube-triangles largest-radius"). Usage: glb_samples FOLDER [NAME ...]   (every sample when no name is given)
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

bool write_sample(const std::string& folder, const std::string& name, const DrawnTree& tree) {
    const std::string base = folder + "/" + name;
    std::ofstream glb(base + ".glb", std::ios::binary | std::ios::trunc);
    const GlbWritten written = write_glb(tree, sample_recipe, [&glb](const char* data, std::size_t size) {
        glb.write(data, static_cast<std::streamsize>(size));
        return static_cast<bool>(glb);
    });
    glb.close();
    std::ofstream obj(base + ".obj", std::ios::trunc);
    obj << obj_model(tree).text;
    obj.close();
    double radius = 0.0;
    for (const std::int32_t depth : tree.store->point_depth) {
        radius = std::max(radius, tube_radius(tree.scale, depth));
    }
    std::ofstream counts(base + ".counts", std::ios::trunc);
    counts << written.counts.segments << ' ' << written.counts.leaves << ' ' << tube_triangles(default_tube_sides)
           << ' ' << radius << '\n';
    counts.close();
    if (!written.ok || !glb || !obj || !counts) {
        std::fprintf(stderr, "%s: not written: %s\n", name.c_str(), written.message.c_str());
        return false;
    }
    std::printf("%s: %zu segments, %zu leaves, %zu triangles, %llu bytes\n", name.c_str(), written.counts.segments,
                written.counts.leaves, written.triangles, static_cast<unsigned long long>(written.bytes));
    return true;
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
