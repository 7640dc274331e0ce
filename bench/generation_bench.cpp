// Speed of the generation core: a default run, rewriting alone, and a run close to the memory budget.
// Uses the real (unscripted) sequence; each benchmark starts from the program defaults.
#include "generation/generation.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

void use_defaults(int iterations) {
    tree_parameters = TreeParameters{};
    tree_parameters.rule1_predecessor = default_rule1_predecessor;
    tree_parameters.rule1_successor = default_rule1_successor;
    tree_parameters.rule2_predecessor = default_rule2_predecessor;
    tree_parameters.rule2_successor = default_rule2_successor;
    tree_parameters.rule3_predecessor = default_rule3_predecessor;
    tree_parameters.rule3_successor = default_rule3_successor;
    tree_parameters.theta_min = 10;
    tree_parameters.theta_max = 35;
    tree_parameters.phi_min = 0;
    tree_parameters.phi_max = 180;
    tree_parameters.length_min = 0.1f;
    tree_parameters.length_max = 1.5f;
    tree_parameters.scale_factor = 1.5f;
    tree_parameters.iterations = iterations;
}

std::size_t held_bytes() {
    const TreeGeometry& g = tree_geometry;
    return current_word.size() + g.point_x.size() * 3 * sizeof(float) + g.point_depth.size() * sizeof(std::int32_t) +
           g.leaf_a.size() * 3 * sizeof(float);
}

void report(benchmark::State& state, const GenerationOutcome& outcome) {
    if (outcome.too_large) state.SkipWithError("run refused as too large");
    state.counters["symbols"] = static_cast<double>(outcome.symbols);
    state.counters["segments"] = static_cast<double>(outcome.segments);
    state.counters["leaves"] = static_cast<double>(outcome.leaves);
    state.counters["MiB"] = static_cast<double>(held_bytes()) / mebibyte;
}

void default_run(benchmark::State& state) {
    use_defaults(7);
    GenerationOutcome outcome;
    for (auto _ : state) {
        outcome = generate_tree(default_seed);
        benchmark::DoNotOptimize(tree_geometry.point_x.data());
    }
    report(state, outcome);
}
BENCHMARK(default_run)->Unit(benchmark::kMillisecond);

void rewriting_alone(benchmark::State& state) {
    use_defaults(7);
    const auto steps = state.range(0);
    std::size_t length = 0;
    for (auto _ : state) {
        std::string word = default_seed;
        for (int64_t step = 0; step < steps; ++step) word = rewrite_word(std::move(word));
        length = word.size();
        benchmark::DoNotOptimize(word.data());
    }
    state.counters["symbols"] = static_cast<double>(length);
}
BENCHMARK(rewriting_alone)->Arg(7)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

// The default rules from a seed of many X: about 400 MiB of word and store at 7 iterations.
void near_budget_run(benchmark::State& state) {
    constexpr std::size_t seed_copies = 200;
    use_defaults(7);
    const std::string seed(seed_copies, 'X');
    GenerationOutcome outcome;
    for (auto _ : state) {
        outcome = generate_tree(seed);
        benchmark::DoNotOptimize(tree_geometry.point_x.data());
    }
    report(state, outcome);
}
BENCHMARK(near_budget_run)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
