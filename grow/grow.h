// orvandel-grow: trees grown from a recipe without a window, one or a batch of variants, written as PNG
// (drawn off-screen by the drawing window's own frame code through OSMesa), OBJ, GLB and the recipe beside them,
// by worker processes. Needs generation/, model/ and render/ (no GLUT), CLI11, OSMesa, libcrypto and libxxhash.
// Left out on purpose:
// - no display, no GLUT: the picture comes from Mesa's off-screen context, drawn as the window draws it;
// - no state shared between trees: each grows from its recipe alone, so any variant can be made by itself;
// - a batch run again replaces its own files (and its own manifest's), and never a file it read;
// - one batch writes one manifest at a time: a second batch for the same manifest is refused while it runs.
#pragma once

#include <array>
#include <csignal>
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
constexpr std::size_t most_jobs = 256;            // worker processes
constexpr std::uint64_t variant_index_limit = std::uint64_t{1} << 32;  // variant numbers run below this

// The digest the manifest gives every file: SHA-256 (what sha256sum checks), XXH3-128 (what xxhsum -H2
// checks; a small share of SHA-256's time) or none.
enum class FileDigest { sha256, xxh128, none };
const char* file_digest_name(FileDigest digest);  // "sha256", "xxh128", "none": the option's words and the key
std::size_t file_digest_bytes(FileDigest digest);   // 32, 16, 0

