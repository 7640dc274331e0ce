// Whole generation runs: the snapshot, the store checked against the word by a separate scan, the length
// carried between runs, and the memory budget (refused quickly, store and word left empty).
#include "tests/generation/allocation_probe.h"
#include "tests/generation/fixture.h"

#include <cmath>
#include <string>

namespace {

// Runs generate_tree end to end and checks what it leaves behind: tree_parameters goes in, and
// generation_snapshot, current_word, tree_geometry and segment_length come out beside the returned
// outcome. A run rewrites the seed once per iteration, then interprets the last word into points
// and leaf offsets. This state is global, so parameters and scripts must be set before the run,
// and a second run in the same test meets the length and the store blocks left by the first. The
// budget tests wrap the call in an AllocationProbe, so they check how early a run is refused as
// well as the refusal.
constexpr std::size_t mebibyte = std::size_t{1024} * 1024;
// Compared as a whole string, so a change to the budget or the wording must be made here too. 512
// MiB is 536,870,912 bytes.
const char* const too_large_message = "Tree too large: more than 512 MiB; lower Iterations or shorten the rules";

class GenerateTest : public GenerationTest {
protected:
    static void expect_empty_store() {
        EXPECT_TRUE(tree_geometry.point_x.empty());
        EXPECT_TRUE(tree_geometry.point_y.empty());
        EXPECT_TRUE(tree_geometry.point_z.empty());
        EXPECT_TRUE(tree_geometry.point_depth.empty());
        EXPECT_TRUE(tree_geometry.leaf_a.empty());
        EXPECT_TRUE(tree_geometry.leaf_b.empty());
        EXPECT_TRUE(tree_geometry.leaf_c.empty());
    }

    // A refused run must leave neither a word nor part of a store, so both are checked along with
    // the outcome.
    static void expect_too_large(const GenerationOutcome& outcome) {
        EXPECT_TRUE(outcome.too_large);
        EXPECT_EQ(outcome.message, too_large_message);
        EXPECT_TRUE(current_word.empty());
        expect_empty_store();
    }

