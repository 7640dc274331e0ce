// orvandel-grow: trees grown from a recipe without a window, one or a batch of variants, written as PNG
// (drawn off-screen by the drawing window's own frame code through OSMesa), OBJ, GLB and the recipe beside them,
// by worker processes. Needs generation/, model/ and render/ (no GLUT), CLI11, OSMesa and stb.
// Left out on purpose:
// - no display, no GLUT: the picture comes from Mesa's off-screen context, drawn as the window draws it;
// - no state shared between trees: each grows from its recipe alone, so any variant can be made by itself;
// - no overwrite protection: a batch run again replaces its own files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/glb.h"
#include "model/recipe.h"
#include "model/safe_file.h"
#include "render/render.h"

// ---- Arguments ----------------------------------------------------------------------------------------------

constexpr int default_picture_size = 600;        // pixels, as the drawing window starts
constexpr int largest_picture_side = 8192;       // pixels
constexpr std::uint64_t variant_index_limit = std::uint64_t{1} << 32;  // variant numbers run below this

struct GrowOptions {
    Recipe recipe;                  // as read, with every --set applied
    std::string recipe_path;        // empty: the defaults
    std::string name = "tree";      // output file names start with it
    bool variants = false;          // false: the recipe's own tree
    std::uint64_t first = 0;        // the first variant number written
    std::uint64_t count = 1;        // trees written
    std::string out_dir = ".";
    bool png = true;
    bool obj = true;                // the recipe is always written beside them
    bool glb = false;               // the mesh: only when asked for, it is several times the OBJ
    GlbOptions glb_options;         // --glb-sides, --glb-encoding, --glb-levels, --glb-thickness
    int width = default_picture_size;   // pixels
    int height = default_picture_size;
    int jobs = 1;                   // worker processes
    bool quiet = false;             // no progress bar
};

enum class ArgumentsVerdict { run, help, error };

struct ArgumentsRead {
    ArgumentsVerdict verdict = ArgumentsVerdict::error;
    GrowOptions options;  // meaningful for run
    std::string text;     // help: the help text; error: what is wrong
};

// Reads the command line and the recipe it names, and applies every --set. Prints nothing; writes nothing.
ArgumentsRead read_arguments(int argc, const char* const* argv);

int available_cores();  // the cores this process may run on, at least 1

// ---- Variants -----------------------------------------------------------------------------------------------

// The random start of variant k of a recipe whose run starts at random state `recipe_state`: the splitmix64
// finaliser of (recipe_state * 2^32 + k + 0x9E3779B97F4A7C15), high 32 bits. Fixed for good: changing it
// changes every batch ever made.
std::uint32_t variant_random_state(std::uint32_t recipe_state, std::uint64_t k);

// The recipe of variant k: the recipe with that random start, grown.
Recipe variant_recipe(const Recipe& recipe, std::uint64_t k);

// The files' name without extension: NAME for the recipe's tree, NAME-0007 (at least four digits) for
// variant 7.
std::string output_stem(const GrowOptions& options, std::uint64_t k);

// ---- One tree -----------------------------------------------------------------------------------------------

struct FramePicture {
    int width = 0;   // pixels
    int height = 0;
    std::vector<unsigned char> rgb;  // rows from the top, three bytes a pixel
};

// Grows the recipe's tree into the program-wide generation records (this process holds one tree at a time)
// and sets the view to the recipe's. Empty when grown, else why not (the memory budget).
std::string grow_recipe_tree(const Recipe& recipe);

// A Mesa off-screen GL context drawing the drawing window's frame of the tree just grown. Made after fork,
// in the process that draws.
class OffscreenCanvas {
public:
    OffscreenCanvas();
    ~OffscreenCanvas();
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    const std::string& error() const { return error_; }  // empty when the context was made
    // The frame at that size, as the window would show it; an empty picture when drawing failed.
    FramePicture draw(int width, int height);

private:
    void* context_ = nullptr;  // OSMesaContext
    std::vector<unsigned char> buffer_;  // RGBA, rows from the bottom
    GlTreeStore store_;                  // the drawn tree as this context holds it
    std::string error_;
};

// The picture as PNG bytes, encoded as the drawing window's save encodes it. Empty on failure.
std::string png_bytes(const FramePicture& picture);

// Writes into `path` through a temporary file beside it, renamed when complete: no partial file is ever left
// at `path` or beside it. `write` streams the bytes into the sink, false when it gave up. Empty when written,
// else the reason.
std::string write_whole_file(const std::string& path, const std::function<bool(ByteSink&)>& write);
std::string write_whole_file(const std::string& path, const std::string& bytes);

// ---- The batch ----------------------------------------------------------------------------------------------

constexpr int exit_written = 0;
constexpr int exit_write_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_skipped = 3;  // everything else written; some trees passed the memory budget

// Grows and writes every tree the options ask for on options.jobs worker processes, with a progress bar on
// a terminal; reports failures and skipped trees on stderr. Returns the exit status.
int run_batch(const GrowOptions& options);
