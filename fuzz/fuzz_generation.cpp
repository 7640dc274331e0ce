// libFuzzer target over whole generation runs: seed, rule texts, extra rules (weights, contexts, lines that do
// not parse), ranges (in their fixed bounds, either order), scale and iterations come from the input. After
// each run the store's invariants must hold, and neither the held word and store nor the heap in use during
// the run may pass the memory budget.
#include "generation/generation.h"
#include "render/render.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <type_traits>

namespace {

constexpr std::size_t max_text_bytes = 64;
constexpr std::size_t max_predecessor_bytes = 2;  // mostly one symbol, sometimes none or two
// Heap the run may use beyond what it accounts for: bracket stack slack, sine tables, small strings.
constexpr std::size_t unaccounted_heap_bytes = std::size_t{4} * 1024 * 1024;
constexpr char alphabet[] = "FX[]+-()";  // bytes below raw_byte_start map onto these
constexpr unsigned raw_byte_start = 240;
constexpr int max_extra_lines = 6;
constexpr char extra_alphabet[] = "FXAB[]+-()";  // extra rules may bring symbols of their own (A, B)
constexpr char extra_symbols[] = "FXAB";
// Weights as typed: whole, fractional, tiny, huge, and ones that are refused (zero, negative, not a number).
constexpr const char* weights[] = {"1", "2.5", "0.001", "1000000", "3", "0", "-1", "x"};

// Heap in use, followed through the sanitizer's hooks while a run is watched.
bool watching = false;
std::size_t heap_in_use = 0;
std::size_t heap_peak = 0;

void on_malloc(const volatile void*, std::size_t size) {
    if (!watching) return;
    heap_in_use += size;
    if (heap_in_use > heap_peak) heap_peak = heap_in_use;
}

void on_free(const volatile void* block) {
    if (!watching || block == nullptr) return;
    const std::size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(block));
    heap_in_use = size > heap_in_use ? 0 : heap_in_use - size;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::string text(FuzzedDataProvider& input, std::size_t max_bytes) {
    std::string result = input.ConsumeRandomLengthString(max_bytes);
    for (char& symbol : result) {
        const unsigned byte = static_cast<unsigned char>(symbol);
        if (byte < raw_byte_start) symbol = alphabet[byte % (sizeof alphabet - 1)];
    }
    return result;
}

char extra_symbol(FuzzedDataProvider& input) {
    return extra_symbols[input.ConsumeIntegralInRange<std::size_t>(0, sizeof extra_symbols - 2)];
}

// Extra rules, one a line: mostly well formed (either context or both, a weight or none), sometimes a line of
// raw bytes, which is refused with its number while the others still apply.
std::string extra_rules(FuzzedDataProvider& input) {
    std::string rules;
    const int lines = input.ConsumeIntegralInRange(0, max_extra_lines);
    for (int line = 0; line < lines; ++line) {
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            rules += input.ConsumeRandomLengthString(max_text_bytes);
        } else {
            if (input.ConsumeBool()) rules += std::string(1, extra_symbol(input)) + " < ";
            rules += extra_symbol(input);
            if (input.ConsumeBool()) rules += std::string(" > ") + extra_symbol(input);
            rules += " -> ";
            for (char symbol : input.ConsumeRandomLengthString(max_text_bytes))
                rules += extra_alphabet[static_cast<unsigned char>(symbol) % (sizeof extra_alphabet - 1)];
            if (input.ConsumeBool()) {
                rules += " : ";
                rules += weights[input.ConsumeIntegralInRange<std::size_t>(0, std::size(weights) - 1)];
            }
        }
        rules += '\n';
    }
    return rules;
}

// A value anywhere in the parameter's fixed or linked range, ends included.
template <typename T>
T in_range(FuzzedDataProvider& input, ParameterId id) {
    const ParameterRange& range = parameter(id).range;
    if constexpr (std::is_integral_v<T>) {
        return input.ConsumeIntegralInRange(static_cast<T>(range.floor), static_cast<T>(range.ceiling));
    } else {
        return input.ConsumeFloatingPointInRange(static_cast<T>(range.floor), static_cast<T>(range.ceiling));
    }
}

// Heap blocks of the word and the store, by capacity.
std::size_t held_bytes() {
    const TreeGeometry& g = tree_geometry;
    return current_word.capacity() +
           (g.point_x.capacity() + g.point_y.capacity() + g.point_z.capacity()) * sizeof(float) +
           g.point_depth.capacity() * sizeof(std::int32_t) +
           (g.leaf_a.capacity() + g.leaf_b.capacity() + g.leaf_c.capacity()) * sizeof(float);
}

