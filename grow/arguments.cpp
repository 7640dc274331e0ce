// orvandel-grow's command line, read with CLI11: the recipe and every --set applied to it as the recipe reader
// would, the variants, the output folder, formats and size, the workers. Reads the recipe file; prints and
// writes nothing.
#include "grow/grow.h"

#include <CLI/CLI.hpp>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* program_name = "orvandel-grow";

constexpr const char* description =
    "Grows trees from an Orvandel recipe without a window and writes each as a PNG picture (the drawing "
    "window's frame, drawn off-screen), an OBJ model and its recipe (NAME.tree), which reopens the very tree in "
    "Orvandel, and if asked for, a GLB mesh. Without RECIPE it starts from the default values.";

constexpr const char* examples =
    "Examples:\n"
    "  orvandel-grow oak.tree                          oak.png and oak.obj in this folder\n"
    "  orvandel-grow --set iterations=7 --set show_leaves=1 --set 'seed=\"FX\"' --size 1200x900\n"
    "  orvandel-grow oak.tree --variants 100 --out forest        forest/oak-0000.* .. oak-0099.*\n"
    "  orvandel-grow oak.tree --variants 50 --first 0 --out forest    one machine: 0..49, manifest-0000-0049.jsonl\n"
    "  orvandel-grow oak.tree --variants 50 --first 50 --out forest   another: 50..99, manifest-0050-0099.jsonl\n"
    "Variant k grows from the random start splitmix64(recipe start * 2^32 + k), so any variant can be made\n"
    "alone, on any machine, in any order. A folder's manifest.jsonl is locked while a batch writes it: a second\n"
    "batch into it waits. Exit status: 0 all written; 1 a file could not be written (named); 2 a usage or\n"
    "recipe error, or another manifest of the folder lists a tree it would make, nothing written; 3 all written\n"
    "but trees over the memory budget, skipped, or meshes over their budget, left out.";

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

// A whole number written in decimal digits only: leading zeros are decimal (0050 is 50), never octal; no sign,
// no 0x, no exponent, no point. Empty when it is one from `least` to `most`, else what is wrong.
std::string read_whole(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most,
                       std::uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return option + " " + text + ": a whole decimal number is expected";
    }
    std::uint64_t value = 0;
    bool beyond = false;
    for (const char digit : text) {
        const auto d = static_cast<std::uint64_t>(digit - '0');
        if (value > (most - d) / 10) beyond = true;  // past `most`, and maybe past 64 bits
        if (beyond) break;
        value = value * 10 + d;
    }
    if (beyond || value < least || value > most) {
        return option + " " + text + ": give a whole number from " + std::to_string(least) + " to " +
               std::to_string(most);
    }
    out = value;
    return {};
}

constexpr const char* grow_version = "1.1";  // raised whenever the files a batch writes change
constexpr std::size_t preset_column = 20;    // characters: --list-presets' keys, then the names
// Bytes of a --name: its longest file, NAME-4294967295.tree.tmp4194304, stays within a file name's 255.
constexpr std::size_t longest_name = 200;

ArgumentsRead help(std::string text) {
    ArgumentsRead read;
    read.verdict = ArgumentsVerdict::help;
    read.text = std::move(text);
    return read;
}

// A preset's name as a command line and a file name take it: "Tall narrow tree" is tall-narrow-tree.
std::string preset_key(const std::string& name) {
    std::string key;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!key.empty() && key.back() != '-') {
            key += '-';
        }
    }
    while (!key.empty() && key.back() == '-') key.pop_back();
    return key;
}

const RecipePreset* find_preset(const std::string& asked) {
    for (const RecipePreset& preset : recipe_presets()) {
        if (preset_key(preset.name) == preset_key(asked)) return &preset;
    }
    return nullptr;
}

// Standard input whole, up to the recipe size limit; false past it or on a read error.
bool read_standard_input(std::string& text) {
    char buffer[4096];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        text.append(buffer, got);
        if (text.size() > recipe_file_limit_bytes) return false;
        if (got < sizeof buffer) return std::ferror(stdin) == 0;
    }
}

