// Progress of a long generation run, through a scripted clock: shown only once the run has taken a while,
// rising, ending at 100, never for a short run, and never changing the tree that is grown.
#include "tests/generation/fixture.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

// A clock that moves on by a fixed step at every reading, so a run's length is set by how often it looks.
struct ScriptedClock {
    double now = 0.0;   // seconds
    double step = 0.0;  // seconds per reading
    std::vector<int> shown;
};
ScriptedClock scripted_clock;

double read_clock() {
    const double t = scripted_clock.now;
    scripted_clock.now += scripted_clock.step;
    return t;
}

void record(int percent) { scripted_clock.shown.push_back(percent); }

class Progress : public GenerationTest {
protected:
    GenerationOutcome grow(double seconds_per_reading, int iterations) {
        scripted_clock = ScriptedClock{0.0, seconds_per_reading, {}};
        tree_parameters.iterations = iterations;
        return generate_tree(tree_parameters.seed, ProgressWatch{read_clock, record});
    }
};

TEST_F(Progress, LongRunShowsRisingPercentagesEndingAtHundred) {
    // Each reading of the clock is a tenth of a second: the default 7-step tree becomes a run of seconds.
    const GenerationOutcome outcome = grow(0.1, 7);
    ASSERT_FALSE(outcome.too_large);
    const std::vector<int>& shown = scripted_clock.shown;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_LT(shown.front(), 100);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i], shown[i - 1]) << "at showing " << i;
        EXPECT_LE(shown[i], 100);
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 100), 1) << "100 only once the run is done";
}

TEST_F(Progress, ShortRunShowsNothing) {
    for (const double step : {0.0, 0.001}) {
        SCOPED_TRACE(step);
        reset_program_state();
        grow(step, 7);
        EXPECT_TRUE(scripted_clock.shown.empty());
    }
}

TEST_F(Progress, WatchingChangesNothingInTheTree) {
    tree_parameters.iterations = 7;
    generate_tree(tree_parameters.seed);
    const TreeGeometry unwatched = tree_geometry;
    const std::string word = current_word;
    const int next_draw = next_random();

    reset_program_state();
    grow(0.1, 7);
    ASSERT_FALSE(scripted_clock.shown.empty());
    EXPECT_EQ(tree_geometry.point_x, unwatched.point_x);
    EXPECT_EQ(tree_geometry.point_y, unwatched.point_y);
    EXPECT_EQ(tree_geometry.point_z, unwatched.point_z);
    EXPECT_EQ(tree_geometry.leaf_a, unwatched.leaf_a);
    EXPECT_EQ(current_word, word);
    EXPECT_EQ(next_random(), next_draw);
}

TEST_F(Progress, RefusedRunNeverShowsHundred) {
    tree_parameters.rule2_successor = std::string(40, 'X');
    const GenerationOutcome outcome = grow(0.1, 7);
    ASSERT_TRUE(outcome.too_large);
    for (const int percent : scripted_clock.shown) EXPECT_LT(percent, 100);
}

// The work the run has done, as the thread's CPU time (the kernel's zero-filling of fresh memory
// included): a clock that other load on the machine does not move.
struct WorkClock {
    std::vector<std::pair<double, int>> shown;  // (seconds of work, percent)
};
WorkClock work_clock;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
void record_at_work(int percent) { work_clock.shown.emplace_back(thread_seconds(), percent); }