struct GrowOptions {
    Recipe recipe;                  // as read, with every --set applied
    Recipe recipe_as_read;          // before the --set: the recipe the manifest tells changes from
    std::string recipe_path;        // a file read; empty: the defaults, a preset or standard input
    std::string recipe_source;      // how messages name the recipe read: its path, or "standard input"
    bool recipe_is_file = false;    // the recipe came from a file (by name or on standard input) of this identity
    std::uint64_t recipe_device = 0;
    std::uint64_t recipe_inode = 0;
    std::string name = "tree";      // output file names start with it
    bool variants = false;          // false: the recipe's own tree
    std::uint64_t first = 0;        // the first variant number written
    std::uint64_t count = 1;        // trees written
    bool first_given = false;       // --first: a part of a batch, with a manifest of its own
    std::uint64_t widest = 0;       // the largest variant number of the whole batch (before --shard): names'
                                    // numbers are padded to its digits
    std::uint64_t shard_index = 0;  // --shard I/N: I, 1..N; 0 without it (first and count are the part's)
    std::uint64_t shard_count = 0;  // N
    std::string out_dir = ".";
    bool png = true;
    bool obj = true;                // the recipe is always written beside them
    bool glb = false;               // the mesh: only when asked for, it is several times the OBJ
    GlbOptions glb_options;         // --glb-sides, --glb-encoding, --glb-levels, --glb-level-files, --glb-thickness
    int width = default_picture_size;   // pixels
    int height = default_picture_size;
    int jobs = 1;                   // worker processes
    bool quiet = false;             // no progress bar
    FileDigest digest = FileDigest::sha256;  // of every file, in the manifest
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

// The files' name without extension: NAME for the recipe's tree, NAME-0007 for variant 7: at least four
// digits, and as many as the batch's largest number has (NAME-00007 in a batch that reaches 10000).
std::string output_stem(const GrowOptions& options, std::uint64_t k);
std::string variant_digits(const GrowOptions& options, std::uint64_t k);  // "0007": the number in the name

// The endings of the files each tree gets, with their dots: ".png", ".obj", ".glb" as asked, ".tree" always.
std::vector<std::string> output_extensions(const GrowOptions& options);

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

// A file written whole: its size and digest, the first file_digest_bytes of `digest` (XXH3-128 in its
// canonical, big-endian form, as xxhsum shows it).
struct WrittenFile {
    std::uint64_t bytes = 0;
    std::array<unsigned char, 32> digest{};
};

constexpr std::size_t most_files_a_tree = 8;

// Writes the file for `path` whole into its temporary name beside it (temporary_name with this process's id)
// and keeps it there, among the temporaries in hand, until drop_temporaries or hand_over_temporaries; a file
// that failed leaves nothing. `write` streams the bytes into the sink, false when it gave up. Empty when
// written, else the reason; `written`, if given, gets the size and the `digest` of the bytes.
std::string write_temporary_file(const std::string& path, const std::function<bool(ByteSink&)>& write,
                                 WrittenFile* written = nullptr, FileDigest digest = FileDigest::sha256);
void drop_temporaries();       // removes every temporary in hand: the tree is abandoned
void hand_over_temporaries();  // forgets them: the parent places them (or removes them) from now on

// The temporary name of `path` written by the process `process`: "PATH.tmpPID".
std::string temporary_name(const std::string& path, long process);

// Ctrl+C, SIGTERM and SIGHUP end the calling process at once with exit_interrupted_base + the signal, after
// removing the temporaries in hand, and when its parent is gone every other temporary file of this process in
// `folder` (those handed over and not placed): for worker processes, whose tree in hand is then abandoned.
constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int exit_interrupted_base = 128;  // as a shell reports a process ended by a signal
void abandon_files_on_interrupt(const std::string& folder);

// Whether `file` is the file the recipe was read from (by its identity: a link to it is the file too).
bool is_the_recipe_read(const std::string& file, const GrowOptions& options);

// ---- The manifest -------------------------------------------------------------------------------------------

// One file of a tree in the manifest.
struct ManifestFile {
    std::string name;  // in the output folder
    WrittenFile written;
};

// One tree in the manifest.
struct ManifestEntry {
    std::uint64_t k = 0;       // the variant number (any, for the recipe's own tree)
    std::string status;        // written, mesh left out, skipped, failed, not written
    std::string note;          // why, unless written
    std::uint64_t segments = 0;
    std::uint64_t leaves = 0;  // drawn leaves, as the OBJ holds them
    std::vector<ManifestFile> files;
    double seconds = 0.0;      // growing and writing the tree, in its worker
};

// "manifest.jsonl"; a part of a batch (--shard I/N) writes "manifest-I-of-N.jsonl", I padded to N's digits;
// a batch given --first writes "manifest-FIRST-LAST.jsonl", its numbers padded as its trees' are.
std::string manifest_file_name(const GrowOptions& options);

// Whether `file`, a name in a folder, is a manifest of some batch: manifest.jsonl or manifest-*.jsonl.
bool is_manifest_file_name(const std::string& file);

// A manifest line as manifest_line writes it, read back: its tree and the names of its files, decoded (bytes
// escaped as \udcXX are those bytes again). Not ok for a line that is not such a line.
struct ManifestLineRead {
    bool ok = false;
    std::string tree;
    std::vector<std::string> files;
};
ManifestLineRead read_manifest_line(const std::string& line);

// A JSON string of any bytes: quotes, backslashes and control characters escaped, UTF-8 as it is, and every
// byte that is not part of well-formed UTF-8 as \udcXX, XX the byte (Python's "surrogateescape"), so the
// manifest is UTF-8 JSON whatever the names.
std::string json_text(const std::string& text);

// A name or message as it may reach a terminal: control characters, and bytes that are not UTF-8, as \xNN.
std::string shown_text(const std::string& text);

// The tree's line of the manifest, with its line break: {"tree":"tree-0007","variant":7,"random_start":...,
// "changed":{recipe key: value as the recipe writes it, for every value that differs from the recipe read},
// "segments":..,"leaves":..,"files":[{"name":..,"bytes":..,"sha256":".."}],"status":..,("note":..,)
// (the digest's key "xxh128" with --digest xxh128, none with --digest none),
// "seconds":..}. Everything but "seconds" depends on the options and the tree alone.
std::string manifest_line(const GrowOptions& options, const ManifestEntry& entry);

// ---- The batch ----------------------------------------------------------------------------------------------

constexpr int exit_written = 0;
constexpr int exit_write_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_skipped = 3;  // everything else written; some trees passed the memory budget

// Grows and writes every tree the options ask for on options.jobs worker processes, with a progress bar on
// a terminal; reports failures and skipped trees on stderr. Returns the exit status.
int run_batch(const GrowOptions& options);
