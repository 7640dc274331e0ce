// orvandel-grow's command line, read with CLI11: the recipe and every --set applied to it as the recipe reader
// would, the variants, the output folder, formats and size, the workers. Reads the recipe file; prints and
// writes nothing.
#include "grow/grow.h"

#include <CLI/CLI.hpp>
#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* program_name = "orvandel-grow";
constexpr long long most_jobs = 256;  // worker processes

constexpr const char* description =
    "Grows trees from an Orvandel recipe without a window and writes each as a PNG picture (the drawing "
    "window's frame, drawn off-screen), an OBJ model and its recipe (NAME.tree), which reopens the very tree in "
    "Orvandel, and if asked for, a GLB mesh. Without RECIPE it starts from the default values.";

constexpr const char* examples =
    "Examples:\n"
    "  orvandel-grow oak.tree                          oak.png and oak.obj in this folder\n"
    "  orvandel-grow --set iterations=7 --set show_leaves=1 --set 'seed=\"FX\"' --size 1200x900\n"
    "  orvandel-grow oak.tree --variants 100 --out forest        forest/oak-0000.* .. oak-0099.*\n"
    "  orvandel-grow oak.tree --variants 50 --out forest         one machine: variants 0..49\n"
    "  orvandel-grow oak.tree --variants 50 --first 50 --out forest   another: 50..99, the same files\n"
    "Variant k grows from the random start splitmix64(recipe start * 2^32 + k), so any variant can be made\n"
    "alone, on any machine, in any order. Exit status: 0 all written; 1 a file could not be written (named);\n"
    "2 a usage or recipe error, nothing written; 3 all written but trees over the memory budget, skipped, or\n"
    "meshes over their budget, left out.";

// "WxH" with both sides 1..largest_picture_side; false otherwise.
bool read_size(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    const auto side = [](const std::string& digits, int& out) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::stoi(digits);
        if (value < 1 || value > largest_picture_side) return false;
        out = value;
        return true;
    };
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

// A name for files inside the output folder: no folder part, nothing hidden or special.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.front() != '.' &&
           name.find('\0') == std::string::npos;
}

ArgumentsRead error(std::string text) {
    ArgumentsRead read;
    read.verdict = ArgumentsVerdict::error;
    read.text = std::move(text);
    return read;
}

}  // namespace

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return 1;
}

