// Writing a tree as a GLB into a file: the default 7-iteration tree with leaves, and the biggest tree under
// the mesh budget (the same values with the seed repeated as often as the budget allows). Reports the file's
// size and how far the process's resident memory peaked above what it held before the write (the store
// included). Writes into a scratch directory of its own; no display.
// With --table instead: bytes, vertices and triangles per level of detail for each kind of GLB, for the default
// tree, the 7-iteration tree with leaves, the bundled presets and the biggest tree under the budget.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "model/glb.h"
#include "model/look.h"
#include "model/model.h"
#include "model/recipe.h"

namespace {

namespace fs = std::filesystem;

constexpr int bench_iterations = 7;
constexpr double mib = 1024.0 * 1024.0;

// kB from a "Name:   123 kB" line of /proc/self/status.
double status_kib(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name) {
            double kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Starts a new peak of resident memory (VmHWM) from the present size.
void reset_peak() {
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
}

// As the program's first Generate: the random sequence and the segment length at their start.
void grow(const std::string& seed) {
    random_source = RandomSource{};
    segment_length = 0.0f;
    tree_parameters = default_tree_parameters();
    tree_parameters.iterations = bench_iterations;
    tree_parameters.show_leaves = 1;
    tree_parameters.seed = seed;
    generate_tree(seed);
}

DrawnTree drawn() { return drawn_from_records(true); }

void write_file(benchmark::State& state) {
    const fs::path scratch = fs::temp_directory_path() / ("orvandel-glb-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path file = scratch / "orvandel-001.glb";
    GlbWritten written;
    double peak_above = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = status_kib("VmRSS:");
        reset_peak();
        state.ResumeTiming();
        std::FILE* out = std::fopen(file.c_str(), "wb");
        written = write_glb(drawn(), "orvandel-recipe 1\n", [out](const char* data, std::size_t size) {
            return out != nullptr && std::fwrite(data, 1, size, out) == size;
        });
        const bool closed = out != nullptr && std::fclose(out) == 0;
        state.PauseTiming();
        peak_above = std::max(peak_above, (status_kib("VmHWM:") - before) / 1024.0);
        if (!written.ok || !closed) {
            state.SkipWithError(written.message.c_str());
            break;
        }
        fs::remove(file);
        state.ResumeTiming();
    }
    fs::remove_all(scratch);
    state.counters["segments"] = static_cast<double>(written.counts.segments);
    state.counters["leaves"] = static_cast<double>(written.counts.leaves);
    state.counters["file_MiB"] = static_cast<double>(written.bytes) / mib;
    state.counters["peak_above_MiB"] = peak_above;
}

void default_tree(benchmark::State& state) {
    grow(default_tree_parameters().seed);
    write_file(state);
}
BENCHMARK(default_tree)->Unit(benchmark::kMillisecond);

// The seed repeated grows that many default trees side by side, each from its own random draws; the most
// copies whose mesh fits the budget.
void biggest_tree_under_budget(benchmark::State& state) {
    const std::string one = default_tree_parameters().seed;
    grow(one);
    const std::uint64_t per_copy = plan_glb(drawn()).mesh_bytes;
    std::size_t copies = static_cast<std::size_t>(glb_budget_bytes / per_copy);
    std::string seed;
    for (;;) {
        seed.clear();
        for (std::size_t k = 0; k < copies; ++k) seed += one;
        grow(seed);
        if (plan_glb(drawn()).fits || copies == 1) break;
        --copies;
    }
    state.counters["seed_copies"] = static_cast<double>(copies);
    write_file(state);
}
BENCHMARK(biggest_tree_under_budget)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The table ----------------------------------------------------------------------------------------------

void table_rows(const std::string& name) {
    struct Kind {
        const char* name;
        GlbOptions options;
    };
    std::vector<Kind> kinds(5);
    kinds[0].name = "plain";
    kinds[1].name = "quantized";
    kinds[1].options.encoding = GlbEncoding::quantized;
    kinds[2].name = "meshopt";
    kinds[2].options.encoding = GlbEncoding::meshopt;
    kinds[3].name = "plain, levels";
    kinds[3].options.levels = true;
    kinds[4].name = "plain, pipe";
    kinds[4].options.thickness = GlbThickness::pipe;
    const DrawnTree tree = drawn_from_records(tree_parameters.show_leaves != 0);
    for (const Kind& kind : kinds) {
        std::uint64_t bytes = 0;
        const GlbWritten written = write_glb(
            tree, "orvandel-recipe 1\n",
            [&bytes](const char*, std::size_t size) {
                bytes += size;
                return true;
            },
            kind.options);
        std::printf("| %s | %zu | %s | ", name.c_str(), written.counts.segments, kind.name);
        if (!written.ok) {
            std::printf("%s |\n", written.message.c_str());
            continue;
        }
        std::printf("%.2f |", static_cast<double>(bytes) / mib);
        for (const GlbLevel& level : written.levels) std::printf(" %zu / %zu |", level.vertices, level.triangles);
        std::printf("\n");
        std::fflush(stdout);
    }
}

void grow_recipe(const Recipe& recipe) {
    tree_parameters = recipe.values;
    random_source = RandomSource{};
    random_source.state = recipe.random_state;
    segment_length = recipe.segment_length;
    generate_tree(recipe.values.seed);
}

void table() {
    std::printf("| tree | segments | kind | MiB | LOD0 vertices / triangles | LOD1 | LOD2 |\n|---|---|---|---|---|---|---|\n");
    random_source = RandomSource{};
    segment_length = 0.0f;
    tree_parameters = default_tree_parameters();
    generate_tree(tree_parameters.seed);
    table_rows("default (6 iterations, no leaves)");
    grow(default_tree_parameters().seed);
    table_rows("7 iterations, leaves");
    for (const RecipePreset& preset : recipe_presets()) {
        const RecipeRead read = read_recipe(preset.text);
        if (!read.ok) continue;
        grow_recipe(read.recipe);
        table_rows(std::string("preset ") + preset.name);
    }
    // The most copies of the 7-iteration seed whose plain mesh fits the budget.
    const std::string one = default_tree_parameters().seed;
    grow(one);
    std::size_t copies = static_cast<std::size_t>(glb_budget_bytes / plan_glb(drawn()).mesh_bytes);
    std::string seed;
    for (;;) {
        seed.clear();
        for (std::size_t k = 0; k < copies; ++k) seed += one;
        grow(seed);
        if (plan_glb(drawn()).fits || copies == 1) break;
        copies = copies * 9 / 10;
    }
    table_rows("biggest under budget (" + std::to_string(copies) + " copies, 7 iterations, leaves)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--table") {
        table();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
