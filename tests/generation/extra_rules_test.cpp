// The extra rules against a literal derivation written here from their description: contexts found by
// scanning the word back and forth, choices by cumulative weight, draws in word order. Also how the text is
// read (line numbers and reasons of refused lines) and runs that give the panel's own trees.
#include "tests/generation/fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ExtraRulesTest = GenerationTest;

constexpr char none = 0;  // no context

struct Rule {
    char left;  // none: any
    char symbol;
    char right;
    std::string successor;
    double weight;
};

std::string as_text(const std::vector<Rule>& rules) {
    std::string text;
    for (const Rule& rule : rules) {
        if (rule.left != none) text += std::string(1, rule.left) + " < ";
        text += rule.symbol;
        if (rule.right != none) text += std::string(" > ") + rule.right;
        text += " -> " + rule.successor;
        if (rule.weight != 1.0) text += " : " + std::to_string(rule.weight);
        text += "\n";
    }
    return text;
}

bool turn(char c) { return c == '+' || c == '-' || c == '(' || c == ')'; }

// Back from i toward the base: turns and `[` passed, a whole branch `[...]` passed.
char left_of(const std::string& word, std::size_t i) {
    int depth = 0;
    for (std::size_t j = i; j-- > 0;) {
        const char c = word[j];
        if (turn(c)) continue;
        if (c == ']') ++depth;
        else if (c == '[') depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0) return c;
    }
    return none;
}

// On along i's own branch: turns passed, a branch starting there passed whole, its end `]` ends the search.
char right_of(const std::string& word, std::size_t i) {
    int depth = 0;
    for (std::size_t j = i + 1; j < word.size(); ++j) {
        const char c = word[j];
        if (turn(c)) continue;
        if (c == '[') ++depth;
        else if (c == ']') {
            if (depth == 0) return none;
            --depth;
        } else if (depth == 0) return c;
    }
    return none;
}

// One step: rule 2, rule 1, then the extra rules with a context, then the one without; a rule of several
// lines draws r and takes the first line whose running weight is above r / 32768 of the total.
std::string derive(const std::string& word, const TreeParameters& p, const std::vector<Rule>& rules,
                   const std::function<int()>& draw) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (p.rule2_predecessor == std::string(1, c)) {
            out += draw() >= 16384 ? p.rule2_successor : p.rule3_successor;
            continue;
        }
        if (p.rule1_predecessor == std::string(1, c)) {
            out += p.rule1_successor;
            continue;
        }
        const char left = left_of(word, i);
        const char right = right_of(word, i);
        std::vector<const Rule*> chosen;
        for (int with_context = 1; with_context >= 0 && chosen.empty(); --with_context) {
            for (const Rule& rule : rules) {
                const bool has_context = rule.left != none || rule.right != none;
                if (rule.symbol != c || has_context != (with_context == 1)) continue;
                if (rule.left != none && rule.left != left) continue;
                if (rule.right != none && rule.right != right) continue;
                if (!chosen.empty() && (chosen[0]->left != rule.left || chosen[0]->right != rule.right)) continue;
                chosen.push_back(&rule);
            }
        }
        if (chosen.empty()) {
            out += c;
        } else if (chosen.size() == 1) {
            out += chosen[0]->successor;
        } else {
            double total = 0.0;
            for (const Rule* rule : chosen) total += rule->weight;
            const double x = draw() / 32768.0 * total;
            double running = 0.0;
            const Rule* taken = chosen.back();
            for (const Rule* rule : chosen) {
                running += rule->weight;
                if (running > x) {
                    taken = rule;
                    break;
                }
            }
            out += taken->successor;
        }
    }
    return out;
}

// A repeatable stand-in for draws, the same in the program and the oracle.
struct Draws {
    unsigned state = 12345;
    int operator()() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 17);
    }
};

