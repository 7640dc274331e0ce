// The window program's command line: one recipe of any name, --help and --version, and every other argument
// named in a message with its control characters escaped.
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
        {{"a.tree", "b.tree"}, Verdict::error, "orvandel: one recipe at a time: a.tree and b.tree given"},
        {{"--bogus"}, Verdict::error, "orvandel: unknown option --bogus"},
        {{"-geometry", "10x10"}, Verdict::error, "unknown option -geometry"},
        {{""}, Verdict::error, "an empty name"},
        {{"a.tree", "\x1b]0;PWNED\x07\x1b[2Jx.tree"}, Verdict::error, "a.tree and \\x1B]0;PWNED\\x07\\x1B[2Jx.tree given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ProgramArguments got = read(c.words);
        EXPECT_EQ(got.verdict, c.verdict);
        if (c.verdict == Verdict::run) {
            EXPECT_EQ(got.recipe_path, c.path_or_text);
        } else {
            EXPECT_NE(got.text.find(c.path_or_text), std::string::npos) << got.text;
        }
        EXPECT_EQ(got.text.find('\x1b'), std::string::npos);
    }
}

}  // namespace
