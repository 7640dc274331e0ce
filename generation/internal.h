// Pieces shared among generation's own .cpp files: drawing a rewriting step's choices in one go, the
// budget-aware rewriting step and the split of the branch interpreter into a draw-free scan and the walk.
// Other folders use generation.h only.
#pragma once

#include "generation/generation.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace generation_internal {

constexpr std::size_t size_limit = std::numeric_limits<std::size_t>::max();

constexpr std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > size_limit - b ? size_limit : a + b;
}
constexpr std::size_t saturating_mul(std::size_t a, std::size_t b) {
    return (b != 0 && a > size_limit / b) ? size_limit : a * b;
}

// Makes `count` draws in order, the same ones `count` calls of next_random() would make (scripted ones
// included), and sets bit i of `bits` when draw i is at least `lowest_set`. Bits are packed 64 to a word,
// lowest bit first; all (count + 63) / 64 words are written. Returns how many bits were set.
constexpr std::size_t bits_per_word = 64;
std::size_t draw_bits(std::uint64_t* bits, std::size_t count, int lowest_set);
// Makes `count` draws in order, as many next_random() calls would, and keeps each (0..random_max).
void draw_values(std::uint16_t* values, std::size_t count);

class Progress;

// Memory the caller holds but can give back on demand: the blocks of an emptied store kept for reuse.
struct SpareMemory {
    std::size_t bytes = 0;
    void (*release)() = nullptr;
};

// One rewriting step of `word`, in place. Holds at most budget_bytes at any moment (old word, the drawn
// choices, the new word and whatever spare memory is still kept; the spare is given back when it is in the
// way). Before any draw it also refuses when even the shortest choices over the `steps_left` steps still to
// come (this one included) would pass the budget. On refusal it returns false and leaves the word as it
// was; draws made before the refusal stay made. A given progress is advanced from its done() by
// rewrite_work_per_byte a byte of the new word, as it is built.
bool rewrite_within(std::string& word, int steps_left, std::size_t budget_bytes, SpareMemory spare = {},
                    Progress* progress = nullptr);

// The store's blocks in bytes (capacity, not size), and emptying it while keeping them.
std::size_t geometry_block_bytes();
void empty_geometry_keeping_blocks();
// Whether the emptied store can take this many points and leaf triples without growing a block.
bool geometry_blocks_hold(std::size_t points, std::size_t leaves);

// The work of one run, counted as it is done, against an estimate of the whole that is renewed as the word
// grows. Shows the share done through a ProgressWatch, rising only and held below 100 until finish().
class Progress {
public:
    explicit Progress(ProgressWatch watch) : pacer_(watch) {}
    // The clock is read only when at least this much work has been done since it was last read.
    static constexpr double work_between_checks = 1 << 18;

    void set_total(double total) { total_ = total; }
    void advance_to(double done) {
        done_ = done;
        if (pacer_.counting() && done_ >= next_check_) {
            next_check_ = done_ + work_between_checks;
            pacer_.show_share(done_, total_);
        }
    }
    double done() const { return done_; }
    void finish() { pacer_.finish(); }

private:
    ProgressPacer pacer_;
    double done_ = 0.0;  // work units
    double total_ = 1.0;
    double next_check_ = 0.0;
};

// Relative costs of the run's work, per rewritten byte, per planned symbol and per walked segment: a walked
// segment takes about forty times as long as a rewritten or planned byte.
constexpr double rewrite_work_per_byte = 1.0;
constexpr double plan_work_per_symbol = 1.0;
constexpr double walk_work_per_segment = 40.0;
// How often the loops over a word tell their progress: every this many symbols (a power of two).
constexpr std::size_t progress_stride = std::size_t{1} << 16;

// What interpreting a word will do, found without drawing: the word is acted on up to `end` (an unmatched
// top-level [ drops the rest), making `segments` segments, `leaves` leaf triples and nesting at most
// `max_nesting` brackets deep.
struct BranchPlan {
    std::size_t end = 0;
    std::size_t segments = 0;
    std::size_t leaves = 0;
    std::size_t max_nesting = 0;
};
// A given progress is advanced from its done() by plan_work_per_symbol a symbol.
BranchPlan plan_branch(std::string_view word, int depth, int leaf_depth, Progress* progress = nullptr);

// The bending's part of a heading below a whole degree, not yet drawn: degrees, each in (-1, 1). A branch
// starts with its parent's carry where it leaves it, and the parent goes on with its own after the branch.
struct BendCarry {
    double theta = 0.0;
    double phi = 0.0;
};

// Bytes the store takes per segment and per leaf triple, and the walk per open bracket (more when it bends:
// the carry is kept with the rest of the state).
constexpr std::size_t segment_bytes = 2 * (3 * sizeof(float) + sizeof(std::int32_t));
constexpr std::size_t leaf_bytes = 3 * sizeof(float);
std::size_t nesting_bytes(std::size_t max_nesting, bool bends);

// The bending of the heading after each segment. The heading H is the direction (-sin th, -sin ph, -cos th)
// of the angles bent so far, the whole degrees plus the carry, as 3.14 / 180 makes them radians. It turns
// toward the unit vector T of the bend direction by strength * |H x T| radians, about H x T, so it never turns
// past T. T is a direction in the world, in true degrees: theta 180 is straight down, -180 the same, and at
// phi +-90 theta makes no difference. The turn, as changes of theta and phi in degrees, is added to the carry;
// the whole degrees of the carry, truncated toward zero, go to the angles and the rest stays carried. So the
// drawn angles are never a whole degree off the bent heading, and a bend too small to add up to a degree
// draws nothing. Makes no random draws. Strength 0 leaves every heading and carry as it is.
class Bending {
public:
    static bool bends(float strength) { return strength != 0.0f; }
    Bending(int toward_theta, int toward_phi, float strength);  // degrees, degrees, radians per segment
    bool active() const { return active_; }
    void bend(std::int64_t& theta, std::int64_t& phi, BendCarry& carry) const;

private:
    bool active_;
    double strength_;
    double tx_, ty_, tz_;  // T, a unit vector
};

// Interprets word[0, plan.end) from the given state; theta and phi are whole degrees. A given progress is
// advanced from its done() by walk_work_per_segment a segment, in proportion to the symbols walked.
void walk_branch(std::string_view word, const BranchPlan& plan, std::int64_t theta, std::int64_t phi, float x,
                 float z, float y, int depth, Progress* progress = nullptr);

}  // namespace generation_internal