// What the reader's "the first line must be ..." leaves unsaid: an empty text, or one that holds nothing but a
// UTF-8 byte order mark (which the reader skips). Empty when neither.
std::string recipe_start_problem(const std::string& start) {
    static const std::string byte_order_mark = "\xEF\xBB\xBF";
    if (start.empty()) return "empty: a recipe starts with its first line, as the window saves it";
    if (start == byte_order_mark) return "empty but for a UTF-8 byte order mark: a recipe starts with its first line";
    return {};
}

// Every --set, applied as the recipe reader applies a file's lines: each value checked on its own (its error
// names it), then the recipe written out with the values put in place of its lines and read back whole, so
// that the reader's rules hold them: limits, and each minimum above its maximum held to it once, after all of
// them, whatever their order. The last of several --set of one key counts. Empty when applied, else the
// error; `held` gets what was held to limits, as the reader says it.
std::string apply_settings(Recipe& recipe, const std::vector<std::string>& settings, std::string& held) {
    std::vector<std::pair<std::string, std::string>> values;  // key, value as typed
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) return "--set " + setting + ": give it as KEY=VALUE";
        if (setting.find_first_of("\n\r") != std::string::npos) {
            return "--set " + setting + ": give it on one line (a line break in a text is written \\n)";
        }
        std::string key = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        Recipe scratch = recipe;
        const std::string problem = set_recipe_value(scratch, key, value);
        if (!problem.empty()) return "--set " + setting + ": " + problem;
        values.emplace_back(std::move(key), value);
    }
    if (values.empty()) return {};
    std::string text;
    std::vector<bool> placed(values.size(), false);
    const std::string written = write_recipe(recipe);
    for (std::size_t start = 0; start < written.size();) {
        const std::size_t end = written.find('\n', start);
        std::string line = written.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find(" = ");
        if (equals != std::string::npos && line.front() != '#') {
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto& [key, value] = values[i];
                if (line.compare(0, equals, key) != 0 || equals != key.size()) continue;
                line = key + " = " + value;
                placed[i] = true;
            }
        }
        text += line + "\n";
    }
    // A key the writer leaves out at its default (the optional ones) is added; the last of one key wins.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (placed[i]) continue;
        bool later = false;
        for (std::size_t j = i + 1; j < values.size(); ++j) later = later || values[j].first == values[i].first;
        if (!later) text += values[i].first + " = " + values[i].second + "\n";
    }
    const RecipeRead read = read_recipe(text);
    if (!read.ok) return "--set: " + read.message;
    recipe = read.recipe;
    held = read.message;
    return {};
}

// Whether `file`, a name in the output folder, is one the batch writes.
bool written_by_batch(const GrowOptions& options, const std::string& file) {
    if (file == manifest_file_name(options)) return true;
    for (const std::string& extension : output_extensions(options)) {
        if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(),
                                                             extension) != 0) {
            continue;
        }
        const std::string stem = file.substr(0, file.size() - extension.size());
        if (!options.variants) {
            if (stem == options.name) return true;
            continue;
        }
        const std::string prefix = options.name + "-";
        if (stem.compare(0, prefix.size(), prefix) != 0) continue;
        std::uint64_t k = 0;
        const std::string digits = stem.substr(prefix.size());
        if (!read_whole("", digits, options.first, options.first + options.count - 1, k).empty()) continue;
        if (output_stem(options, k) == stem) return true;
    }
    return false;
}

