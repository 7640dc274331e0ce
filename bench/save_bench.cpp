// Speed of keeping a tree: the real program's windows with the default tree at 7 iterations with leaves on;
// one drawn frame alone, the same frame ending in a save (read-back, PNG and OBJ written and renamed), and
// the model's text alone. A save must stay well under a second, since the control window waits for it.
// Needs a display (bench/run.sh brings a private Xvfb); writes into a scratch directory of its own.
#include "app/app.h"
#include "generation/generation.h"
#include "panel/panel.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int warm_up_turns = 20;  // main-loop turns to map, size and draw both windows
constexpr int bench_iterations = 7;

void draw_frame() {
    glutSetWindow(scene_setup.main_window);
    display_scene();
}

void frame_alone(benchmark::State& state) {
    for (auto _ : state) draw_frame();
}
BENCHMARK(frame_alone)->Unit(benchmark::kMillisecond);

void frame_with_save(benchmark::State& state) {
    for (auto _ : state) {
        ++control_window.saves_asked;
        draw_frame();
        state.PauseTiming();
        if (control_window.status_line->get_text() != "Saved orvandel-001.png and orvandel-001.obj") {
            state.SkipWithError(control_window.status_line->get_text().c_str());
            break;
        }
        for (const char* name : {"orvandel-001.png", "orvandel-001.obj"}) {
            state.counters[name] = static_cast<double>(fs::file_size(name));
            fs::remove(name);
        }
        state.ResumeTiming();
    }
    state.counters["segments"] = static_cast<double>(tree_geometry.point_x.size() / 2);
    state.counters["leaves"] = static_cast<double>(tree_geometry.leaf_a.size());
}
BENCHMARK(frame_with_save)->Unit(benchmark::kMillisecond);

void model_text(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TreeModel model = obj_model(drawn_tree());
        bytes = model.text.size();
        benchmark::DoNotOptimize(model.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(model_text)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    char pattern[] = "/tmp/orvandel-save-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return EXIT_FAILURE;
    std::error_code error;
    fs::current_path(pattern, error);
    if (error) return EXIT_FAILURE;

    start_program();
    control_window.iterations_spinner->set_int_val(bench_iterations);
    control_window.show_leaves_checkbox->set_int_val(1);
    control_button(generate_button);
    for (int turn = 0; turn < warm_up_turns; ++turn) {
        idle_redisplay();
        glutMainLoopEvent();
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path("/", error);
    fs::remove_all(pattern, error);
    return EXIT_SUCCESS;
}