// A tree whose time goes mostly into the store (rule 1 makes eleven segments of every one; 11.7 million): the line comes
// early and its percentage follows the work done, with no jump at the end.
TEST_F(Progress, PercentageFollowsTheWorkDone) {
    tree_parameters.rule1_successor = "FFFFFFFFFFF";
    tree_parameters.iterations = 7;  // 11.7 million segments
    tree_parameters.show_leaves = 1;
    work_clock = WorkClock{};
    const double start = thread_seconds();
    const GenerationOutcome outcome = generate_tree(tree_parameters.seed, ProgressWatch{thread_seconds, record_at_work});
    const double total = thread_seconds() - start;
    ASSERT_FALSE(outcome.too_large);
    if (total < 0.6) GTEST_SKIP() << "the run took only " << total << " s here";

    const auto& shown = work_clock.shown;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.front().first - start, 0.5) << "the first line comes within half a second";
    constexpr double allowed_points = 25.0;
    for (const auto& [at, percent] : shown) {
        const double share = 100.0 * (at - start) / total;
        EXPECT_NEAR(percent, share, allowed_points) << "at " << at - start << " s of " << total << " s";
    }
    // Lines come at most every progress_interval_seconds, so on a short run each step is a large share of it:
    // a step may be the share of work between two lines, and a little more for the clock's grain.
    const double allowed_step = std::max(allowed_points, 100.0 * 1.5 * progress_interval_seconds / total);
    for (std::size_t i = 1; i + 1 < shown.size(); ++i)
        EXPECT_LE(shown[i].second - shown[i - 1].second, allowed_step) << "step " << i << " of a " << total << " s run";
}

// Asked to stop: the run ends at the ask that said yes and says it was stopped; asked and never told to stop,
// it grows the very tree it grows unwatched. The asks come often: never more than a few milliseconds of the
// run's own work apart, on the 1.77-million-segment line (every F eleven, six times).
struct StopScript {
    int asks = 0;
    int stop_at = 0;  // the ask that says yes; 0: none does
    double last_ask = 0.0;     // thread seconds
    double longest_gap = 0.0;  // seconds of work between two asks
};
StopScript stop_script;

bool scripted_stop() {
    const double now = thread_seconds();
    if (stop_script.asks > 0) stop_script.longest_gap = std::max(stop_script.longest_gap, now - stop_script.last_ask);
    stop_script.last_ask = now;
    return ++stop_script.asks == stop_script.stop_at;
}

TEST_F(Progress, StopEndsTheRunAtTheAskThatSaysYes) {
    for (const int stop_at : {1, 2, 5}) {
        SCOPED_TRACE(stop_at);
        reset_program_state();
        tree_parameters.iterations = 7;
        stop_script = StopScript{0, stop_at, 0.0, 0.0};
        const GenerationOutcome outcome = generate_tree(tree_parameters.seed, ProgressWatch{nullptr, nullptr, scripted_stop});
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.too_large);
        EXPECT_EQ(stop_script.asks, stop_at) << "no work after the stop";
    }
}

TEST_F(Progress, StopIsAskedOftenAndNeverChangesTheTree) {
    tree_parameters.seed = "F";
    tree_parameters.rule1_successor = "FFFFFFFFFFF";
    tree_parameters.iterations = 6;
    const GenerationOutcome unwatched = generate_tree(tree_parameters.seed);
    const std::vector<float> unwatched_x = tree_geometry.point_x;
    const int next_draw = next_random();

    reset_program_state();
    tree_parameters.seed = "F";
    tree_parameters.rule1_successor = "FFFFFFFFFFF";
    tree_parameters.iterations = 6;
    const double started = thread_seconds();
    stop_script = StopScript{0, 0, started, 0.0};
    const GenerationOutcome outcome = generate_tree(tree_parameters.seed, ProgressWatch{nullptr, nullptr, scripted_stop});
    const double run_seconds = thread_seconds() - started;
    ASSERT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.segments, 1771561u);
    EXPECT_EQ(outcome.segments, unwatched.segments);
    EXPECT_EQ(tree_geometry.point_x, unwatched_x);
    EXPECT_EQ(next_random(), next_draw);
    EXPECT_GT(stop_script.asks, 10);
    // No stretch of the run goes unasked for long: measured against the run's own work, so that a slower build
    // (the sanitizers') is held to the same share: at most a fifth, where an optimised build shows some 6 ms of
    // a 140 ms run.
    constexpr double longest_allowed_share = 1.0 / 5.0;
    EXPECT_LT(stop_script.longest_gap, longest_allowed_share * run_seconds)
        << "longest gap " << stop_script.longest_gap << " s of a " << run_seconds << " s run";
}

}  // namespace
