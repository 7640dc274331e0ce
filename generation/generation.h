// Tree generation: the parameter record, the pseudo-random sequence, rule rewriting, the geometry store,
// the branch interpreter and the generation run. Plain C++: no GL, no windows, never prints, never exits.
// Everything here runs on the main-loop thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- Parameters -------------------------------------------------------------------------------------------

// The values bound to the control window's fields: the sixteen of old, the three of the bending and the extra
// rules. Only the control window writes them.
struct TreeParameters {
    std::string seed;
    std::string rule1_predecessor;
    std::string rule1_successor;
    std::string rule2_predecessor;
    std::string rule2_successor;
    std::string rule3_predecessor;  // shown and editable; nothing reads it
    std::string rule3_successor;    // the stochastic rule's second replacement
    int theta_min = 0;              // degrees, whole numbers
    int theta_max = 0;
    int phi_min = 0;                // degrees, whole numbers
    int phi_max = 0;
    float length_min = 0.0f;        // model units before scaling
    float length_max = 0.0f;
    float scale_factor = 0.0f;
    int show_leaves = 0;            // 0: no leaves drawn; anything else: leaves drawn
    int iterations = 0;             // derivation steps
    // After each segment the heading turns toward the bend direction by bend_strength * |H x T| radians,
    // H the heading and T that direction; 0 bends nothing.
    int bend_theta = 0;             // the bend direction as a segment's theta would give it, whole degrees
    int bend_phi = 0;               // and its tilt out of the picture's plane, whole degrees
    float bend_strength = 0.0f;     // radians per segment at right angles to the direction
    std::string more_rules;         // rules after the three of the fields, one a line; empty: none
};
extern TreeParameters tree_parameters;

// The parameters in the order the reset to defaults writes them.
enum class ParameterId {
    seed, rule1_predecessor, rule2_predecessor, rule3_predecessor,
    rule1_successor, rule2_successor, rule3_successor,
    theta_min, theta_max, phi_min, phi_max, length_min, length_max, scale_factor, iterations, show_leaves,
    bend_theta, bend_phi, bend_strength, more_rules,
};
constexpr std::size_t parameter_count = 20;

enum class ParameterKind { Text, Int, Float, Flag };
// Linked: the floor and ceiling of a min/max pair, coupled every frame; Fixed: clamp limits set once.
enum class RangeKind { None, Fixed, Linked };

// The most a text field holds, in bytes (UTF-8): room for very long rules, and the same for the field and a
// recipe, so that whatever a field holds is saved and read back.
constexpr std::size_t text_value_limit_bytes = std::size_t{256} * 1024;

struct ParameterRange {
    RangeKind kind = RangeKind::None;
    double floor = 0.0;    // in the field's unit; a float field's exact single-precision value
    double ceiling = 0.0;
    // Linked: the pair's other field, and whether this one is the pair's minimum. Both share floor and ceiling.
    ParameterId partner = ParameterId::seed;
    bool minimum = false;
};

// One row per control-window field: everything the program knows about a parameter, in one place.
struct ParameterInfo {
    ParameterId id;
    const char* label;                 // the control window's label, as shown
    ParameterKind kind;
    std::string TreeParameters::*text;  // the one field matching kind; the others null
    int TreeParameters::*whole;         // Int and Flag
    float TreeParameters::*real;
    const char* default_text;          // Text
    double default_value;              // numbers; a float field's exact single-precision value
    ParameterRange range;
    const char* unit;
    bool grows_tree;                   // read by a generation run (not only by the drawing, or by nothing)
    const char* recipe_key;            // the value's name in a recipe file: the field's own name
    // Added after the first recipe format: a recipe may leave the key out (the value is then its default),
    // and the writer writes it only when the value is not its default, so older files stay as they were.
    bool optional_in_recipe;
};
extern const std::array<ParameterInfo, parameter_count> parameter_table;

const ParameterInfo& parameter(ParameterId id);
TreeParameters default_tree_parameters();  // every field at its default