    // Checks the store against the word: the k-th F of the word is segment k, at its bracket depth, and
    // every F at the leaf depth has one triple. Only for words whose brackets balance.
    static void expect_store_matches_word(const GenerationOutcome& outcome) {
        // One entry per point, so two per F: F[F]F gives 1, 1, 2, 2, 1, 1.
        std::vector<std::int32_t> depths;
        std::size_t leaf_count = 0;
        std::int32_t depth = 1;
        for (const char symbol : current_word) {
            if (symbol == '[') ++depth;
            if (symbol == ']') --depth;
            // A failed ASSERT returns from this helper only; the calling test goes on with its
            // next line.
            ASSERT_GE(depth, 1) << "unbalanced word";
            if (symbol == 'F') {
                depths.push_back(depth);
                depths.push_back(depth);
                // Adds 1 when this F is at the leaf depth, which is the iteration count in the
                // snapshot of the run, not the one now in tree_parameters.
                leaf_count += depth == generation_snapshot.generated_iterations;
            }
        }
        ASSERT_EQ(depth, 1) << "unbalanced word";
        EXPECT_EQ(tree_geometry.point_depth, depths);
        EXPECT_EQ(tree_geometry.point_x.size(), depths.size());
        EXPECT_EQ(tree_geometry.point_y.size(), depths.size());
        EXPECT_EQ(tree_geometry.point_z.size(), depths.size());
        EXPECT_EQ(tree_geometry.leaf_a.size(), leaf_count);
        EXPECT_EQ(tree_geometry.leaf_b.size(), leaf_count);
        EXPECT_EQ(tree_geometry.leaf_c.size(), leaf_count);
        for (const std::vector<float>* offsets : {&tree_geometry.leaf_a, &tree_geometry.leaf_b, &tree_geometry.leaf_c}) {
            for (const float offset : *offsets) {
                // The ends of the offset range: a draw r gives r / 32767 * 0.015 + 0.005, so 0.005
                // for r = 0 and 0.02 for r = 32767.
                ASSERT_GE(offset, 0.005f);
                ASSERT_LE(offset, 0.02f);
            }
        }
        EXPECT_FALSE(outcome.too_large);
        EXPECT_TRUE(outcome.message.empty());
        EXPECT_EQ(outcome.symbols, current_word.size());
        EXPECT_EQ(outcome.segments, depths.size() / 2);
        EXPECT_EQ(outcome.leaves, leaf_count);
    }
};

TEST_F(GenerateTest, EmptySeedUpdatesTheSnapshotAndDrawsNothing) {
    tree_parameters.iterations = 3;
    tree_parameters.scale_factor = 2.5f;
    // With nothing scripted, a single draw already fails the test.
    script({});
    const GenerationOutcome outcome = generate_tree("");
    EXPECT_EQ(generation_snapshot.generated_iterations, 3);
    EXPECT_EQ(generation_snapshot.generated_scale, 2.5f);
    EXPECT_EQ(current_word, "");
    expect_empty_store();
    EXPECT_FALSE(outcome.too_large);
    EXPECT_EQ(draws(), 0u);
}

TEST_F(GenerateTest, DefaultRunsMatchTheirWords) {
    for (const int iterations : {6, 7}) {
        tree_parameters.iterations = iterations;
        const GenerationOutcome outcome = generate_tree(default_seed);
        EXPECT_EQ(generation_snapshot.generated_iterations, iterations);
        EXPECT_EQ(generation_snapshot.generated_scale, 1.5f);
        expect_store_matches_word(outcome);
        EXPECT_GT(outcome.leaves, 0u);
    }
}

// No symbol of the seed has a rule here, so seven rewriting steps must return it as it was. The
// four draws are one length for each of the three F and one angle for the +; no F reaches depth 7,
// so no leaf draws are added.
TEST_F(GenerateTest, SeedWithoutRuleSymbolsIsInterpretedUnchanged) {
    tree_parameters.rule1_predecessor = "A";
    tree_parameters.rule2_predecessor = "B";
    tree_parameters.iterations = 7;
    script_constant(0);
    const GenerationOutcome outcome = generate_tree("F[+F]F");
    EXPECT_EQ(current_word, "F[+F]F");
    EXPECT_EQ(outcome.segments, 3u);
    EXPECT_EQ(draws(), 4u);  // only the interpretation draws
}

TEST_F(GenerateTest, RewritingDrawsComeBeforeInterpretationDraws) {
    // One iteration is one rewriting step, so the X is replaced once and the resulting +F is
    // interpreted directly.
    tree_parameters.iterations = 1;
    tree_parameters.rule2_successor = "+F";
    tree_parameters.rule3_successor = "-F";
    segment_length = 0.5f;
    // The choice of "+F", the turn (35), the next length, the leaf triple (depth 1 is the leaf depth).
    script({16384, 0, 0, 0, 0, 0});
    generate_tree("X");
    EXPECT_EQ(current_word, "+F");
    EXPECT_EQ(unused_draws(), 0u);
    ASSERT_EQ(segments(), 1u);
    EXPECT_GT(tree_geometry.point_x[1], 0.0f);  // turned by -35: toward larger x
    // The sine of -35 degrees is about -0.57, so with length 0.5 the end lies at about x = 0.29.
    // The comparison is exact and therefore needs the interpreter's 3.14 in place of pi.
    EXPECT_EQ(tree_geometry.point_x[1], -static_cast<float>(std::sin(-35 * 3.14 / 180) * 0.5));
}

TEST_F(GenerateTest, FirstSegmentUsesTheLengthLeftByThePreviousRun) {
    tree_parameters.iterations = 3;
    generate_tree(default_seed);
    // The length drawn by the last F of this run, kept in the global until the next run's first F
    // uses it.
    const float carried = segment_length;
    ASSERT_GT(carried, 0.0f);

    // New lengths, scale and iterations apply only from the second segment on.
    tree_parameters.length_min = 1.5f;
    tree_parameters.length_max = 1.5f;
    tree_parameters.scale_factor = 5.0f;
    tree_parameters.iterations = 1;
    script_constant(0);
    generate_tree("F");
    // The one iteration turns F into FF, so points 0 and 1 belong to the segment with the old
    // length, 2 and 3 to the one with the new.
    ASSERT_EQ(segments(), 2u);
    EXPECT_EQ(tree_geometry.point_z[0], 0.7f);
    EXPECT_EQ(tree_geometry.point_z[1], 0.7f - carried);
    // Equal bounds make the draw irrelevant: 1.5 * 5 * 0.1 / (1 iteration * 2.5) = 0.3. The casts
    // repeat the program's mix of float and double, which the exact comparison below depends on.
    const float fresh = static_cast<float>(static_cast<double>(1.5f) * 5.0f * static_cast<double>(0.1f) / 2.5);
    EXPECT_EQ(tree_geometry.point_z[3], tree_geometry.point_z[2] - fresh);
}

TEST_F(GenerateTest, DeepNestingInARun) {
    tree_parameters.iterations = 1;
    const std::string seed = std::string(1000000, '[') + "F" + std::string(1000000, ']');
    const GenerationOutcome outcome = generate_tree(seed);
    EXPECT_FALSE(outcome.too_large);
    EXPECT_EQ(outcome.segments, 2u);
    // The F becomes FF inside a million open brackets, so all four points are at depth 1 +
    // 1,000,000.
    EXPECT_EQ(tree_geometry.point_depth, (std::vector<std::int32_t>{1000001, 1000001, 1000001, 1000001}));
}

TEST_F(GenerateTest, LastWordIsLetGoAndStoreBlocksAreReusedOrRenewed) {
    tree_parameters.iterations = 7;
    generate_tree(default_seed);
    ASSERT_GT(current_word.capacity(), 100000u);
    const std::size_t big_points = tree_geometry.point_x.size();
    EXPECT_EQ(tree_geometry.point_x.capacity(), big_points);  // grown once, to exactly its size

    tree_parameters.iterations = 1;
    generate_tree("F");
    EXPECT_LT(current_word.capacity(), 100u);
    EXPECT_EQ(tree_geometry.point_x.size(), 4u);
    EXPECT_EQ(tree_geometry.point_x.capacity(), big_points);  // a smaller tree reuses the block

    // One step doubles the big_points F to 2 * big_points segments, and two points each make 4 *
    // big_points, more than the old block holds.
    generate_tree(std::string(big_points, 'F'));
    EXPECT_EQ(tree_geometry.point_x.size(), 4 * big_points);
    EXPECT_EQ(tree_geometry.point_x.capacity(), 4 * big_points);  // a bigger one gets a new exact block

    // A word that shrinks while rewriting does not keep its old block either.
    tree_parameters.rule1_successor = "";
    script_constant(16384);
    // The step erases all 100,000 F and replaces X by rule 2's text, since a draw of 16384 is the
    // lowest that picks rule 2 over rule 3.
    generate_tree(std::string(100000, 'F') + "X");
    EXPECT_EQ(current_word, default_rule2_successor);
    EXPECT_LT(current_word.capacity(), 100u);
}

TEST_F(GenerateTest, ClearGeometryFreesEverySequence) {
    // Makes depth 1 the leaf depth, so that the three F fill the leaf sequences too and all seven
    // have a block to free.
    generation_snapshot.generated_iterations = 1;
    script_constant(0);
    interpret_branch("FFF", 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, 1);
    ASSERT_EQ(leaves(), 3u);
    clear_geometry();
    const TreeGeometry& g = tree_geometry;
    for (const std::size_t capacity : {g.point_x.capacity(), g.point_y.capacity(), g.point_z.capacity(),
                                       g.point_depth.capacity(), g.leaf_a.capacity(), g.leaf_b.capacity(),
                                       g.leaf_c.capacity()}) {
        EXPECT_EQ(capacity, 0u);
    }
}

// Both choices for X are equally long, so the draws cannot change the growth. The word would have
// 40^3 = 64,000 symbols after three steps and 2,560,000 after four, already above the 1 MiB
// checked below. The run must therefore be refused before the fourth word gets its memory,
// although the budget itself would only be passed at the sixth, with about 4.1 billion symbols.
TEST_F(GenerateTest, FortyFoldRuleIsRefusedBeforeAnyBigAllocation) {
    tree_parameters.rule2_successor = std::string(40, 'X');
    tree_parameters.rule3_successor = std::string(40, 'X');
    tree_parameters.iterations = 7;
    const AllocationProbe probe;
    const GenerationOutcome outcome = generate_tree("X");
    // Read before the checks, so that their own allocations cannot enter the figure.
    const std::size_t largest = probe.largest_bytes();
    expect_too_large(outcome);
    // The snapshot is updated even when the run is refused.
    EXPECT_EQ(generation_snapshot.generated_iterations, 7);
    if (AllocationProbe::available()) {
        EXPECT_LT(largest, mebibyte);
    }
}

TEST_F(GenerateTest, HugeSeedIsRefusedBeforeAnyBigAllocation) {
    tree_parameters.iterations = 3;  // F -> FF: 300 MB would become 600 MB
    std::string seed(300 * 1000 * 1000, 'F');
    const AllocationProbe probe;
    // Moved, because a copy made for the call would be a 300 MB allocation of its own and break
    // the limit below. The seed is also built before the probe for that reason.
    const GenerationOutcome outcome = generate_tree(std::move(seed));
    const std::size_t largest = probe.largest_bytes();
    expect_too_large(outcome);
    if (AllocationProbe::available()) {
        EXPECT_LT(largest, mebibyte);
    }
}

TEST_F(GenerateTest, StoreThatWouldNotFitIsRefusedBeforeItIsBuilt) {
    // 160,000 F doubled seven times: a 20 MB word whose 655 MB of segments would pass the budget.
    tree_parameters.iterations = 7;
    const AllocationProbe probe;
    // 160,000 * 2^7 = 20,480,000 segments, each with two points of three floats and a depth, 32
    // bytes in all, which gives the 655 MB. The word alone passes the budget, so the refusal has
    // to come between rewriting and interpreting.
    const GenerationOutcome outcome = generate_tree(std::string(160000, 'F'));
    const std::size_t largest = probe.largest_bytes();
    expect_too_large(outcome);
    if (AllocationProbe::available()) {
        EXPECT_GT(largest, 16 * mebibyte);  // the 20 MB word itself was built
        EXPECT_LT(largest, 32 * mebibyte);
    }
}

TEST_F(GenerateTest, RunAfterARefusedRunWorksNormally) {
    // Rule 3 keeps its default text, so only draws of 16384 and more grow forty X. The refusal
    // thus depends on the fixed sequence each test starts with, and the ASSERT below makes sure it
    // really happened.
    tree_parameters.rule2_successor = std::string(40, 'X');
    tree_parameters.iterations = 7;
    ASSERT_TRUE(generate_tree("X").too_large);

    tree_parameters.rule2_successor = default_rule2_successor;
    const GenerationOutcome outcome = generate_tree(default_seed);
    expect_store_matches_word(outcome);
    EXPECT_GT(outcome.segments, 10000u);
}

}  // namespace
