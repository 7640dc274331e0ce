// The number grammar run under each option set over a table of inputs and over every short text of the
// characters a number is made of, checked against an oracle that spells the rule out and reads with strtod;
// the UTF-8 check against a decoder that assembles the code point; counts with thousands separators.
#include "text/number.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using txt::LeadingPlus;
using txt::NegativeZero;
using txt::NumberOptions;

// ---- The number grammar ----------------------------------------------------------------------------------

// The rule as it reads in words: trim blanks; the empty text is 0 when so asked; one sign; a plus only where
// taken; one comma as the point, never with a point; then digits with an optional point and an optional
// exponent, read by strtod (which gives an infinity of its sign beyond the range and a zero of its sign
// below it); a finite fraction refused for a whole-only field; a negative zero made 0 when so asked.
std::optional<double> oracle(std::string s, const NumberOptions& o) {
    if (o.blanks_trimmed) {
        const std::size_t first = s.find_first_not_of(" \t");
        s = first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t") - first + 1);
    }
    if (s.empty()) return o.empty_is_zero ? std::optional<double>(0.0) : std::nullopt;
    char sign = 0;
    if (s[0] == '+' || s[0] == '-') {
        sign = s[0];
        s.erase(0, 1);
    }
    if (sign == '+') {
        if (o.leading_plus == LeadingPlus::refused) return std::nullopt;
        const bool digit_or_point = !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.');
        if (o.leading_plus == LeadingPlus::taken_before_digit_or_point && !digit_or_point) return std::nullopt;
    }
    if (o.decimal_comma) {
        const auto commas = std::count(s.begin(), s.end(), ',');
        if (commas > 1 || (commas == 1 && s.find('.') != std::string::npos)) return std::nullopt;
        std::replace(s.begin(), s.end(), ',', '.');
    }
    static const std::regex plain("([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?");
    if (!std::regex_match(s, plain)) return std::nullopt;
    const std::string signed_text = (sign == '-' ? "-" : "") + s;
    const double value = std::strtod(signed_text.c_str(), nullptr);
    if (o.whole_only && std::isfinite(value) && std::floor(value) != value) return std::nullopt;
    if (o.negative_zero == NegativeZero::made_zero && value == 0.0) return 0.0;
    return value;
}

std::string shown(const std::optional<double>& v) {
    if (!v) return "refused";
    char text[64];
    std::snprintf(text, sizeof text, "%a", *v);  // exact, and -0x0p+0 for a negative zero
    return text;
}

struct OptionSet {
    const char* name;
    NumberOptions options;
};

std::vector<OptionSet> option_sets() {
    std::vector<OptionSet> sets;
    sets.push_back({"strict decimal", {}});
    const auto with = [&](const char* name, auto change) {
        NumberOptions o;
        change(o);
        sets.push_back({name, o});
    };
    with("blanks trimmed", [](NumberOptions& o) { o.blanks_trimmed = true; });
    with("empty is zero", [](NumberOptions& o) { o.empty_is_zero = true; });
    with("blanks trimmed, empty is zero", [](NumberOptions& o) { o.blanks_trimmed = o.empty_is_zero = true; });
    with("decimal comma", [](NumberOptions& o) { o.decimal_comma = true; });
    with("plus taken", [](NumberOptions& o) { o.leading_plus = LeadingPlus::taken; });
    with("plus before a digit or point", [](NumberOptions& o) { o.leading_plus = LeadingPlus::taken_before_digit_or_point; });
    with("whole only", [](NumberOptions& o) { o.whole_only = true; });
    with("negative zero made 0", [](NumberOptions& o) { o.negative_zero = NegativeZero::made_zero; });
    // The typed number field (toolkit) and a recipe's numbers (model), float and whole.
    for (const bool whole : {false, true}) {
        with(whole ? "typed whole-number field" : "typed number field", [&](NumberOptions& o) {
            o.blanks_trimmed = o.empty_is_zero = o.decimal_comma = true;
            o.leading_plus = LeadingPlus::taken;
            o.whole_only = whole;
            o.negative_zero = NegativeZero::made_zero;
        });
        with(whole ? "recipe whole number" : "recipe number", [&](NumberOptions& o) {
            o.decimal_comma = true;
            o.leading_plus = LeadingPlus::taken_before_digit_or_point;
            o.whole_only = whole;
            o.negative_zero = NegativeZero::kept;
        });
    }
    return sets;
}

