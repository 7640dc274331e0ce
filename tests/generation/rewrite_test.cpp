// One rewriting step: rule order, whole-text predecessor matching, one draw per stochastic symbol,
// successors appended verbatim.
#include "tests/generation/fixture.h"

#include <string>
#include <vector>

namespace {

using RewriteTest = GenerationTest;

constexpr int low_choice = 16383;   // highest r that takes rule3_successor
constexpr int high_choice = 16384;  // lowest r that takes rule2_successor

TEST_F(RewriteTest, DefaultRulesOnPlainWords) {
    struct Case {
        const char* word;
        std::vector<int> draws;
        std::string expected;
    };
    const std::string high = default_rule2_successor;
    const std::string low = default_rule3_successor;
    const Case cases[] = {
        {"", {}, ""},
        {"F", {}, "FF"},
        {"X", {low_choice}, low},
        {"X", {high_choice}, high},
        {"X", {0}, low},
        {"X", {32767}, high},
        {"F[X]Y", {high_choice}, "FF[" + high + "]Y"},
        {"XX", {32767, 0}, high + low},  // draws in order of occurrence
        {"XX", {0, 32767}, low + high},
        {"+-()f]", {}, "+-()f]"},
    };
    for (const Case& c : cases) {
        script(c.draws);
        EXPECT_EQ(rewrite_word(c.word), c.expected) << '"' << c.word << '"';
        EXPECT_EQ(draws(), c.draws.size()) << '"' << c.word << '"';
    }
}

TEST_F(RewriteTest, StochasticRuleIsTestedBeforeRuleOne) {
    tree_parameters.rule1_predecessor = "X";
    tree_parameters.rule1_successor = "never";
    tree_parameters.rule2_successor = "A";
    tree_parameters.rule3_successor = "B";
    script({32767, 0});
    EXPECT_EQ(rewrite_word("XFX"), "AFB");
    EXPECT_EQ(draws(), 2u);
}

TEST_F(RewriteTest, PredecessorMustEqualTheWholeOneSymbolText) {
    struct Case {
        const char* rule1;
        const char* rule2;
        const char* expected;
        std::size_t draws;
    };
    // Word "FXf": with the defaults it would become "FF", a successor and "f".
    const Case cases[] = {
        {"FF", "X", "F.f", 1},  // longer than one symbol: rule 1 never applies
        {"", "X", "F.f", 1},
        {"f", "X", "F.1", 1},   // case-sensitive: f matches only f
        {" F", "X", "F.f", 1},  // a blank makes the field two symbols long
        {"F ", "X", "F.f", 1},
        {"F", " X", "1Xf", 0},
        {"F", "", "1Xf", 0},
        {"F", "XX", "1Xf", 0},
    };
    tree_parameters.rule1_successor = "1";
    tree_parameters.rule2_successor = ".";
    tree_parameters.rule3_successor = ".";
    for (const Case& c : cases) {
        tree_parameters.rule1_predecessor = c.rule1;
        tree_parameters.rule2_predecessor = c.rule2;
        script(std::vector<int>(c.draws, 0));
        EXPECT_EQ(rewrite_word("FXf"), c.expected) << '"' << c.rule1 << "\" \"" << c.rule2 << '"';
        EXPECT_EQ(draws(), c.draws);
    }
}

TEST_F(RewriteTest, SuccessorsAreNotRewrittenAgainInTheSameStep) {
    tree_parameters.rule1_successor = "FX";  // contains the stochastic symbol
    tree_parameters.rule2_successor = "XF";  // contains both symbols
    tree_parameters.rule3_successor = "XF";
    script({0});
    EXPECT_EQ(rewrite_word("FX"), "FXXF");
    EXPECT_EQ(draws(), 1u);
}

TEST_F(RewriteTest, EmptySuccessorDeletesItsSymbol) {
    tree_parameters.rule1_successor = "";
    tree_parameters.rule3_successor = "";
    script({0, 0});
    EXPECT_EQ(rewrite_word("AFXBXF"), "AB");
}

TEST_F(RewriteTest, RuleThreePredecessorTakesNoPart) {
    for (const char* text : {"X", "F", "", "anything"}) {
        tree_parameters.rule3_predecessor = text;
        script({0, 32767});
        EXPECT_EQ(rewrite_word("XFX"), default_rule3_successor + "FF" + default_rule2_successor) << text;
    }
}

// A text of `length` bytes counting up from `first`, so that a piece copied from the wrong place shows.
std::string counting_text(char first, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(first + static_cast<char>(i % 64));
    return text;
}

TEST_F(RewriteTest, LongWordsWithSuccessorsShortAndLong) {
    // Words of hundreds of symbols and X, with successors from empty to far longer than a symbol's usual
    // few bytes. The k-th X takes rule2_successor when k % 3 == 0, so both kinds of choice keep occurring.
    struct Case {
        const char* unit;  // the word is this repeated
        std::size_t repeats;
        std::size_t rule1_length;
        std::size_t rule2_length;
        std::size_t rule3_length;
    };
    const Case cases[] = {
        {"aXFbX", 300, 2, 27, 21},  // the default lengths
        {"XFb", 300, 0, 32, 33},
        {"FX", 200, 33, 0, 1},
        {"[XX]+", 100, 31, 100, 32},
        {"X", 1000, 1, 64, 0},
        {"Fc", 500, 100, 1, 1},  // no stochastic symbol at all
        {"-", 700, 5, 5, 5},     // nothing to replace
    };
    for (const Case& c : cases) {
        tree_parameters.rule1_successor = counting_text('0', c.rule1_length);
        tree_parameters.rule2_successor = counting_text('@', c.rule2_length);
        tree_parameters.rule3_successor = counting_text('!', c.rule3_length);
        std::string word;
        for (std::size_t i = 0; i < c.repeats; ++i) word += c.unit;
        std::vector<int> values;
        std::string expected;
        for (const char symbol : word) {
            if (symbol == 'X') {
                const bool high = values.size() % 3 == 0;
                values.push_back(high ? high_choice : low_choice);
                expected += high ? tree_parameters.rule2_successor : tree_parameters.rule3_successor;
            } else if (symbol == 'F') {
                expected += tree_parameters.rule1_successor;
            } else {
                expected += symbol;
            }
        }
        script(values);
        EXPECT_EQ(rewrite_word(word), expected) << c.unit << " x" << c.repeats;
        EXPECT_EQ(draws(), values.size()) << c.unit << " x" << c.repeats;
    }
}

TEST_F(RewriteTest, UnscriptedChoicesFollowTheSequenceDrawByDraw) {
    // The choices of a step are drawn together; they must be the draws next_random() hands out, in order,
    // and leave the sequence where those draws would.
    tree_parameters.rule2_successor = "1";
    tree_parameters.rule3_successor = "0";
    for (const std::size_t count : {1, 3, 4, 5, 63, 64, 67, 203}) {
        random_source = RandomSource{};
        next_random();  // start away from the first state
        const RandomSource start = random_source;
        const std::string word = rewrite_word(std::string(count, 'X'));
        const std::uint32_t state_after = random_source.state;
        random_source = start;
        std::string expected;
        for (std::size_t i = 0; i < count; ++i) expected += next_random() >= high_choice ? '1' : '0';
        EXPECT_EQ(word, expected) << count;
        EXPECT_EQ(state_after, random_source.state) << count;
    }
}

TEST_F(RewriteTest, AnyByteIsASymbol) {
    tree_parameters.rule1_predecessor = std::string(1, '\xff');
    tree_parameters.rule1_successor = std::string("\0\xff", 2);
    script({});
    EXPECT_EQ(rewrite_word(std::string("a\xff\0", 3)), std::string("a\0\xff\0", 4));
}

// One typed character in a predecessor field matches that character in the word, whatever its length in
// UTF-8; a text of two characters, or bytes that are not one well-formed character, still never matches.
TEST_F(RewriteTest, AMultiByteCharacterIsOneSymbol) {
    struct Case {
        const char* rule1;
        const char* rule2;
        const char* word;
        std::vector<int> draws;
        const char* expected;
    };
    // rule1_successor "FF"; rule2's successors are "A" (high) and "B" (low) here.
    const Case cases[] = {
        {"\u00e9", "X", "\u00e9", {}, "FF"},                                    // é, two bytes
        {"\u65e5", "X", "a\u65e5\u672c\u65e5", {}, "aFF\u672cFF"},             // 日 among 本
        {"\U0001F333", "X", "\U0001F333X", {high_choice}, "FFA"},               // four bytes, then X
        {"F", "\u00e9", "F\u00e9\u00e9", {0, 32767}, "FFBA"},                  // the stochastic rule
        {"\u00e9", "\u00e9", "\u00e9", {32767}, "A"},                          // rule 2 still wins
        {"\u00e9", "X", "\u00c3\u00a9", {}, "\u00c3\u00a9"},                   // Ã© is not é
        {"\u00e9\u00e9", "X", "\u00e9\u00e9", {}, "\u00e9\u00e9"},            // two characters: no rule
        {"\xc3", "X", "\u00e9", {}, "FF\xa9"},                                 // one byte stays a byte symbol
        {"\xc0\xa9", "X", "\xc0\xa9", {}, "\xc0\xa9"},                        // overlong: no rule
        {"\xed\xa0\x80", "X", "\xed\xa0\x80", {}, "\xed\xa0\x80"},           // a surrogate: no rule
    };
    for (const Case& c : cases) {
        tree_parameters.rule1_predecessor = c.rule1;
        tree_parameters.rule2_predecessor = c.rule2;
        tree_parameters.rule2_successor = "A";
        tree_parameters.rule3_successor = "B";
        script(c.draws);
        EXPECT_EQ(rewrite_word(c.word), c.expected) << c.rule1 << " / " << c.rule2 << " on " << c.word;
        EXPECT_EQ(draws(), c.draws.size()) << c.word;
    }
}

// Through a whole run: "é" for rule 1 and as the seed, one iteration, gives the two segments of "FF".
TEST_F(RewriteTest, AMultiByteSeedGrowsThroughAWholeRun) {
    tree_parameters.rule1_predecessor = "\u00e9";
    tree_parameters.iterations = 1;
    const GenerationOutcome outcome = generate_tree("\u00e9");
    EXPECT_EQ(current_word, "FF");
    EXPECT_EQ(outcome.segments, 2u);
}

}  // namespace
