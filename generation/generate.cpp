// The generation run behind Generate and its rerun behind a regrow, and the program-wide records they fill:
// the parameters, the seven default texts, the snapshot and the current word. Keeps word and store within
// generation_budget_bytes.
#include "generation/internal.h"

#include <cassert>

using namespace generation_internal;

TreeParameters tree_parameters;
GenerationSnapshot generation_snapshot;
std::string current_word;

const std::string default_seed = "X";
const std::string default_rule1_predecessor = "F";
const std::string default_rule1_successor = "FF";
const std::string default_rule2_predecessor = "X";
const std::string default_rule2_successor = "F-)[[X]-X]+)[+FX]-)F[+FX]-X";
const std::string default_rule3_predecessor = "X";
const std::string default_rule3_successor = "F-)[[X]+X]+)F[+FX]-)X";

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

}  // namespace

GenerationOutcome generate_tree(std::string seed) {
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
    for (int step = 0; step < steps; ++step) {
        const SpareMemory spare{geometry_block_bytes(), &clear_geometry};
        if (!rewrite_within(current_word, steps - step, generation_budget_bytes, spare)) return too_large();
    }

    // The whole tree is sized before anything is drawn: word, store and bracket stack must fit together.
    const BranchPlan plan = plan_branch(current_word, start_depth, generation_snapshot.generated_iterations);
    const std::size_t word_and_stack = saturating_add(current_word.size(), nesting_bytes(plan.max_nesting));
    const std::size_t needed = saturating_add(
        word_and_stack,
        saturating_add(saturating_mul(plan.segments, segment_bytes), saturating_mul(plan.leaves, leaf_bytes)));
    if (needed > generation_budget_bytes) return too_large();
    if (!geometry_blocks_hold(2 * plan.segments, plan.leaves) ||
        saturating_add(word_and_stack, geometry_block_bytes()) > generation_budget_bytes) {
        clear_geometry();  // the store then grows once, to exactly its size
    }

    walk_branch(current_word, plan, 0, 0, 0.0f, start_z, 0.0f, start_depth);

    GenerationOutcome outcome;
    outcome.symbols = current_word.size();
    outcome.segments = plan.segments;
    outcome.leaves = plan.leaves;
    return outcome;
}

GenerationOutcome regenerate_tree(std::string seed) {
    assert(generation_snapshot.has_run && "a regrow needs a run to start again from");
    random_source.state = generation_snapshot.start_random_state;
    segment_length = generation_snapshot.start_segment_length;
    return generate_tree(std::move(seed));
}

bool grows_same_tree(const TreeParameters& a, const TreeParameters& b) {
    return a.seed == b.seed && a.rule1_predecessor == b.rule1_predecessor &&
           a.rule1_successor == b.rule1_successor && a.rule2_predecessor == b.rule2_predecessor &&
           a.rule2_successor == b.rule2_successor && a.rule3_successor == b.rule3_successor &&
           a.theta_min == b.theta_min && a.theta_max == b.theta_max && a.phi_min == b.phi_min &&
           a.phi_max == b.phi_max && a.length_min == b.length_min && a.length_max == b.length_max &&
           a.scale_factor == b.scale_factor && a.iterations == b.iterations;
}