ArgumentsRead read_arguments(int argc, const char* const* argv) {
    CLI::App app{description, program_name};
    app.footer(examples);
    app.get_formatter()->column_width(30);

    std::string recipe_path;
    long long variants = 0;
    long long first = 0;
    std::string out_dir = ".";
    std::string name;
    std::vector<std::string> formats;
    std::string size = std::to_string(default_picture_size) + "x" + std::to_string(default_picture_size);
    long long jobs = available_cores();
    std::vector<std::string> settings;
    bool quiet = false;

    app.add_option("RECIPE", recipe_path, "recipe file to grow (default: the default values)");
    CLI::Option* variants_option =
        app.add_option("-n,--variants", variants, "write N variants of the recipe's tree instead of the tree itself")
            ->check(CLI::Range(1LL, static_cast<long long>(variant_index_limit)));
    app.add_option("--first", first, "number of the first variant written (default 0), to split a batch")
        ->check(CLI::Range(0LL, static_cast<long long>(variant_index_limit) - 1))
        ->needs(variants_option);
    app.add_option("-o,--out", out_dir, "folder to write into, made if missing (default: this folder)");
    app.add_option("--name", name, "start of the file names (default: the recipe's file name, or tree)");
    app.add_option("-f,--formats", formats, "png, obj, tree, glb, separated by commas (default: png,obj,tree); "
                                            "the recipe is always written")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(CLI::IsMember({"png", "obj", "tree", "glb"}));
    app.add_option("-s,--size", size, "picture size WxH in pixels (default 600x600, as the window starts)");
    app.add_option("-j,--jobs", jobs, "worker processes (default: the number of cores)")
        ->check(CLI::Range(1LL, most_jobs));
    app.add_option("--set", settings, "change one value by its recipe key, as KEY=VALUE; may be repeated")
        ->allow_extra_args(false);
    app.add_flag("-q,--quiet", quiet, "no progress bar (there is none anyway when output is not a terminal)");
    GlbOptions glb;
    std::string glb_encoding = glb_encoding_name(glb.encoding);
    std::string glb_thickness = glb_thickness_name(glb.thickness);
    app.add_option("--glb-sides", glb.most_sides, "GLB: the most sides of a tube, for the thickest (default 6)")
        ->check(CLI::Range(min_tube_sides, max_tube_sides));
    app.add_option("--glb-encoding", glb_encoding, "GLB: plain, quantized or meshopt (default plain)")
        ->check(CLI::IsMember({"plain", "quantized", "meshopt"}));
    app.add_flag("--glb-levels", glb.levels, "GLB: two coarser levels of detail (MSFT_lod)");
    app.add_option("--glb-thickness", glb_thickness, "GLB: branch radii as drawn, or by the pipe model (default drawn)")
        ->check(CLI::IsMember({"drawn", "pipe"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        ArgumentsRead read;
        read.verdict = ArgumentsVerdict::help;
        read.text = app.help();
        return read;
    } catch (const CLI::ParseError& e) {
        return error(std::string(e.what()) + "\nRun with --help for more information.");
    }

    GrowOptions options;
    if (!read_size(size, options.width, options.height)) {
        return error("--size " + size + ": give the width and height in pixels as WxH, each 1 to " +
                     std::to_string(largest_picture_side));
    }
    if (variants_option->count() > 0) {
        options.variants = true;
        options.first = static_cast<std::uint64_t>(first);
        options.count = static_cast<std::uint64_t>(variants);
        if (options.first + options.count > variant_index_limit) {
            return error("--first " + std::to_string(first) + " --variants " + std::to_string(variants) +
                         ": variant numbers run from 0 to " + std::to_string(variant_index_limit - 1));
        }
    }
    if (!formats.empty()) {
        options.png = options.obj = false;
        for (const std::string& format : formats) {
            if (format == "png") options.png = true;
            if (format == "obj") options.obj = true;
            if (format == "glb") options.glb = true;
        }
    }
    options.glb_options = glb;
    glb_encoding_from_name(glb_encoding, &options.glb_options.encoding);
    glb_thickness_from_name(glb_thickness, &options.glb_options.thickness);
    options.out_dir = out_dir.empty() ? "." : out_dir;
    options.jobs = static_cast<int>(jobs);
    options.quiet = quiet;

    ArgumentsRead read;
    if (!recipe_path.empty()) {
        const RecipeRead recipe = read_recipe_file(recipe_path);
        if (!recipe.ok) return error(recipe_path + ": " + recipe.message);
        options.recipe = recipe.recipe;
        options.recipe_path = recipe_path;
        if (!recipe.message.empty()) read.text = recipe_path + ": " + recipe.message;
        options.name = std::filesystem::path(recipe_path).stem().string();
    }
    if (!name.empty()) options.name = name;
    if (!plain_file_name(options.name)) {
        return error("--name " + options.name + ": give a file name without a folder, not starting with a dot");
    }

    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) return error("--set " + setting + ": give it as KEY=VALUE");
        const std::string problem =
            set_recipe_value(options.recipe, setting.substr(0, equals), setting.substr(equals + 1));
        if (!problem.empty()) return error("--set " + setting + ": " + problem);
    }

    // The tree's recipe would land on the recipe read: fine when it is that recipe's tree, which the file
    // already describes (it is then left alone); otherwise the user's file would be lost.
    const bool changed = !settings.empty() || !options.recipe.grown;
    std::error_code same_error;
    if (changed && !options.variants && !options.recipe_path.empty() &&
        std::filesystem::equivalent(std::filesystem::path(options.out_dir) / (options.name + ".tree"),
                                    options.recipe_path, same_error)) {
        return error(options.recipe_path + ": the changed tree's recipe would replace it; give --out or --name");
    }

    read.verdict = ArgumentsVerdict::run;
    read.options = std::move(options);
    return read;
}
