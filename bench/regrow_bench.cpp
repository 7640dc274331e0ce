// Live regrowing while values change: the default tree at 7 iterations, a spinner moved by the user's own
// input, then the one due regrow, as the zero-delay timer runs it. Regrows per second, to set beside the
// spinning tree's frame rate from the frame benchmark. Drives the control window without a display.
#include "generation/generation.h"
#include "panel/panel.h"
#include "toolkit/toolkit.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int iterations = 7;
constexpr double length_drag = 0.05;  // model units per drag, back and forth

// The defaults with Iterations 7, one Generate from the sequence's start, then L: every run regrows the
// same tree.
void grow_default_tree_with_live_regrowing() {
    if (control_window.control_window == nullptr) build_control_window();
    control_button(reset_button);
    update_linked_limits();
    random_source = RandomSource{};
    segment_length = 0.0f;
    control_window.iterations_spinner->set_int_val(iterations);
    control_button(generate_button);
    toggle_live_regrow();
}

// One change of the user's per iteration, undone by the next, each followed by its regrow and a frame's
// linked limits.
template <typename Change>
void regrow_per_change(benchmark::State& state, Change change) {
    grow_default_tree_with_live_regrowing();
    int direction = -1;
    for (auto _ : state) {
        change(direction);
        direction = -direction;
        run_pending_regrow();
        update_linked_limits();
        benchmark::DoNotOptimize(tree_geometry.point_x.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["regrows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    state.counters["segments"] = static_cast<double>(tree_geometry.point_x.size() / 2);
    if (control_window.regrow_pending) state.SkipWithError("a regrow was left due");
}

void theta_max_steps(benchmark::State& state) {
    regrow_per_change(state, [](int direction) { control_window.theta_max_spinner->step(direction); });
}
BENCHMARK(theta_max_steps)->Unit(benchmark::kMillisecond)->UseRealTime();

void length_max_drags(benchmark::State& state) {
    regrow_per_change(state,
                      [](int direction) { control_window.length_max_spinner->drag(direction * length_drag); });
}
BENCHMARK(length_max_drags)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