// What the current tree was generated with; the drawing reads these, not the live fields.
struct GenerationSnapshot {
    int generated_iterations = 4;
    float generated_scale = 1.0f;
    // Where the last run started from, so that it can run again with other values (a regrow).
    bool has_run = false;                  // the two below mean something only once a run has started
    std::uint32_t start_random_state = 0;  // random_source.state as the last run began
    float start_segment_length = 0.0f;     // model units; segment_length as the last run began
};
extern GenerationSnapshot generation_snapshot;

// The word derived by the last generation run.
extern std::string current_word;

// ---- The pseudo-random sequence ---------------------------------------------------------------------------

constexpr int random_max = 32767;  // draws are whole numbers 0..random_max

// The one source every draw of the program goes through. Never seeded: it starts from the same state at
// every program start. A test may set `scripted` to hand out exact r values instead.
struct RandomSource {
    std::uint32_t state = 1;
    std::function<int()> scripted;
};
extern RandomSource random_source;

int next_random();                           // 0..random_max
double unit_random();                        // r / 32767.0, 0.0 and 1.0 included
float random_between(int min, int max);      // r = 0 gives max, r = 32767 gives min
float random_between(float min, float max);

// ---- Extra rules ------------------------------------------------------------------------------------------

// One line of the extra rules: `P -> TEXT`, `L < P -> TEXT`, `P > R -> TEXT` or `L < P > R -> TEXT`, each
// optionally followed by `: W`. Symbols are one printable ASCII byte other than `[ ] + - ( ) < > :`; blanks
// around the parts are dropped, blanks inside TEXT kept. Lines with the same left side (context included) form
// one stochastic rule, its choices in line order.
constexpr int no_context = -1;
struct ExtraRule {
    int left = no_context;   // the left context's byte, or no_context
    unsigned char predecessor = 0;
    int right = no_context;  // the right context's byte, or no_context
    std::string successor;
    double weight = 1.0;     // positive and finite
    std::size_t line = 0;    // 1-based, in the text
};
struct ExtraRuleProblem {
    std::size_t line = 0;    // 1-based
    std::string reason;
};
struct ExtraRules {
    std::vector<ExtraRule> rules;            // the lines that parse, in order
    std::vector<ExtraRuleProblem> problems;  // the lines refused, in order; rewriting leaves them out
};
// Blank lines (nothing but blanks) are skipped; a line break is \n, \r\n or \r.
ExtraRules parse_extra_rules(std::string_view text);
// "line N: why" for each refused line, joined by "; "; empty when none.
std::string describe_rule_problems(const std::vector<ExtraRuleProblem>& problems);

// ---- Rule rewriting ---------------------------------------------------------------------------------------

// One derivation step with the live rules; sets no limit on the result's length (generate_tree does).
std::string rewrite_word(std::string word);

// ---- Geometry store ---------------------------------------------------------------------------------------

// Seven parallel sequences: two consecutive points per segment, one leaf triple per segment at depth
// generated_iterations. Coordinates in model units.
struct TreeGeometry {
    std::vector<float> point_x;
    std::vector<float> point_y;
    std::vector<float> point_z;
    std::vector<std::int32_t> point_depth;  // bracket nesting level, 1 for the whole word
    std::vector<float> leaf_a;              // leaf offsets, 0.005..0.02
    std::vector<float> leaf_b;
    std::vector<float> leaf_c;
    // Moves on with every change of the sequences (emptied, or filled by a run), so a copy made elsewhere
    // (the drawing's GL buffers) can tell that it is out of date.
    std::uint64_t revision = 0;
};
extern TreeGeometry tree_geometry;

void clear_geometry();

// ---- Branch interpreter -----------------------------------------------------------------------------------

// The length the next F will use, model units. 0 at program start; never reset.
extern float segment_length;

void next_segment_length();
// The longest segment_length a run can give: the longest length, the largest scale, the fewest iterations.
float longest_segment_length();
// The word is read in place (a view), so deep bracket nesting costs no copies and no call stack.
// theta and phi are whole degrees (truncated toward zero on entry); x, z, y in model units, z before y.
void interpret_branch(std::string_view word, float theta, float phi, float x, float z, float y, int depth);