const char* const number_inputs[] = {
    "", " ", "\t", "0", "1", "12", " 12 ", "\t-3\t", "1 2", "1\n", "\r1",
    "1.5", "1,5", " 1,5 ", "1,5,0", "1.5,0", ",5", "5,", ",", ".", "1.", ".5", "-.5", "-,5", "+.5", "+,5",
    "+1", "+-1", "-+1", "--1", "++1", "+", "-", "+ 1", "- 1", "-1", "+1,5",
    "-0", "+0", "-0.0", "-0,0", "0e5", "-0e-5", "-.0",
    "1e", "1e+", "1e-", "e5", ".e5", "1e5", "1E5", "1e+5", "1e-5", "1.e5", "1,e5", "1e5.5", "1e5,5", "1e 5",
    "1e400", "-1e400", "1e-400", "-1e-400", "1e308", "1.7976931348623157e308", "1.7976931348623159e308",
    "2.4703282292062327e-324", "2.4703282292062328e-324", "-4.9e-324", "1e-310", "0.000000000000000000001e-305",
    "1e99999999999999999999", "1e-99999999999999999999", "0e99999999999999999999",
    "123456789012345678901234567890", "0.1", "0.30000000000000004", "9007199254740993",
    "inf", "-inf", "infinity", "nan", "NaN", "0x10", "0X1p3", "1f", "1.5f", "1_000", "１",
    "2.0", "2.5", "-2.5", "2e1", "2.5e1", "25e-1", "0.5e1", "1e-1", "4503599627370495.5", "1e300",
};

std::string quoted_for_message(const std::string& s) { return "\"" + s + "\""; }

TEST(Number, EachOptionSetReadsTheTableAsTheRuleSays) {
    for (const OptionSet& set : option_sets()) {
        for (const char* input : number_inputs) {
            EXPECT_EQ(shown(txt::parse_number(input, set.options)), shown(oracle(input, set.options)))
                << set.name << ": " << quoted_for_message(input);
        }
    }
}

// A few readings spelled out, so that the oracle itself is checked: what each place does with -0, a
// number beyond the range, a fraction in a whole field, the empty text, "+,5" and blanks.
TEST(Number, TheFieldAndTheRecipeDifferOnlyWhereTheirOptionsSay) {
    NumberOptions field;
    field.blanks_trimmed = field.empty_is_zero = field.decimal_comma = true;
    field.leading_plus = LeadingPlus::taken;
    field.negative_zero = NegativeZero::made_zero;
    NumberOptions recipe;
    recipe.decimal_comma = true;
    recipe.leading_plus = LeadingPlus::taken_before_digit_or_point;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* input;
        std::optional<double> field, recipe;
    } cases[] = {
        {"-0", 0.0, -0.0},
        {"-1e-400", 0.0, -0.0},
        {"1e-400", 0.0, 0.0},
        {"1e400", inf, inf},
        {"-1e400", -inf, -inf},
        {"", 0.0, std::nullopt},
        {" 2 ", 2.0, std::nullopt},
        {"+,5", 0.5, std::nullopt},
        {"+.5", 0.5, 0.5},
        {"1,5", 1.5, 1.5},
        {"1,5.", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"1.", 1.0, 1.0},
        {".5", 0.5, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(txt::parse_number(c.input, field)), shown(c.field)) << "field " << quoted_for_message(c.input);
        EXPECT_EQ(shown(txt::parse_number(c.input, recipe)), shown(c.recipe)) << "recipe " << quoted_for_message(c.input);
    }
    NumberOptions whole = field;
    whole.whole_only = true;
    EXPECT_FALSE(txt::parse_number("2.5", whole));
    EXPECT_FALSE(txt::parse_number("25e-1", whole));
    EXPECT_EQ(shown(txt::parse_number("2,0", whole)), shown(2.0));
    EXPECT_EQ(shown(txt::parse_number("2.5e1", whole)), shown(25.0));
    EXPECT_EQ(shown(txt::parse_number("1e400", whole)), shown(inf));  // the caller holds it to its range
}