// The recipe file read, when a file this batch writes would replace it (the name itself, or a link to it):
// what to say, else empty. The recipe's own tree, unchanged, leaves its recipe as it is and may go there.
std::string replaced_input(const GrowOptions& options, bool changed) {
    if (!options.recipe_is_file) return {};
    std::error_code failed;
    std::filesystem::directory_iterator entries(options.out_dir, failed);
    if (failed) return {};  // no folder yet: nothing in it to replace
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string file = entry.path().filename().string();
        if (!written_by_batch(options, file) || !is_the_recipe_read(entry.path().string(), options)) continue;
        if (!changed && !options.variants && file == options.name + ".tree") continue;
        return options.recipe_source + ": the batch would replace it with " + entry.path().string() +
               "; give another --out or --name";
    }
    return {};
}

// The identity of the file the recipe came from, when it is a file: by its name, or standard input's.
void note_recipe_file(GrowOptions& options, int descriptor, const std::string& path) {
    struct stat status {};
    const int got = path.empty() ? fstat(descriptor, &status) : stat(path.c_str(), &status);
    if (got != 0 || !S_ISREG(status.st_mode)) return;
    options.recipe_is_file = true;
    options.recipe_device = static_cast<std::uint64_t>(status.st_dev);
    options.recipe_inode = static_cast<std::uint64_t>(status.st_ino);
}

// Options whose value was given empty: an empty value is not the default, it is a mistake (an unset
// variable in a script). Empty when there is none.
std::string empty_value(const CLI::App& app) {
    for (const CLI::Option* option : app.get_options()) {
        // Flags take no value; --name says what a name must be, empty or not.
        if (option->get_expected_min() == 0 || option->check_lname("name")) continue;
        for (const std::string& value : option->results()) {
            if (!value.empty()) continue;
            if (option->get_positional()) return "an empty recipe file name: give a file, or - for standard input";
            return "--" + option->get_lnames().front() + ": an empty value; leave the option out for its default";
        }
    }
    return {};
}

ArgumentsRead error(std::string text) {
    ArgumentsRead read;
    read.verdict = ArgumentsVerdict::error;
    read.text = std::move(text);
    return read;
}

}  // namespace

