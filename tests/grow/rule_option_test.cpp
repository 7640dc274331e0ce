// orvandel-grow's --rule: each one line of the extra rules, added after the recipe's own (and after --set)
// in the order given; a line that does not parse is refused with why, and nothing runs.
#include "grow/grow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the argument array as main would receive it: the program name in front and a null pointer
// at the end, which the count leaves out, so {"--rule", "A B"} is passed as 3.
ArgumentsRead read(std::vector<std::string> words) {
    words.insert(words.begin(), "orvandel-grow");
    std::vector<const char*> argv;
    // These pointers borrow the strings' own storage, so `words` must not change from here until
    // the call returns; that is why the name is inserted first.
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return read_arguments(static_cast<int>(words.size()), argv.data());
}

TEST(GrowRuleOption, RulesFollowTheRecipesInTheirOrder) {
    struct Case {
        std::vector<std::string> words;
        const char* rules;
    };
    // The last two cases give --set on either side of --rule and expect one result. In the fourth,
    // the value's own trailing \n (an escape inside its quotes) must not leave a blank line
    // between the rules.
    const Case cases[] = {
        {{}, ""},
        {{"--rule", "A -> B"}, "A -> B"},
        {{"--rule", "A -> B", "--rule", "B < A > C -> D : 2.5"}, "A -> B\nB < A > C -> D : 2.5"},
        {{"--rule", "Z -> F", "--set", "more_rules=\"Y -> FF\\n\""}, "Y -> FF\nZ -> F"},
        {{"--set", "more_rules=\"Y -> FF\"", "--rule", "Z -> F"}, "Y -> FF\nZ -> F"},
    };
    for (const Case& c : cases) {
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
        EXPECT_EQ(got.options.recipe.values.more_rules, c.rules);
    }
}

TEST(GrowRuleOption, ALineThatDoesNotParseIsRefusedWithWhy) {
    struct Case {
        std::vector<std::string> words;
        const char* names;
    };
    // In the last case a good first rule does not save the bad second, and the message must quote
    // the bad one.
    const Case cases[] = {
        {{"--rule", "A B"}, "--rule A B: no \"->\""},
        {{"--rule", "A -> B : -1"}, "positive number"},
        {{"--rule", "A -> B\nC -> D"}, "give one rule, on one line"},
        {{"--rule", ""}, "--rule: an empty value"},
        {{"--rule", "A -> F", "--rule", "[ -> F"}, "--rule [ -> F: the symbol replaced"},
    };
    for (const Case& c : cases) {
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
        // Only a fragment is matched, so the wording around it may change.
        EXPECT_NE(got.text.find(c.names), std::string::npos) << got.text;
    }
}

}  // namespace