void check_store(const GenerationOutcome& outcome) {
    const TreeGeometry& g = tree_geometry;
    if (outcome.too_large) {
        check(!outcome.message.empty(), "a refused run has a message");
        check(current_word.empty(), "a refused run leaves no word");
        check(held_bytes() <= sizeof(std::string), "a refused run holds no memory");
        check(g.point_x.empty() && g.point_y.empty() && g.point_z.empty() && g.point_depth.empty() &&
                  g.leaf_a.empty() && g.leaf_b.empty() && g.leaf_c.empty(),
              "a refused run leaves the store empty");
        return;
    }
    const std::size_t points = g.point_x.size();
    check(g.point_y.size() == points && g.point_z.size() == points && g.point_depth.size() == points,
          "point sequences have one size");
    check(points % 2 == 0, "points come in pairs");
    check(g.leaf_b.size() == g.leaf_a.size() && g.leaf_c.size() == g.leaf_a.size(), "leaf sequences have one size");
    std::size_t leaf_segments = 0;
    for (std::size_t i = 0; i < points; i += 2) {
        check(g.point_depth[i] == g.point_depth[i + 1], "both points of a segment share a depth");
        check(g.point_depth[i] >= 1, "depths start at 1");
        leaf_segments += g.point_depth[i] == generation_snapshot.generated_iterations;
    }
    check(g.leaf_a.size() == leaf_segments, "one leaf triple per segment at the leaf depth");
    for (std::size_t i = 0; i < points; ++i) {
        check(std::isfinite(g.point_x[i]) && std::isfinite(g.point_y[i]) && std::isfinite(g.point_z[i]),
              "points are finite");
    }
    for (std::size_t i = 0; i < g.leaf_a.size(); ++i) {
        for (const float offset : {g.leaf_a[i], g.leaf_b[i], g.leaf_c[i]}) {
            check(offset >= 0.005f && offset <= 0.02f, "leaf offsets lie in 0.005..0.02");
        }
    }
    check(outcome.symbols == current_word.size(), "outcome counts the word");
    check(outcome.segments == points / 2, "outcome counts the segments");
    check(outcome.leaves == g.leaf_a.size(), "outcome counts the leaves");
    check(held_bytes() <= generation_budget_bytes, "word and store stay within the budget");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The previous input's word and store are kept on purpose (see below); everything else starts afresh.
    std::string held_word = std::move(current_word);
    TreeGeometry held_store = std::move(tree_geometry);
    reset_program_state();
    current_word = std::move(held_word);
    tree_geometry = std::move(held_store);

    TreeParameters& p = tree_parameters;
    p.iterations = in_range<int>(input, ParameterId::iterations);
    p.theta_min = in_range<int>(input, ParameterId::theta_min);
    p.theta_max = in_range<int>(input, ParameterId::theta_max);
    p.phi_min = in_range<int>(input, ParameterId::phi_min);
    p.phi_max = in_range<int>(input, ParameterId::phi_max);
    p.length_min = in_range<float>(input, ParameterId::length_min);
    p.length_max = in_range<float>(input, ParameterId::length_max);
    p.scale_factor = in_range<float>(input, ParameterId::scale_factor);
    p.show_leaves = input.ConsumeBool() ? 1 : 0;
    random_source.state = input.ConsumeIntegral<std::uint32_t>();
    p.rule1_predecessor = text(input, max_predecessor_bytes);
    p.rule2_predecessor = text(input, max_predecessor_bytes);
    p.rule3_predecessor = text(input, max_predecessor_bytes);
    p.rule1_successor = text(input, max_text_bytes);
    p.rule2_successor = text(input, max_text_bytes);
    p.rule3_successor = text(input, max_text_bytes);
    std::string seed = text(input, max_text_bytes);
    p.more_rules = extra_rules(input);  // last, so that inputs written before it keep their meaning

    // The previous input's word and store are still held: the run must let go of them before it grows.
    heap_in_use = held_bytes();
    heap_peak = 0;
    watching = true;
    const GenerationOutcome outcome = generate_tree(std::move(seed));
    watching = false;
    check(heap_peak <= generation_budget_bytes + unaccounted_heap_bytes, "heap in use stays within the budget");
    check_store(outcome);
    return 0;
}