TEST_F(ExtraRulesTest, StepsEqualTheLiteralDerivation) {
    struct Case {
        const char* name;
        std::string axiom;
        std::vector<Rule> rules;
        bool panel_rules;  // the default three rules too (X and F), or none of them
        int steps;
    };
    const Case cases[] = {
        {"three symbols in a cycle", "A", {{none, 'A', none, "AB", 1}, {none, 'B', none, "C", 1}, {none, 'C', none, "A", 1}},
         false, 7},
        {"four symbols, one erased", "ABCD",
         {{none, 'A', none, "BA", 1}, {none, 'B', none, "DC", 1}, {none, 'C', none, "", 1}, {none, 'D', none, "A", 1}},
         false, 6},
        {"signal up a plain word", "BAAAAA", {{'B', 'A', none, "B", 1}, {none, 'B', none, "A", 1}}, false, 6},
        {"signal down a plain word", "AAAAAB", {{none, 'A', 'B', "B", 1}, {none, 'B', none, "A", 1}}, false, 6},
        {"signal up a bracketed word", "B[+A[-A]A]A(A)[A[A]]A",
         {{'B', 'A', none, "B", 1}, {none, 'B', none, "A", 1}}, false, 6},
        {"signal down a bracketed word", "A[+A[-A]A]A(A)[A[A]]A[A]B",
         {{none, 'A', 'B', "B", 1}, {none, 'B', none, "A", 1}}, false, 7},
        {"both contexts, both sides", "aAbA[bAa]AbbA",
         {{'a', 'A', 'b', "1", 1}, {'b', 'A', none, "2", 1}, {none, 'A', 'a', "3", 1}, {none, 'A', none, "A", 1}},
         false, 3},
        {"nine symbols with rules, contexts among them", "A[B]C",
         {{none, 'A', none, "B[C]", 1}, {none, 'B', none, "CD", 1}, {none, 'C', none, "D[E]", 1},
          {none, 'D', none, "EF", 1}, {'E', 'F', none, "G", 1}, {none, 'E', none, "F[G]H", 1},
          {none, 'G', 'H', "HA", 1}, {none, 'G', none, "A", 1}, {none, 'H', none, "I", 1},
          {none, 'I', none, "A[+B]", 1}},
         false, 8},
        {"brackets never opened or never closed", "A]BA[A]]BA[[AB[A",
         {{'B', 'A', none, "AB]", 1}, {none, 'A', 'B', "[A", 1}, {none, 'B', none, "BA[", 1}}, false, 5},
        {"growing brackets with context", "F[A]B",
         {{'F', 'A', none, "F[+A][-A]A", 1}, {none, 'A', 'B', "never", 1}, {none, 'B', none, "F[B]A", 1}},
         false, 4},
        {"weights among the panel's draws", "FXY[Y]X",
         {{none, 'Y', none, "F[-Y]", 1}, {none, 'Y', none, "F[+Y]", 2.5}, {none, 'Y', none, "FY", 0.5},
          {'F', 'Z', none, "Q", 1}},
         true, 4},
        {"stochastic context rules", "FAFA[A]",
         {{'F', 'A', none, "FB", 1}, {'F', 'A', none, "FC", 3}, {none, 'A', none, "FA", 1}, {none, 'B', none, "A", 1},
          {none, 'C', none, "A", 1}},
         false, 5},
    };
    for (const Case& c : cases) {
        TreeParameters p = default_tree_parameters();
        if (!c.panel_rules) {
            p.rule1_predecessor = "";
            p.rule2_predecessor = "";
        }
        p.more_rules = as_text(c.rules);
        tree_parameters = p;
        std::string word = c.axiom;
        Draws program;
        Draws oracle;
        random_source.scripted = std::ref(program);
        for (int step = 0; step < c.steps; ++step) {
            const std::string expected = derive(word, p, c.rules, std::ref(oracle));
            word = rewrite_word(word);
            ASSERT_EQ(word, expected) << c.name << ", step " << step + 1;
        }
        EXPECT_EQ(program.state, oracle.state) << c.name << ": as many draws";
    }
}