// ---- Generation run ---------------------------------------------------------------------------------------

// The word and the store together never hold more than this.
constexpr std::size_t generation_budget_bytes = std::size_t{512} * 1024 * 1024;

struct GenerationOutcome {
    bool too_large = false;       // the run stopped at the budget; the store is empty
    bool stopped = false;         // the watch asked the run to stop; store, word and snapshot are left half
                                  // made, for the caller to put back what it kept
    std::size_t symbols = 0;      // length of the final word
    std::size_t segments = 0;
    std::size_t leaves = 0;
    std::string message;          // one line for the control window; empty when the run succeeded
};

// How a long run shows how far it has come, and how it is asked to stop. Without both `now` and `show` it
// shows nothing. Once a run has taken progress_delay_seconds, `show` is called from inside it with a whole
// percentage that only rises, at most once every progress_interval_seconds, and with 100 when a run that
// showed anything is done. `stop`, when given, is asked at every step at which progress is counted (about
// every millisecond of work): once it says yes, the work ends by throwing WorkStopped, which the work's owner
// catches (generate_tree does, and says so in its outcome).
struct ProgressWatch {
    double (*now)() = nullptr;            // seconds on a steady clock
    void (*show)(int percent) = nullptr;  // 0..100
    bool (*stop)() = nullptr;             // true: end the work now
};
struct WorkStopped {};
constexpr double progress_delay_seconds = 0.3;
constexpr double progress_interval_seconds = 0.2;

// The pace of a ProgressWatch for any long piece of work (a run, a model file, the tree going to GL): nothing
// until progress_delay_seconds have passed, then whole percentages of the share done that only rise, at most
// once every progress_interval_seconds, held below 100 until finish().
class ProgressPacer {
public:
    explicit ProgressPacer(ProgressWatch watch);
    bool watching() const { return watching_; }
    bool counting() const { return watching_ || watch_.stop != nullptr; }  // show_share does anything
    // Reads the clock; `done` and `total` in any one unit. Throws WorkStopped when the watch asks to stop.
    void show_share(double done, double total);
    void finish();                               // 100, if anything was shown

private:
    ProgressWatch watch_;
    bool watching_ = false;
    double start_ = 0.0;  // seconds
    double last_shown_at_ = 0.0;
    int shown_ = -1;  // percent last shown; -1 before the first
    bool stopped_ = false;  // WorkStopped has been thrown
};

// Snapshot, seed, emptied store, `iterations` rewriting steps, one interpretation from (0, 0, 0.7) at
// depth 1. A run that would pass generation_budget_bytes stops before allocating it and leaves the store
// and current_word empty. A run that the watch asks to stop returns at once with `stopped` set.
GenerationOutcome generate_tree(std::string seed, ProgressWatch watch = {});

// The last run again, from the random state and segment_length it started with, with the live values and
// this seed: it leaves everything as the last run would have had these values been set before it. Needs a
// run before it (generation_snapshot.has_run). A scripted random source simply goes on.
GenerationOutcome regenerate_tree(std::string seed, ProgressWatch watch = {});

// A run that reads `values` instead of the live ones, which hold exactly what they held before once it returns:
// for growing again a tree that was put aside, from the values it was grown from.
GenerationOutcome generate_tree_with(const TreeParameters& values, ProgressWatch watch = {});

// How two sets of values are compared field by field, walking the parameter table.
enum class ValuesCompared {
    grown,        // the fields a run reads (not show_leaves, nor the third rule's predecessor); 0 and -0 equal
    bit_for_bit,  // every field, each decimal as its bits (a shown -0 differs from 0)
};
bool same_values(const TreeParameters& a, const TreeParameters& b, ValuesCompared how);

// Whether two sets of values grow the same tree from the same start: every field a run reads is equal.
inline bool grows_same_tree(const TreeParameters& a, const TreeParameters& b) {
    return same_values(a, b, ValuesCompared::grown);
}
