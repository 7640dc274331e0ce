// The generation run behind Generate and its rerun behind a regrow, and the program-wide records they fill:
// the snapshot and the current word. Keeps word and store within generation_budget_bytes.
#include "generation/internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

using namespace generation_internal;

GenerationSnapshot generation_snapshot;
std::string current_word;

namespace {

constexpr float start_z = 0.7f;  // model units; the trunk grows from here toward smaller z
constexpr int start_depth = 1;
constexpr std::size_t bytes_per_mebibyte = std::size_t{1024} * 1024;

// Empties the word and frees its block; assigning a short string would keep the old capacity.
void release_word() {
    std::string().swap(current_word);
}

GenerationOutcome too_large() {
    release_word();
    clear_geometry();
    GenerationOutcome outcome;
    outcome.too_large = true;
    outcome.message = "Tree too large: more than " + std::to_string(generation_budget_bytes / bytes_per_mebibyte) +
                      " MiB; lower Iterations or shorten the rules";
    return outcome;
}

// The share of F among a word's symbols assumed while the final word is not yet known.
constexpr double assumed_segment_share = 0.5;

// The whole run's work as it looks after a rewriting step that grew the word from `before` to `after`
// bytes, with `steps_left` steps still to come: the word is taken to keep growing by the same factor.
// The work of planning and walking a word of `size` bytes whose segments are not yet counted.
double estimated_interpretation(double size) {
    return size * (plan_work_per_symbol + walk_work_per_segment * assumed_segment_share);
}

double estimated_total(double done, double before, double after, int steps_left) {
    const double growth = before > 0.0 ? std::max(1.0, after / before) : 1.0;
    double size = after;
    double rewriting = 0.0;
    for (int step = 0; step < steps_left; ++step) {
        size *= growth;
        rewriting += rewrite_work_per_byte * size;
    }
    return done + rewriting + estimated_interpretation(size);
}

GenerationOutcome grow(std::string seed, Progress& progress) {
    generation_snapshot.generated_scale = tree_parameters.scale_factor;
    generation_snapshot.generated_iterations = tree_parameters.iterations;
    generation_snapshot.has_run = true;
    generation_snapshot.start_random_state = random_source.state;
    generation_snapshot.start_segment_length = segment_length;
    release_word();  // the last run's word must not linger beside this one
    current_word = std::move(seed);
    // The emptied store keeps its blocks for this run's tree (fresh memory is slow to come by); they count
    // against the budget and are given back as soon as they are in the way.
    empty_geometry_keeping_blocks();

    const int steps = tree_parameters.iterations;
    double growth = 1.0;  // of the word in the last step; the step to come is taken to grow alike
    for (int step = 0; step < steps; ++step) {
        const SpareMemory spare{geometry_block_bytes(), &clear_geometry};
        const double before = static_cast<double>(current_word.size());
        const double work_before = progress.done();
        const double expected = before * growth;
        progress.set_total(estimated_total(work_before + rewrite_work_per_byte * expected, expected, expected * growth,
                                           steps - step - 1));
        if (!rewrite_within(current_word, steps - step, generation_budget_bytes, spare, &progress))
            return too_large();
        const double after = static_cast<double>(current_word.size());
        if (before > 0.0) growth = std::max(1.0, after / before);
        progress.set_total(estimated_total(work_before + rewrite_work_per_byte * after, before, after, steps - step - 1));
        progress.advance_to(work_before + rewrite_work_per_byte * after);
    }

    // The whole tree is sized before anything is drawn: word, store and bracket stack must fit together.
    progress.set_total(progress.done() + estimated_interpretation(static_cast<double>(current_word.size())));
    const BranchPlan plan =
        plan_branch(current_word, start_depth, generation_snapshot.generated_iterations, &progress);
    progress.set_total(progress.done() + walk_work_per_segment * static_cast<double>(plan.segments));
    const std::size_t word_and_stack = saturating_add(current_word.size(), nesting_bytes(plan.max_nesting, Bending::bends(tree_parameters.bend_strength)));
    const std::size_t needed = saturating_add(
        word_and_stack,
        saturating_add(saturating_mul(plan.segments, segment_bytes), saturating_mul(plan.leaves, leaf_bytes)));
    if (needed > generation_budget_bytes) return too_large();
    if (!geometry_blocks_hold(2 * plan.segments, plan.leaves) ||
        saturating_add(word_and_stack, geometry_block_bytes()) > generation_budget_bytes) {
        clear_geometry();  // the store then grows once, to exactly its size
    }

    walk_branch(current_word, plan, 0, 0, 0.0f, start_z, 0.0f, start_depth, &progress);

    GenerationOutcome outcome;
    outcome.symbols = current_word.size();
    outcome.segments = plan.segments;
    outcome.leaves = plan.leaves;
    return outcome;
}

}  // namespace

GenerationOutcome generate_tree(std::string seed, ProgressWatch watch) {
    Progress progress(watch);
    try {
        GenerationOutcome outcome = grow(std::move(seed), progress);
        if (!outcome.too_large) progress.finish();
        return outcome;
    } catch (const WorkStopped&) {
        GenerationOutcome outcome;
        outcome.stopped = true;
        outcome.message = "stopped";
        return outcome;
    }
}

GenerationOutcome regenerate_tree(std::string seed, ProgressWatch watch) {
    assert(generation_snapshot.has_run && "a regrow needs a run to start again from");
    random_source.state = generation_snapshot.start_random_state;
    segment_length = generation_snapshot.start_segment_length;
    return generate_tree(std::move(seed), watch);
}

GenerationOutcome generate_tree_with(const TreeParameters& values, ProgressWatch watch) {
    struct Swapped {  // the live values come back however the run ends
        TreeParameters held;
        explicit Swapped(const TreeParameters& run_with) : held(run_with) { std::swap(held, tree_parameters); }
        ~Swapped() { std::swap(held, tree_parameters); }
        Swapped(const Swapped&) = delete;
        Swapped& operator=(const Swapped&) = delete;
    } swapped(values);
    return generate_tree(tree_parameters.seed, watch);
}

bool same_values(const TreeParameters& a, const TreeParameters& b, ValuesCompared how) {
    for (const ParameterInfo& info : parameter_table) {
        if (how == ValuesCompared::grown && !info.grows_tree) continue;
        switch (info.kind) {
        case ParameterKind::Text:
            if (a.*info.text != b.*info.text) return false;
            break;
        case ParameterKind::Int:
        case ParameterKind::Flag:
            if (a.*info.whole != b.*info.whole) return false;
            break;
        case ParameterKind::Float:
            if (how == ValuesCompared::grown ? a.*info.real != b.*info.real
                                             : std::memcmp(&(a.*info.real), &(b.*info.real), sizeof(float)) != 0) {
                return false;
            }
            break;
        }
    }
    return true;
}