// A word of thousands of symbols: long runs of turns, and branches nested up to `deepest` levels that open and
// close far apart, some never closed and some `]` never opened. The same word for the same `state`.
std::string long_bracketed_word(unsigned state, std::size_t length, int deepest) {
    const auto next = [&state](unsigned below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    std::string word;
    int depth = 0;
    while (word.size() < length) {
        const unsigned what = next(20);
        if (what < 4 && depth < deepest) {  // opens more often than it closes, so goes deep
            word += '[';
            ++depth;
        } else if (what < 5 && depth > 0) {
            word += ']';
            --depth;
        } else if (what == 5) {
            word.append(next(150), "+-()"[next(4)]);  // a run of turns, often past a 64-byte block
        } else if (what == 6 && next(40) == 0) {
            word += ']';  // often one never opened
        } else {
            word += "ABCF+"[next(5)];
        }
    }
    return word;
}

// Words far longer than the walks' blocks, with deep nesting across them, against the same literal derivation:
// context rules with left and right contexts, some drawing, and a panel rule whose symbol is a turn.
TEST_F(ExtraRulesTest, LongDeeplyNestedWordsEqualTheLiteralDerivation) {
    const std::vector<Rule> rules = {
        {'B', 'A', 'C', "CA", 1},   {'F', 'A', none, "B", 1},   {'F', 'A', none, "[A]", 2},
        {none, 'A', 'A', "AF", 1},  {none, 'B', 'C', "C", 1},   {'A', 'B', none, "+B", 1},
        {'C', 'C', 'A', "A", 1},    {none, 'C', 'F', "CC", 1},  {none, 'C', 'F', "-", 0.5},
        {none, 'C', 'F', "F", 2},   {none, 'F', none, "F", 1},  {none, 'F', none, "FF", 0.2},
        {none, 'F', none, "", 0.3}, {'B', 'F', 'B', "(F)", 1},
    };
    struct Case {
        const char* name;
        unsigned seed;
        std::size_t length;
        int deepest;
        const char* drawing;  // the symbol rule 2 replaces, drawing at every one: none, a turn, a bracket
        const char* choices[2];
    };
    const Case cases[] = {
        {"shallow", 1, 6000, 4, "", {"+", "[-]"}},
        {"deep", 2, 6000, 100, "", {"+", "[-]"}},
        {"deep, a turn that draws", 3, 6000, 100, "+", {"+", "[-]"}},
        {"deep, an opening bracket that draws", 4, 6000, 100, "[", {"[", "[-"}},
        {"deep, a closing bracket that draws", 5, 6000, 100, "]", {"]", "+]"}},
    };
    for (const Case& c : cases) {
        TreeParameters p = default_tree_parameters();
        p.rule1_predecessor = "";
        p.rule2_predecessor = c.drawing;
        p.rule2_successor = c.choices[0];
        p.rule3_successor = c.choices[1];
        p.more_rules = as_text(rules);
        tree_parameters = p;
        std::string word = long_bracketed_word(c.seed, c.length, c.deepest);
        Draws program;
        Draws oracle;
        random_source.scripted = std::ref(program);
        for (int step = 0; step < 3; ++step) {
            const std::string expected = derive(word, p, rules, std::ref(oracle));
            word = rewrite_word(word);
            ASSERT_EQ(word, expected) << c.name << ", step " << step + 1;
        }
        EXPECT_EQ(program.state, oracle.state) << c.name << ": as many draws";
    }
}

// A panel rule whose symbol is one character of several bytes: the same words as with a one-byte symbol in its
// place, draw for draw, contexts included (the extra rules then walk the word symbol by symbol).
TEST_F(ExtraRulesTest, AManyByteSymbolOfThePanelGivesTheSameWordsAsAOneByteOne) {
    const std::string many = "\xC3\xA9";  // U+00E9
    const auto with = [](std::string text, const std::string& symbol) {
        for (std::size_t at = text.find('E'); at != std::string::npos; at = text.find('E', at + symbol.size()))
            text.replace(at, 1, symbol);
        return text;
    };
    const std::string axiom = "E[A]BA";
    const std::string extra = "A -> E[+A]B : 2\nA -> E[-A]A\nF < B -> B[(A]\nB > A -> EB";
    std::vector<std::string> words[2];
    for (int round = 0; round < 2; ++round) {
        const std::string symbol = round == 0 ? std::string("E") : many;
        tree_parameters = default_tree_parameters();
        tree_parameters.rule1_predecessor = symbol;
        tree_parameters.rule1_successor = "F" + symbol;
        tree_parameters.rule2_predecessor = "X";
        tree_parameters.more_rules = with(extra, symbol);
        Draws draws;
        random_source.scripted = std::ref(draws);
        std::string word = with(axiom, symbol);
        for (int step = 0; step < 5; ++step) {
            word = rewrite_word(word);
            words[round].push_back(word);
        }
        words[round].push_back(std::to_string(draws.state));
    }
    for (std::string& word : words[0]) word = with(word, many);
    EXPECT_EQ(words[1], words[0]);
}

// Every draw 0..32767 once: each line's share is its weight's share of the total, to within one draw.
TEST_F(ExtraRulesTest, WeightsGiveTheirShares) {
    const std::vector<std::vector<double>> weight_sets = {{1, 1}, {1, 2, 0.5}, {3, 1, 1, 1, 2}, {0.001, 1000}};
    constexpr int draws = 32768;
    for (const std::vector<double>& weights : weight_sets) {
        std::vector<Rule> rules;
        for (std::size_t i = 0; i < weights.size(); ++i)
            rules.push_back({none, 'Y', none, std::string(1, static_cast<char>('a' + i)), weights[i]});
        tree_parameters.more_rules = as_text(rules);
        std::vector<int> all(draws);
        for (int r = 0; r < draws; ++r) all[static_cast<std::size_t>(r)] = r;
        script(all);
        const std::string word = rewrite_word(std::string(draws, 'Y'));
        EXPECT_EQ(unused_draws(), 0u);
        int counter = 0;
        const std::string expected =
            derive(std::string(draws, 'Y'), tree_parameters, rules, [&counter] { return counter++; });
        EXPECT_EQ(word, expected);
        double total = 0.0;
        for (const double w : weights) total += w;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            const auto count = static_cast<double>(std::count(word.begin(), word.end(), 'a' + i));
            EXPECT_NEAR(count / draws, weights[i] / total, 1.0 / draws) << as_text(rules) << " line " << i + 1;
        }
    }
}

