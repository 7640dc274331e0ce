// The window program's command line: one recipe of any name, --help and --version, and every other argument
// named on stderr with its control characters escaped, changing nothing.
#include "app/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProgramArguments read(std::vector<std::string> words) {
    std::vector<const char*> argv{"orvandel"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    return read_program_arguments(static_cast<int>(argv.size()), argv.data());
}

using Verdict = ProgramArguments::Verdict;

TEST(ProgramArguments, EveryArgumentIsUsedOrNamed) {
    struct Case {
        std::vector<std::string> words;
        Verdict verdict;
        std::string path_or_text;  // run: the recipe path; else a part of the text
    };
    const std::vector<Case> cases = {
        {{}, Verdict::run, ""},
        {{"bush.tree"}, Verdict::run, "bush.tree"},
        {{"BUSH.TREE"}, Verdict::run, "BUSH.TREE"},  // any name: the reader says what is wrong with it
        {{"bush"}, Verdict::run, "bush"},
        {{".tree"}, Verdict::run, ".tree"},
        {{"--", "-odd.tree"}, Verdict::run, "-odd.tree"},
        {{"--help"}, Verdict::help, "Usage: orvandel [FILE]"},
        {{"-h", "x.tree"}, Verdict::help, "--version"},
        {{"--version"}, Verdict::version, "orvandel 1.0 (recipe format 1)"},
        // Ignored, changing nothing, and named.
        {{"a.tree", "b.tree"}, Verdict::run, "orvandel: ignored b.tree: one recipe at a time, and a.tree is opened"},
        {{"--bogus"}, Verdict::run, "orvandel: ignored the unknown option --bogus (orvandel --help lists the options)"},
        {{"-geometry", "10x10.tree"}, Verdict::run, "ignored the unknown option -geometry"},
        {{""}, Verdict::run, "orvandel: ignored an empty argument"},
        {{"a.tree", "\x1b]0;PWNED\x07\x1b[2Jx.tree"}, Verdict::run, "ignored \\x1B]0;PWNED\\x07\\x1B[2Jx.tree: one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ProgramArguments got = read(c.words);
        EXPECT_EQ(got.verdict, c.verdict);
        if (c.verdict == Verdict::run && got.text.empty()) {
            EXPECT_EQ(got.recipe_path, c.path_or_text);
        } else {
            EXPECT_NE(got.text.find(c.path_or_text), std::string::npos) << got.text;
        }
        EXPECT_EQ(got.text.find('\x1b'), std::string::npos);
    }
}

}  // namespace
