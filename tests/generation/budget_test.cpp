// The budget-aware rewriting step on small budgets: the exact limit, refusal before any draw when even the
// shortest choices cannot fit, and lower bounds that stay bounds when successors delete symbols.
#include "generation/internal.h"
#include "tests/generation/fixture.h"

#include <string>

namespace {

using BudgetTest = GenerationTest;
using generation_internal::rewrite_within;

constexpr std::size_t choice_block_bytes = 8;  // the drawn choices are kept 64 to a block

TEST_F(BudgetTest, ExactLengthDecidesAtTheLimit) {
    tree_parameters.rule2_successor = std::string(20, 'A');  // r >= 16384
    tree_parameters.rule3_successor = std::string(10, 'B');
    struct Case {
        std::size_t budget;
        int r;
        bool fits;
        std::size_t draws;
    };
    const std::size_t held_short = 1 + choice_block_bytes + 10;  // old word, choices, new word
    const Case cases[] = {
        {held_short, 0, true, 1},
        {held_short - 1, 0, false, 1},
        {held_short, 32767, false, 1},          // the long successor does not fit
        {held_short + 10, 32767, true, 1},
        {10, 0, false, 0},                      // even the short successor cannot fit: no draw at all
    };
    for (const Case& c : cases) {
        std::string word = "X";
        script_constant(c.r);
        EXPECT_EQ(rewrite_within(word, 1, c.budget), c.fits) << c.budget << " r=" << c.r;
        EXPECT_EQ(word, c.fits ? (c.r == 0 ? std::string(10, 'B') : std::string(20, 'A')) : "X");
        EXPECT_EQ(draws(), c.draws) << c.budget << " r=" << c.r;
    }
}

TEST_F(BudgetTest, HopelessRunsAreRefusedBeforeAnyDraw) {
    tree_parameters.rule2_successor = "XX";
    tree_parameters.rule3_successor = "XX";
    // Five doublings from X: the last step holds 16 + 32 bytes at least.
    for (const std::size_t budget : {std::size_t{47}, std::size_t{20}, std::size_t{2}}) {
        std::string word = "X";
        script_constant(0);
        EXPECT_FALSE(rewrite_within(word, 5, budget)) << budget;
        EXPECT_EQ(draws(), 0u) << budget;
    }
    std::string word = "X";
    script_constant(0);
    EXPECT_TRUE(rewrite_within(word, 5, 1000));
}

// The same with extra rules, on each of their ways: a table, a table with a context rule, and the walk symbol
// by symbol that a many-byte panel symbol takes.
TEST_F(BudgetTest, HopelessRunsOfExtraRulesAreRefusedBeforeAnyDraw) {
    for (const char* context : {"", "Q < Y -> YYY\n"}) {
        for (const char* rule1 : {"F", "\xC3\xA9"}) {
            tree_parameters.rule1_predecessor = rule1;
            tree_parameters.more_rules = std::string(context) + "Y -> YY\nY -> YY : 3";
            for (const std::size_t budget : {std::size_t{47}, std::size_t{20}, std::size_t{2}}) {
                std::string word = "Y";
                script_constant(0);
                EXPECT_FALSE(rewrite_within(word, 5, budget)) << budget << " " << context << rule1;
                EXPECT_EQ(draws(), 0u) << budget;
            }
            std::string word = "Y";
            script_constant(0);
            EXPECT_TRUE(rewrite_within(word, 5, 1000)) << context << rule1;
            EXPECT_EQ(draws(), 1u);
        }
    }
}

TEST_F(BudgetTest, DeletingSuccessorsDoNotInflateTheBound) {
    // X becomes X and forty F, or X and forty G; F is deleted. Always taking the F successor, each step
    // holds 41 + 8 + 41 bytes at most. A bound that took the forty F for symbols that stay would ask 122.
    tree_parameters.rule2_successor = "X" + std::string(40, 'F');
    tree_parameters.rule3_successor = "X" + std::string(40, 'G');
    tree_parameters.rule1_successor = "";
    constexpr std::size_t budget = 41 + choice_block_bytes + 41;
    std::string word = "X";
    script_constant(32767);
    ASSERT_TRUE(rewrite_within(word, 2, budget));
    EXPECT_EQ(word, "X" + std::string(40, 'F'));
    ASSERT_TRUE(rewrite_within(word, 1, budget));
    EXPECT_EQ(word, "X" + std::string(40, 'F'));
}

int spare_releases = 0;
void count_release() { ++spare_releases; }

TEST_F(BudgetTest, SpareMemoryIsGivenBackOnlyWhenInTheWay) {
    tree_parameters.rule2_successor = std::string(10, 'A');
    tree_parameters.rule3_successor = std::string(10, 'A');
    const std::size_t held = 1 + choice_block_bytes + 10;
    struct Case {
        std::size_t spare;
        std::size_t budget;
        bool fits;
        int releases;
    };
    const Case cases[] = {
        {5, held + 5, true, 0},
        {6, held + 5, true, 1},
        {1000, held, true, 1},
        {5, held - 1, false, 0},  // refused on its own account: the spare stays
    };
    for (const Case& c : cases) {
        spare_releases = 0;
        std::string word = "X";
        script_constant(0);
        EXPECT_EQ(rewrite_within(word, 1, c.budget, generation_internal::SpareMemory{c.spare, &count_release}),
                  c.fits);
        EXPECT_EQ(spare_releases, c.releases) << "spare " << c.spare << " budget " << c.budget;
    }
}

TEST_F(BudgetTest, UnlimitedStepMatchesThePublicOne) {
    script_constant(16384);
    std::string word = "F[X]X";
    ASSERT_TRUE(rewrite_within(word, 1, generation_internal::size_limit));
    script_constant(16384);
    EXPECT_EQ(word, rewrite_word("F[X]X"));
}

}  // namespace
