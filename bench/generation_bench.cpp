// Speed of the generation core: a default run, rewriting alone, and a run close to the memory budget.
// Uses the real (unscripted) sequence; each benchmark starts from the program defaults.
#include "generation/generation.h"
#include "tests/generation/default_parameters.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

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
    tree_parameters = default_parameters(7);
    GenerationOutcome outcome;
    for (auto _ : state) {
        outcome = generate_tree(default_seed);
        benchmark::DoNotOptimize(tree_geometry.point_x.data());
    }
    report(state, outcome);
}
BENCHMARK(default_run)->Unit(benchmark::kMillisecond);

// Every step starts from the same random state, so each iteration rewrites the same words.
void rewriting_alone(benchmark::State& state) {
    tree_parameters = default_parameters(7);
    const auto steps = state.range(0);
    std::size_t length = 0;
    std::size_t written = 0;
    for (auto _ : state) {
        random_source = RandomSource{};
        std::string word = default_seed;
        written = 0;
        for (int64_t step = 0; step < steps; ++step) {
            word = rewrite_word(std::move(word));
            written += word.size();
        }
        length = word.size();
        benchmark::DoNotOptimize(word.data());
    }
    state.counters["symbols"] = static_cast<double>(length);
    state.SetBytesProcessed(static_cast<int64_t>(written) * state.iterations());
}
BENCHMARK(rewriting_alone)->Arg(7)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

// Rewriting with extra rules against the panel's rules alone, per byte written (bytes_per_second): the
// default tree's rules as they are; the same rules as extra lines (rule 2 as two weighted lines); those lines
// with context rules tried before them at every F and X whose context symbols are not in the word (a step
// leaves such rules out); and with context rules whose symbols are in the word, so that every F and X has its
// contexts found and looked up, though none matches, with right contexts and with left ones only. Every kind
// must grow the panel's words, draw for draw.
std::string eight_steps(const char* rules) {
    tree_parameters = default_parameters(7);
    if (rules != nullptr) {
        tree_parameters.rule1_predecessor = "";
        tree_parameters.rule2_predecessor = "";
        tree_parameters.more_rules = rules;
    }
    random_source = RandomSource{};
    std::string word = default_seed;
    for (int step = 0; step < 8; ++step) word = rewrite_word(std::move(word));
    return word;
}

void rewriting_with(benchmark::State& state, const char* rules) {
    if (eight_steps(rules) != eight_steps(nullptr)) state.SkipWithError("not the panel rules' words");
    eight_steps(rules);  // leaves the rules in place
    std::size_t written = 0;
    for (auto _ : state) {
        random_source = RandomSource{};
        std::string word = default_seed;
        written = 0;
        for (int step = 0; step < 8; ++step) {
            word = rewrite_word(std::move(word));
            written += word.size();
        }
        benchmark::DoNotOptimize(word.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(written) * state.iterations());
}
const std::string panel_as_lines =
    "F -> FF\nX -> " + default_rule3_successor + "\nX -> " + default_rule2_successor + "\n";
const std::string with_context = "Q < F > Q -> never\nF < X > Q -> never\n" + panel_as_lines;
// X only ever ends a branch: no F follows one, nothing comes after one on its branch.
const std::string with_met_context = "X < F -> never\nF < X > F -> never\n" + panel_as_lines;
// The same with left contexts only, as signals up a plant are written: no X comes right after an X either.
const std::string with_met_left_context = "X < F -> never\nX < X -> never\n" + panel_as_lines;
BENCHMARK_CAPTURE(rewriting_with, panel_rules, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewriting_with, extra_lines, panel_as_lines.c_str())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewriting_with, extra_with_context, with_context.c_str())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewriting_with, extra_with_met_context, with_met_context.c_str())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rewriting_with, extra_with_met_left_context, with_met_left_context.c_str())
    ->Unit(benchmark::kMillisecond);

// The lengths of the words that rewriting_alone writes, one per step.
std::vector<std::size_t> word_lengths(int64_t steps) {
    tree_parameters = default_parameters(7);
    random_source = RandomSource{};
    std::vector<std::size_t> lengths;
    std::string word = default_seed;
    for (int64_t step = 0; step < steps; ++step) {
        word = rewrite_word(std::move(word));
        lengths.push_back(word.size());
    }
    return lengths;
}

// The yardstick for rewriting: the same bytes, step by step, copied with memcpy into a new block as a
// rewritten word is (`fresh`), and into one block kept warm across iterations (`warm`).
void memcpy_same_bytes(benchmark::State& state, bool fresh) {
    const std::vector<std::size_t> lengths = word_lengths(state.range(0));
    const std::string source(lengths.back(), 'F');
    std::unique_ptr<char[]> warm(new char[lengths.back()]);
    std::size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (const std::size_t length : lengths) {
            std::unique_ptr<char[]> block(fresh ? new char[length] : nullptr);
            char* to = fresh ? block.get() : warm.get();
            std::memcpy(to, source.data(), length);
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
            written += length;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(written) * state.iterations());
}
BENCHMARK_CAPTURE(memcpy_same_bytes, fresh, true)->Arg(7)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpy_same_bytes, warm, false)->Arg(7)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

// The default rules from a seed of many X: about 400 MiB of word and store at 7 iterations.
void near_budget_run(benchmark::State& state) {
    constexpr std::size_t seed_copies = 200;
    tree_parameters = default_parameters(7);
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
