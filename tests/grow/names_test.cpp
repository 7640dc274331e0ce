// Names in the manifest and on the terminal: a table of names (not UTF-8, control characters, C1 controls,
// truncated, overlong and surrogate sequences, plain UTF-8) against the texts written out by hand from the
// rules: JSON with every byte that is not UTF-8 as \udcXX, and the terminal's \xNN; manifest lines read back
// give the names' very bytes.
#include "grow/grow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GrowNames, JsonAndTerminalTextsOfAnyBytes) {
    struct Case {
        std::string name;
        std::string json;   // as the manifest writes it
        std::string shown;  // as the terminal gets it
    };
    const std::vector<Case> cases = {
        {"oak", "\"oak\"", "oak"},
        {"x\xff\xfey", "\"x\\udcff\\udcfey\"", "x\\xff\\xfey"},
        {"bad\x1b[31mred", "\"bad\\u001b[31mred\"", "bad\\x1b[31mred"},
        {"tab\there", "\"tab\\u0009here\"", "tab\\x09here"},
        {"del\x7f", "\"del\\u007f\"", "del\\x7f"},
        {"c1\xc2\x9b", "\"c1\xc2\x9b\"", "c1\\xc2\\x9b"},                       // U+009B: UTF-8, but a control
        {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x8c\xb3", "\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x8c\xb3\"",
         "\xc3\xbc\xe2\x82\xac\xf0\x9f\x8c\xb3"},                               // ü € 🌳
        {"cut\xe2\x82", "\"cut\\udce2\\udc82\"", "cut\\xe2\\x82"},               // a truncated sequence
        {"over\xc0\xaf", "\"over\\udcc0\\udcaf\"", "over\\xc0\\xaf"},            // an overlong '/'
        {"sur\xed\xa0\x80", "\"sur\\udced\\udca0\\udc80\"", "sur\\xed\\xa0\\x80"},  // an encoded surrogate
        {"big\xf4\x90\x80\x80", "\"big\\udcf4\\udc90\\udc80\\udc80\"", "big\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"q\"b\\", "\"q\\\"b\\\\\"", "q\"b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(json_text(c.name), c.json);
        EXPECT_EQ(shown_text(c.name), c.shown);
    }
}

TEST(GrowNames, ManifestLinesGiveTheirNamesBack) {
    for (const std::string& name : {std::string("oak"), std::string("x\xff\xfey"), std::string("bad\x1b[31m\"q\\"),
                                    std::string("\xc3\xbc-\xe2\x82"), std::string("\xed\xb2\x80")}) {
        GrowOptions options;
        options.name = name;
        options.variants = true;
        ManifestEntry entry;
        entry.k = 12;
        entry.status = "written";
        entry.files = {{name + "-0012.png", {}}, {name + "-0012.tree", {}}};
        const ManifestLineRead read = read_manifest_line(manifest_line(options, entry));
        ASSERT_TRUE(read.ok) << shown_text(name);
        EXPECT_EQ(read.tree, name + "-0012");
        EXPECT_EQ(read.files, (std::vector<std::string>{name + "-0012.png", name + "-0012.tree"}));
    }
    EXPECT_FALSE(read_manifest_line("{\"tree\":\"oak\"").ok);
    EXPECT_FALSE(read_manifest_line("not a line").ok);
    EXPECT_TRUE(is_manifest_file_name("manifest.jsonl"));
    EXPECT_TRUE(is_manifest_file_name("manifest-2-of-4.jsonl"));
    EXPECT_TRUE(is_manifest_file_name("manifest-0050-0099.jsonl"));
    EXPECT_FALSE(is_manifest_file_name("manifest-.jsonl"));
    EXPECT_FALSE(is_manifest_file_name("all.jsonl"));
}

}  // namespace