bool is_the_recipe_read(const std::string& file, const GrowOptions& options) {
    struct stat status {};
    return options.recipe_is_file && stat(file.c_str(), &status) == 0 &&
           static_cast<std::uint64_t>(status.st_dev) == options.recipe_device &&
           static_cast<std::uint64_t>(status.st_ino) == options.recipe_inode;
}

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
    std::string variants_text;
    std::string first_text;
    std::string out_dir = ".";
    std::string name;
    std::vector<std::string> formats;
    std::string size = std::to_string(default_picture_size) + "x" + std::to_string(default_picture_size);
    std::string jobs_text;
    std::vector<std::string> settings;
    bool quiet = false;
    std::string preset_name;
    std::string shard_text;

    app.add_option("RECIPE", recipe_path, "recipe file to grow, - for standard input (default: the default values)");
    app.add_option("--preset", preset_name, "grow a bundled recipe instead of a file (see --list-presets)");
    CLI::Option* variants_option =
        app.add_option("-n,--variants", variants_text,
                       "write N variants of the recipe's tree instead of the tree itself");
    app.add_option("--first", first_text, "number of the first variant written (default 0), to split a batch; the part's manifest "
                                 "is manifest-FIRST-LAST.jsonl")
        ->needs(variants_option);
    app.add_option("-o,--out", out_dir, "folder to write into, made if missing (default: this folder)");
    app.add_option("--name", name, "start of the file names (default: the recipe's file name, or tree)");
    app.add_option("-f,--formats", formats, "png, obj, tree, glb, separated by commas (default: png,obj,tree); "
                                            "the recipe is always written")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->check(CLI::IsMember({"png", "obj", "tree", "glb"}));
    app.add_option("-s,--size", size, "picture size WxH in pixels (default 600x600, as the window starts)");
    app.add_option("-j,--jobs", jobs_text, "worker processes (default: the number of cores)");
    app.add_option("--set", settings, "change one value by its recipe key, as KEY=VALUE; may be repeated")
        ->allow_extra_args(false);
    std::vector<std::string> extra_rules;
    app.add_option("--rule", extra_rules, "add one rule line after the recipe's extra rules, as 'L < P > R -> TEXT : W' "
                                          "(contexts and weight optional); may be repeated")
        ->allow_extra_args(false);
    app.add_flag("-q,--quiet", quiet, "no progress bar (none anyway when stderr is not a terminal) and no notes on earlier "
                                      "runs' files; problems are still said");
    app.add_option("--shard", shard_text, "write only the I-th of N equal parts of the variants, as I/N (1 <= I <= N)")
        ->needs(variants_option);
    std::string digest_name = file_digest_name(FileDigest::sha256);
    app.add_option("--digest", digest_name, "each file's digest in the manifest: sha256 (sha256sum -c checks it), "
                                            "xxh128 (xxhsum -H2 -c; faster) or none (default sha256)")
        ->check(CLI::IsMember({"sha256", "xxh128", "none"}));
    app.add_flag("--list-presets", "list the bundled recipes --preset takes, and stop");
    app.add_flag("--version", "say the program's version, and stop");
    GlbOptions glb;
    std::string glb_encoding = glb_encoding_name(glb.encoding);
    std::string glb_thickness = glb_thickness_name(glb.thickness);
    std::string glb_sides_text;
    app.add_option("--glb-sides", glb_sides_text,
                   "GLB: the most sides of a tube, for the thickest (default " + std::to_string(glb.most_sides) + ")");
    app.add_option("--glb-encoding", glb_encoding, "GLB: plain, quantized or meshopt (default " + glb_encoding + ")")
        ->check(CLI::IsMember(glb_encoding_names()));
    app.add_flag("--glb-levels", glb.levels, "GLB: two coarser levels of detail (MSFT_lod)");
    app.add_flag("--glb-level-files", glb.level_files,
                 "GLB: the levels of --glb-levels, and each coarser level alone as NAME_LOD1.glb and NAME_LOD2.glb "
                 "(for tools such as Blender that show every level of the levelled file)");
    app.add_option("--glb-thickness", glb_thickness,
                   "GLB: branch radii as drawn, or by the pipe model (default " + glb_thickness + ")")
        ->check(CLI::IsMember(glb_thickness_names()));

    // Help wins over every other word, right or wrong, as it is asked for to put them right.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        if (word == "-h" || word == "--help") return help(app.help());
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return help(app.help());
    } catch (const CLI::ParseError& e) {
        return error(std::string(e.what()) + "\nRun with --help for more information.");
    }
    if (const std::string empty = empty_value(app); !empty.empty()) return error(empty);

    if (app.get_option("--version")->count() > 0) return help(std::string(program_name) + " " + grow_version +
                                                               " (recipe format " +
                                                               std::to_string(recipe_format_version) + ")\n");
    if (app.get_option("--list-presets")->count() > 0) {
        std::string list;
        for (const RecipePreset& preset : recipe_presets()) {
            const std::string key = preset_key(preset.name);
            list += key + std::string(key.size() < preset_column ? preset_column - key.size() : 1, ' ') +
                    preset.name + "\n";
        }
        return help(list);
    }

    GrowOptions options;
    if (!read_size(size, options.width, options.height)) {
        return error("--size " + size + ": give the width and height in pixels as WxH, each 1 to " +
                     std::to_string(largest_picture_side));
    }
    if (variants_option->count() > 0) {
        options.variants = true;
        std::string problem = read_whole("--variants", variants_text, 1, variant_index_limit, options.count);
        if (problem.empty() && !first_text.empty()) {
            problem = read_whole("--first", first_text, 0, variant_index_limit - 1, options.first);
        }
        if (!problem.empty()) return error(problem);
        if (options.first + options.count > variant_index_limit) {
            return error("--first " + std::to_string(options.first) + " --variants " + std::to_string(options.count) +
                         ": variant numbers run from 0 to " + std::to_string(variant_index_limit - 1));
        }
        options.first_given = app.get_option("--first")->count() > 0;
        options.widest = options.first + options.count - 1;  // of the whole batch, whatever part of it is made
    }
    if (app.get_option("--shard")->count() > 0) {
        const std::size_t slash = shard_text.find('/');
        std::uint64_t index = 0, parts = 0;
        std::string problem = "--shard " + shard_text + ": give it as I/N, the I-th of N parts (1 <= I <= N)";
        if (slash != std::string::npos &&
            read_whole("", shard_text.substr(slash + 1), 1, options.count, parts).empty() &&
            read_whole("", shard_text.substr(0, slash), 1, parts, index).empty()) {
            problem.clear();
        } else if (slash != std::string::npos &&
                   read_whole("", shard_text.substr(slash + 1), 1, variant_index_limit, parts).empty() &&
                   parts > options.count) {
            problem = "--shard " + shard_text + ": more parts than the " + std::to_string(options.count) +
                      " variants";
        }
        if (!problem.empty()) return error(problem);
        // Part I of N: variants floor((I-1)C/N) .. floor(IC/N)-1 of the C, so the parts differ by one at most.
        const std::uint64_t start = options.count * (index - 1) / parts;
        const std::uint64_t end = options.count * index / parts;
        options.shard_index = index;
        options.shard_count = parts;
        options.first += start;
        options.count = end - start;
    }
    std::uint64_t jobs = static_cast<std::uint64_t>(available_cores());
    if (app.get_option("--jobs")->count() > 0) {
        const std::string problem = read_whole("--jobs", jobs_text, 1, most_jobs, jobs);
        if (!problem.empty()) return error(problem);
    }
    if (!formats.empty()) {
        options.png = options.obj = false;
        for (const std::string& format : formats) {
            if (format == "png") options.png = true;
            if (format == "obj") options.obj = true;
            if (format == "glb") options.glb = true;
        }
    }
    if (app.get_option("--glb-sides")->count() > 0) {
        std::uint64_t sides = 0;
        const std::string problem = read_whole("--glb-sides", glb_sides_text, static_cast<std::uint64_t>(min_tube_sides),
                                               static_cast<std::uint64_t>(max_tube_sides), sides);
        if (!problem.empty()) return error(problem);
        glb.most_sides = static_cast<int>(sides);
    }
    if (glb.level_files) glb.levels = true;  // the files are the levels' own
    options.glb_options = glb;
    glb_encoding_from_name(glb_encoding, &options.glb_options.encoding);
    glb_thickness_from_name(glb_thickness, &options.glb_options.thickness);
    options.out_dir = out_dir;
    options.jobs = static_cast<int>(jobs);
    options.quiet = quiet;
    for (const FileDigest digest : {FileDigest::sha256, FileDigest::xxh128, FileDigest::none})
        if (digest_name == file_digest_name(digest)) options.digest = digest;

    ArgumentsRead read;
    std::vector<std::string> notes;
    const bool preset_given = app.get_option("--preset")->count() > 0;
    if (preset_given && !recipe_path.empty()) {
        return error("--preset " + preset_name + " " + recipe_path + ": give a recipe or a preset, not both");
    }
    std::string name_from_source;  // the recipe file's or preset's name
    if (preset_given) {
        const RecipePreset* preset = find_preset(preset_name);
        if (preset == nullptr) return error("--preset " + preset_name + ": no such preset; --list-presets lists them");
        const RecipeRead recipe = read_recipe(preset->text);
        if (!recipe.ok) return error("--preset " + preset_name + ": " + recipe.message);
        options.recipe = recipe.recipe;
        name_from_source = preset_key(preset->name);
    } else if (recipe_path == "-") {
        std::string text;
        if (!read_standard_input(text)) {
            return error("standard input: larger than " + std::to_string(recipe_file_limit_bytes / (1024 * 1024)) +
                         " MiB, or unreadable; a recipe is a few hundred bytes");
        }
        const RecipeRead recipe = read_recipe(text);
        if (!recipe.ok) {
            const std::string start = recipe_start_problem(text);
            return error("standard input: " + (start.empty() ? recipe.message : start));
        }
        options.recipe = recipe.recipe;
        options.recipe_source = "standard input";
        note_recipe_file(options, STDIN_FILENO, "");
        if (!recipe.message.empty()) notes.push_back("standard input: " + recipe.message);
        if (!recipe.refused_rules.empty()) notes.push_back("standard input: " + recipe.refused_rules);
    } else if (!recipe_path.empty()) {
        const RecipeRead recipe = read_recipe_file(recipe_path);
        if (!recipe.ok) {
            constexpr std::size_t enough = 4;  // bytes: more than a byte order mark
            std::string start(enough, '\0');
            std::ifstream file(recipe_path, std::ios::binary);
            start.resize(file.read(&start[0], enough) ? enough : static_cast<std::size_t>(file.gcount()));
            std::error_code kind;
            const bool plain = file.is_open() && std::filesystem::is_regular_file(recipe_path, kind);
            const std::string problem = plain ? recipe_start_problem(start) : std::string();
            return error(recipe_path + ": " + (problem.empty() ? recipe.message : problem));
        }
        options.recipe = recipe.recipe;
        options.recipe_path = recipe_path;
        options.recipe_source = recipe_path;
        note_recipe_file(options, -1, recipe_path);
        if (!recipe.message.empty()) notes.push_back(recipe_path + ": " + recipe.message);
        if (!recipe.refused_rules.empty()) notes.push_back(recipe_path + ": " + recipe.refused_rules);
        // A hidden recipe's trees are not hidden: .oak.tree gives oak.png.
        name_from_source = std::filesystem::path(recipe_path).stem().string();
        name_from_source.erase(0, name_from_source.find_first_not_of('.'));
        if (!plain_file_name(name_from_source) || name_from_source.size() > longest_name) {
            name_from_source.clear();  // the default name, unless --name gives one
        }
    }
    options.recipe_as_read = options.recipe;
    if (!name_from_source.empty()) options.name = name_from_source;
    if (app.get_option("--name")->count() > 0) {
        if (!plain_file_name(name) || name.size() > longest_name) {
            return error("--name " + name + ": give a file name of 1 to " + std::to_string(longest_name) +
                         " bytes, without a folder, not starting with a dot");
        }
        options.name = name;
    }

    std::string held;
    const std::string problem = apply_settings(options.recipe, settings, held);
    if (!problem.empty()) return error(problem);
    if (!held.empty()) notes.push_back("--set: " + held);
    // Each --rule is one line of the extra rules, added after the recipe's own in the order given.
    std::string& more_rules = options.recipe.values.*parameter(ParameterId::more_rules).text;
    for (const std::string& rule : extra_rules) {
        const ExtraRules parsed = parse_extra_rules(rule);
        if (rule.find_first_of("\n\r") != std::string::npos || parsed.rules.size() != 1) {
            const std::string why = parsed.problems.empty() ? "give one rule, on one line" : parsed.problems[0].reason;
            return error("--rule " + rule + ": " + why);
        }
        if (!more_rules.empty() && more_rules.back() != '\n') more_rules += '\n';
        more_rules += rule;
        if (more_rules.size() > text_value_limit_bytes) {
            return error("--rule " + rule + ": the rules pass " + std::to_string(text_value_limit_bytes) +
                         " bytes, the most a text holds");
        }
    }
    if (!options.variants && !options.recipe.grown) {
        notes.push_back(options.name + ": the recipe holds no grown tree (grown = 0): its picture and model show "
                        "an empty drawing, as the window opens it; --variants grows trees from its values");
    }
    for (const std::string& note : notes) read.text += (read.text.empty() ? "" : "\n") + note;

    const std::string replaced = replaced_input(options, !settings.empty() || !extra_rules.empty());
    if (!replaced.empty()) return error(replaced);

    read.verdict = ArgumentsVerdict::run;
    read.options = std::move(options);
    return read;
}