TEST_F(ExtraRulesTest, LinesAreReadOrRefusedWithTheirNumberAndWhy) {
    struct Case {
        const char* text;
        std::size_t rules;
        const char* problems;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"A -> B\n\n  \nB->\r\nC<D>E->F G : 2.5\rx->y", 4, ""},
        {"A -> B : 0", 0, "line 1: the weight after \":\" must be a positive number such as 2 or 0.5, not \"0\""},
        {"A\nA -> B : x\nA -> B :", 0,
         "line 1: no \"->\" between the symbol and its replacement; "
         "line 2: the weight after \":\" must be a positive number such as 2 or 0.5, not \"x\"; "
         "line 3: the weight after \":\" must be a positive number such as 2 or 0.5, not \"\""},
        {"AB -> C\n[ -> C\nA < + -> C\nA > -> C\nZ -> ok", 1,
         "line 1: the symbol replaced must be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), "
         "not \"AB\"; "
         "line 2: the symbol replaced must be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), "
         "not \"[\"; "
         "line 3: the symbol replaced must be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), "
         "not \"+\"; "
         "line 4: the right context must be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), "
         "not \"\""},
    };
    for (const Case& c : cases) {
        const ExtraRules read = parse_extra_rules(c.text);
        EXPECT_EQ(read.rules.size(), c.rules) << c.text;
        EXPECT_EQ(describe_rule_problems(read.problems), c.problems) << c.text;
    }
    const ExtraRules read = parse_extra_rules("C<D>E->F G : 2.5");
    ASSERT_EQ(read.rules.size(), 1u);
    EXPECT_EQ(read.rules[0].left, 'C');
    EXPECT_EQ(read.rules[0].predecessor, 'D');
    EXPECT_EQ(read.rules[0].right, 'E');
    EXPECT_EQ(read.rules[0].successor, "F G");
    EXPECT_EQ(read.rules[0].weight, 2.5);
}

// The panel's rules written as extra rules grow the very same tree, draw for draw: rule 2's two choices are
// two lines of equal weight, the low one first.
TEST_F(ExtraRulesTest, ThePanelRulesAsExtraRulesGrowTheSameTree) {
    tree_parameters = default_parameters(5);
    ASSERT_FALSE(generate_tree(tree_parameters.seed).too_large);
    const std::string panel_word = current_word;
    const std::vector<float> panel_x = tree_geometry.point_x;
    const std::uint32_t panel_state = random_source.state;

    reset_program_state();
    tree_parameters = default_parameters(5);
    tree_parameters.rule1_predecessor = "";
    tree_parameters.rule2_predecessor = "";
    tree_parameters.more_rules = "F -> FF\nX -> " + default_rule3_successor + "\nX -> " + default_rule2_successor;
    ASSERT_FALSE(generate_tree(tree_parameters.seed).too_large);
    EXPECT_EQ(current_word, panel_word);
    EXPECT_EQ(tree_geometry.point_x, panel_x);
    EXPECT_EQ(random_source.state, panel_state);
}

// Lines that are all refused, or rules for rule 1's and rule 2's own symbols, leave the panel's tree as it is.
TEST_F(ExtraRulesTest, RulesThatNeverApplyChangeNothing) {
    tree_parameters = default_parameters(4);
    ASSERT_FALSE(generate_tree(tree_parameters.seed).too_large);
    const std::string panel_word = current_word;
    const std::uint32_t panel_state = random_source.state;
    for (const char* text : {"nothing here", "F -> G\nX -> Y : 2\nX -> Z", "\n\n"}) {
        reset_program_state();
        tree_parameters = default_parameters(4);
        tree_parameters.more_rules = text;
        ASSERT_FALSE(generate_tree(tree_parameters.seed).too_large);
        EXPECT_EQ(current_word, panel_word) << text;
        EXPECT_EQ(random_source.state, panel_state) << text;
    }
}

TEST_F(ExtraRulesTest, ARunPastTheBudgetIsRefusedBeforeItGrows) {
    tree_parameters = default_parameters(7);
    tree_parameters.rule1_predecessor = "";
    tree_parameters.rule2_predecessor = "";
    tree_parameters.seed = "A";
    const std::string grows = std::string(2000, 'A');
    // Without context, with one (taken first, and never matching), and with the symbol walk of a many-byte
    // panel symbol.
    for (const std::string& rules : {"A -> " + grows, "B < A -> B\nA -> " + grows}) {
        for (const char* rule1 : {"", "\xC3\xA9"}) {
            tree_parameters.rule1_predecessor = rule1;
            tree_parameters.more_rules = rules;
            const GenerationOutcome outcome = generate_tree(tree_parameters.seed);
            EXPECT_TRUE(outcome.too_large) << rules.substr(0, 12) << " " << rule1;
            EXPECT_TRUE(current_word.empty());
        }
    }
}

}  // namespace