// Every text of up to five characters from those a number is made of (and a few it is not), under every
// option set: a cheap stand-in for fuzzing the two readers that this grammar replaced.
TEST(Number, EveryShortTextOfNumberCharactersAgreesWithTheRule) {
    const std::string alphabet = "01.,+-e ";
    constexpr std::size_t longest = 5;
    std::vector<std::string> texts{""};
    for (std::size_t from = 0, length = 1; length <= longest; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t k = from; k < to; ++k) {
            for (const char c : alphabet) texts.push_back(texts[k] + c);
        }
        from = to;
    }
    ASSERT_EQ(texts.size(), 37449u);  // 1 + 8 + ... + 8^5
    const std::vector<OptionSet> sets = option_sets();
    int mismatches = 0;
    for (const OptionSet& set : sets) {
        for (const std::string& text : texts) {
            const std::string got = shown(txt::parse_number(text, set.options));
            const std::string want = shown(oracle(text, set.options));
            if (got != want && ++mismatches <= 20) {
                ADD_FAILURE() << set.name << ": " << quoted_for_message(text) << " gave " << got << ", the rule " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---- UTF-8 -----------------------------------------------------------------------------------------------

// A decoder that puts the code point together and then judges it: the length the lead byte announces, that
// many continuation bytes present, and a code point that needed that length, is no surrogate and is at most
// U+10FFFF. Gives the sequence's length or 0.
std::size_t decoded_length(const std::string& s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[k])); };
    std::size_t length;
    std::uint32_t code;
    if (b(i) < 0x80) return 1;
    if ((b(i) & 0xE0) == 0xC0) {
        length = 2, code = b(i) & 0x1F;
    } else if ((b(i) & 0xF0) == 0xE0) {
        length = 3, code = b(i) & 0x0F;
    } else if ((b(i) & 0xF8) == 0xF0) {
        length = 4, code = b(i) & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(i + k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

TEST(Utf8, SequencesAreJudgedAsADecoderJudgesThem) {
    const struct {
        const char* what;
        std::string bytes;
        std::size_t length;  // of the sequence at byte 0
    } cases[] = {
        {"ASCII", "a", 1},
        {"NUL", std::string(1, '\0'), 1},
        {"two bytes", "\xC3\xA9", 2},
        {"three bytes", "\xE2\x82\xAC", 3},
        {"four bytes", "\xF0\x9F\x8C\xB3", 4},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead F5", "\xF5\x80\x80\x80", 0},
        {"overlong slash in two", "\xC0\xAF", 0},
        {"overlong in two, C1", "\xC1\xBF", 0},
        {"overlong in three", "\xE0\x80\xAF", 0},
        {"overlong in four", "\xF0\x80\x80\xAF", 0},
        {"smallest three", "\xE0\xA0\x80", 3},
        {"smallest four", "\xF0\x90\x80\x80", 4},
        {"first surrogate", "\xED\xA0\x80", 0},
        {"last surrogate", "\xED\xBF\xBF", 0},
        {"just below the surrogates", "\xED\x9F\xBF", 3},
        {"stray continuation", "\x80", 0},
        {"cut short of two", "\xC3", 0},
        {"cut short of three", "\xE2\x82", 0},
        {"cut short of four", "\xF0\x9F\x8C", 0},
        {"an ASCII byte where a continuation should be", "\xE2" "a\xAC", 0},
        {"FE and FF", "\xFE\xFF", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(txt::utf8_sequence_length(c.bytes, 0), c.length) << c.what;
        EXPECT_EQ(decoded_length(c.bytes, 0), c.length) << c.what << " (the test's decoder)";
    }
}

// Every lead and second byte, with third and fourth bytes from each edge of the ranges, also cut short.
TEST(Utf8, EveryLeadAndSecondByteAgreesWithTheDecoder) {
    const unsigned edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    int mismatches = 0;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned second = 0; second < 256; ++second) {
            for (const unsigned third : edges) {
                for (const unsigned fourth : edges) {
                    const std::string whole{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                            static_cast<char>(fourth)};
                    for (std::size_t size = 1; size <= whole.size(); ++size) {
                        const std::string s = whole.substr(0, size);
                        if (txt::utf8_sequence_length(s, 0) != decoded_length(s, 0) && ++mismatches <= 20) {
                            ADD_FAILURE() << std::hex << "bytes " << lead << ' ' << second << ' ' << third << ' '
                                          << fourth << ", first " << std::dec << size;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Utf8, ACutBacksOffToTheStartOfTheCharacter) {
    const struct {
        std::string text;
        std::size_t at, start;
    } cases[] = {
        {"abc", 1, 1},
        {"a\xC3\xA9z", 1, 1},
        {"a\xC3\xA9z", 2, 1},
        {"a\xC3\xA9z", 3, 3},
        {"\xF0\x9F\x8C\xB3z", 3, 0},
        {"\xF0\x9F\x8C\xB3z", 4, 4},
        {"\x80\x80\x80", 2, 0},  // only continuation bytes: nothing is kept
        {"a\x80\x80", 2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(txt::utf8_character_start(c.text, c.at), c.start) << c.at;
}

// ---- Counts ----------------------------------------------------------------------------------------------

TEST(Thousands, CommasEveryThreeDigitsFromTheRight) {
    const struct {
        std::size_t n;
        const char* text;
    } cases[] = {
        {0, "0"},         {7, "7"},           {999, "999"},           {1000, "1,000"},
        {62130, "62,130"}, {100000, "100,000"}, {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(txt::with_thousands(c.n), c.text);
}

}  // namespace
