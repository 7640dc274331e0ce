// Recipes as text: the writer, the all-or-nothing reader and reading a file without blocking on odd files.
// The values' keys, kinds and ranges come from parameter_table (the bending's keys are optional); the keys of the random start and
// of the view are named here. Needs only generation.h, text/ and POSIX file calls.
#include "model/recipe.h"

#include "text/number.h"
#include "text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view format_name = "orvandel-recipe";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t excerpt_limit = 40;  // characters of a key or value quoted in a message

// ---- The keys ---------------------------------------------------------------------------------------------

// Keys beside the sixteen values: how the tree was grown and how it is shown.
enum class Extra {
    grown, random_state, segment_length, angle_x, angle_y, distance, pan_x, pan_y, tilt, near_scale, far_scale
};

struct ExtraKey {
    Extra extra;
    const char* key;
    float RecipeView::*view;  // the view's field, for the view keys
};

constexpr std::array<ExtraKey, 11> extra_keys{{
    {Extra::grown, "grown", nullptr},
    {Extra::random_state, "random_state", nullptr},
    {Extra::segment_length, "segment_length", nullptr},
    {Extra::angle_x, "view_angle_x", &RecipeView::angle_x},
    {Extra::angle_y, "view_angle_y", &RecipeView::angle_y},
    {Extra::distance, "view_distance", &RecipeView::distance},
    {Extra::pan_x, "view_pan_x", &RecipeView::pan_x},
    {Extra::pan_y, "view_pan_y", &RecipeView::pan_y},
    {Extra::tilt, "view_tilt", &RecipeView::tilt},
    {Extra::near_scale, "view_near_scale", &RecipeView::near_scale},
    {Extra::far_scale, "view_far_scale", &RecipeView::far_scale},
}};

constexpr std::size_t key_count = parameter_count + extra_keys.size();

// One key of the file: a row of the parameter table, or one of the extra keys.
struct Key {
    const ParameterInfo* parameter = nullptr;
    const ExtraKey* extra = nullptr;
    std::string_view name() const { return parameter != nullptr ? parameter->recipe_key : extra->key; }
};

Key key_at(std::size_t index) {
    Key key;
    if (index < parameter_count) {
        key.parameter = &parameter_table[index];
    } else {
        key.extra = &extra_keys[index - parameter_count];
    }
    return key;
}

std::optional<std::size_t> key_index(std::string_view name) {
    for (std::size_t i = 0; i < key_count; ++i) {
        if (key_at(i).name() == name) return i;
    }
    return std::nullopt;
}

// The minimum/maximum pairs, coupled as the control window couples them: from the parameter table's minimums.
struct LinkedPair {
    ParameterId min;
    ParameterId max;
};
std::vector<LinkedPair> linked_pairs() {
    std::vector<LinkedPair> pairs;
    for (const ParameterInfo& info : parameter_table)
        if (info.range.kind == RangeKind::Linked && info.range.minimum) pairs.push_back({info.id, info.range.partner});
    return pairs;
}

// ---- Text ---------------------------------------------------------------------------------------------------

using txt::utf8_sequence_length;
using txt::with_thousands;

constexpr char hex_digits[] = "0123456789ABCDEF";

// A text in double quotes: quote, backslash, line breaks and tabs by their escapes, other control bytes and
// bytes that are not UTF-8 as \xHH, so any text reads back byte for byte and the file stays UTF-8.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        default: break;
        }
        const std::size_t length = byte < 0x20 || byte == 0x7F ? 0 : utf8_sequence_length(text, i);
        if (length == 0) {
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xF];
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    out += '"';
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads what `quoted` writes. An empty result with a message when the value is not such a text.
std::optional<std::string> unquoted(std::string_view value, std::string& error) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        error = "a text in double quotes expected";
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            error = "a quote inside a text must be written \\\"";
            return std::nullopt;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (i + 2 >= value.size()) {
            error = "a backslash ends the text";
            return std::nullopt;
        }
        const char next = value[++i];
        switch (next) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'x': {
            const int high = i + 2 < value.size() - 1 ? hex_value(value[i + 1]) : -1;
            const int low = high >= 0 ? hex_value(value[i + 2]) : -1;
            if (low < 0) {
                error = "\\x takes two hexadecimal digits";
                return std::nullopt;
            }
            if (high == 0 && low == 0) {
                error = "\\x00 (a NUL byte) is refused: a text field cannot show or hold it";
                return std::nullopt;
            }
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + (static_cast<unsigned char>(next) < 0x80 ? next : '?');
            return std::nullopt;
        }
    }
    return text;
}

// A key or value as a message shows it: control characters as '?', long ones cut short.
std::string cut_short(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    std::size_t characters = 0;
    while (i < s.size() && characters < excerpt_limit) {
        const std::size_t length = utf8_sequence_length(s, i);
        const auto byte = static_cast<unsigned char>(s[i]);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            out += '?';
            ++i;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
        ++characters;
    }
    if (i < s.size()) out += "...";
    return out;
}

std::string excerpt(std::string_view s) { return "\"" + cut_short(s) + "\""; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// ---- Numbers ----------------------------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A recipe's numbers as a number field takes them: also with a leading plus (not before a comma) or a
// decimal comma for the point; blanks around them are gone already. A negative zero keeps its sign here:
// the view's values keep it, the tree's values and the segment length make it 0 where they are set.
txt::NumberOptions recipe_number(bool whole_only) {
    txt::NumberOptions options;
    options.decimal_comma = true;
    options.leading_plus = txt::LeadingPlus::taken_before_digit_or_point;
    options.whole_only = whole_only;
    options.negative_zero = txt::NegativeZero::kept;
    return options;
}

std::optional<double> field_number(std::string_view text) { return txt::parse_number(text, recipe_number(false)); }

// A whole number as a whole-number field takes it: any field_number without a fraction (20.0 and 2e1 are 20).
// Beyond the range of a long long it gives that range's end.
std::optional<long long> field_whole_number(std::string_view text) {
    const std::optional<double> value = txt::parse_number(text, recipe_number(true));
    if (!value) return std::nullopt;
    if (std::isinf(*value)) {
        return *value < 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    constexpr double past_long_long = 9223372036854775808.0;  // 2^63
    if (*value >= past_long_long) return std::numeric_limits<long long>::max();
    if (*value < -past_long_long) return std::numeric_limits<long long>::min();
    return static_cast<long long>(*value);
}

// A whole number: an optional minus and digits. Beyond the range of a long long it gives that range's end.
std::optional<long long> whole_number(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (!is_digit(c)) return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A float within the float range, read as a typed number is: the decimal rounded to a double, then to a float.
std::optional<float> finite_float(std::string_view text) {
    const std::optional<double> value = field_number(text);
    if (!value || !(std::fabs(*value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        return std::nullopt;
    }
    const float result = static_cast<float>(*value);
    if (!std::isfinite(result)) return std::nullopt;  // rounded up past the largest float
    return result;
}

std::string fixed_text(float value, int decimals) {
    char text[128];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    assert(result.ec == std::errc());
    return std::string(text, result.ptr);
}

// A float as the control window's number field shows it: the shortest of three decimals, then more, that
// reads back as the very same float; then significant digits. A negative zero keeps its sign.
std::string float_text(float value) {
    if (value == 0.0f) return std::signbit(value) ? "-0.000" : "0.000";
    constexpr int fixed_decimals = 3;
    constexpr int most_fixed_decimals = 9;
    for (int decimals = fixed_decimals; decimals <= most_fixed_decimals; ++decimals) {
        std::string text = fixed_text(value, decimals);
        const std::optional<float> back = finite_float(text);
        if (back && *back == value) return text;
    }
    constexpr int least_digits = 9;    // enough for every float read as a float ...
    constexpr int most_digits = 17;    // ... and these for every float read through a double
    std::string text;
    for (int digits = least_digits; digits <= most_digits; ++digits) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
        assert(result.ec == std::errc());
        text.assign(buffer, result.ptr);
        const std::optional<float> back = finite_float(text);
        if (back && *back == value) break;
    }
    return text;
}

// ---- Setting one value ------------------------------------------------------------------------------------

// What setting one value gave: an error (the value is malformed), or the value set, maybe held to limits.
struct Setting {
    std::string error;
    bool malformed = true;  // the error is about the value's form; false: it says all there is
    std::string held;  // "key 40 to 35" when the value was held to its field's limits
};

std::string shown_value(const ParameterInfo& info, const TreeParameters& values) {
    if (info.kind == ParameterKind::Float) return float_text(values.*info.real);
    return std::to_string(values.*info.whole);
}

Setting set_parameter(Recipe& recipe, const ParameterInfo& info, std::string_view value) {
    Setting setting;
    TreeParameters& values = recipe.values;
    const std::string key = info.recipe_key;
    switch (info.kind) {
    case ParameterKind::Text: {
        std::optional<std::string> text = unquoted(value, setting.error);
        if (!text) return setting;
        if (text->size() > recipe_text_limit_bytes) {
            setting.error = key + " is too long: " + with_thousands(text->size()) + " bytes, at most " +
                            with_thousands(recipe_text_limit_bytes);
            setting.malformed = false;
            return setting;
        }
        values.*info.text = std::move(*text);
        return setting;
    }
    case ParameterKind::Flag: {
        if (value != "0" && value != "1") {
            setting.error = "0 or 1 expected";
            return setting;
        }
        values.*info.whole = value == "1" ? 1 : 0;
        return setting;
    }
    case ParameterKind::Int: {
        assert(info.range.kind != RangeKind::None && "every whole-number field has limits");
        const std::optional<long long> number = field_whole_number(value);
        if (!number) {
            setting.error = "a whole number expected, such as " + shown_value(info, default_tree_parameters());
            return setting;
        }
        const long long held = std::clamp(*number, static_cast<long long>(info.range.floor),
                                          static_cast<long long>(info.range.ceiling));
        values.*info.whole = static_cast<int>(held);
        if (held != *number) setting.held = key + " " + cut_short(value) + " to " + shown_value(info, values);
        return setting;
    }
    case ParameterKind::Float: {
        assert(info.range.kind != RangeKind::None && "every float field has limits");
        const std::optional<double> number = field_number(value);
        if (!number) {
            setting.error = "a number expected, such as " + shown_value(info, default_tree_parameters());
            return setting;
        }
        // Held in double precision, then rounded once, as a typed number is; the limits are floats. As in the
        // field, -0 is 0.
        const double held = std::clamp(*number, info.range.floor, info.range.ceiling);
        values.*info.real = held == 0.0 ? 0.0f : static_cast<float>(held);
        // A number the float field takes unchanged (0.1 for the floor 0.100000001) is not held.
        const bool as_written = std::fabs(*number) <= static_cast<double>(std::numeric_limits<float>::max()) &&
                                static_cast<float>(*number) == values.*info.real;
        if (!as_written) setting.held = key + " " + cut_short(value) + " to " + shown_value(info, values);
        return setting;
    }
    }
    return setting;
}

Setting set_extra(Recipe& recipe, const ExtraKey& extra, std::string_view value) {
    Setting setting;
    switch (extra.extra) {
    case Extra::grown:
        if (value != "0" && value != "1") {
            setting.error = "0 or 1 expected";
        } else {
            recipe.grown = value == "1";
        }
        return setting;
    case Extra::random_state: {
        const std::optional<long long> number = field_whole_number(value);
        if (!number || *number < 0 || *number > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
            setting.error = "a whole number from 0 to 4294967295 expected";
        } else {
            recipe.random_state = static_cast<std::uint32_t>(*number);
        }
        return setting;
    }
    case Extra::segment_length: {
        // A run only ever gives lengths from 0 to the longest; the saved models would hold anything else.
        const std::optional<double> number = field_number(value);
        if (!number) {
            setting.error = "a number expected, such as 0.100";
            return setting;
        }
        const float longest = longest_segment_length();
        const double held = std::clamp(*number, 0.0, static_cast<double>(longest));
        recipe.segment_length = held == 0.0 ? 0.0f : static_cast<float>(held);
        const bool as_written = std::fabs(*number) <= static_cast<double>(std::numeric_limits<float>::max()) &&
                                static_cast<float>(*number) == recipe.segment_length;
        if (!as_written) {
            setting.held = std::string(extra.key) + " " + cut_short(value) + " to " + float_text(recipe.segment_length);
        }
        return setting;
    }
    case Extra::distance:
    case Extra::near_scale:
    case Extra::far_scale: {
        const std::optional<float> number = finite_float(value);
        if (!number || !(*number > 0.0f)) {
            setting.error = "a number above 0 expected";
        } else {
            recipe.view.*extra.view = *number;
        }
        return setting;
    }
    case Extra::angle_x:
    case Extra::angle_y:
    case Extra::pan_x:
    case Extra::pan_y:
    case Extra::tilt: {
        const std::optional<float> number = finite_float(value);
        if (!number) {
            setting.error = "a finite number expected";
        } else {
            recipe.view.*extra.view = *number;
        }
        return setting;
    }
    }
    return setting;
}

Setting set_value(Recipe& recipe, const Key& key, std::string_view value) {
    return key.parameter != nullptr ? set_parameter(recipe, *key.parameter, value)
                                    : set_extra(recipe, *key.extra, value);
}

// A minimum above its maximum is held to the maximum, as the control window holds a typed minimum.
std::string hold_pair(TreeParameters& values, const LinkedPair& pair) {
    const ParameterInfo& min = parameter(pair.min);
    const ParameterInfo& max = parameter(pair.max);
    const std::string before = shown_value(min, values);
    bool held = false;
    if (min.kind == ParameterKind::Int) {
        if (values.*min.whole > values.*max.whole) {
            values.*min.whole = values.*max.whole;
            held = true;
        }
    } else if (values.*min.real > values.*max.real) {
        values.*min.real = values.*max.real;
        held = true;
    }
    if (!held) return "";
    return std::string(min.recipe_key) + " " + before + " to " + shown_value(min, values) + " (its maximum)";
}

// The near planes never lie beyond the far ones in the drawing window: a near scale above the far scale is
// held to it.
std::string hold_view_planes(RecipeView& view) {
    if (!(view.near_scale > view.far_scale)) return "";
    const std::string before = float_text(view.near_scale);
    view.near_scale = view.far_scale;
    return "view_near_scale " + before + " to " + float_text(view.near_scale) + " (its far scale)";
}

// Whether a value equals its table default; for the optional keys, which are numbers.
bool at_default(const ParameterInfo& info, const TreeParameters& values) {
    switch (info.kind) {
    case ParameterKind::Text: return values.*info.text == info.default_text;
    case ParameterKind::Int:
    case ParameterKind::Flag: return values.*info.whole == static_cast<int>(info.default_value);
    case ParameterKind::Float: return values.*info.real == static_cast<float>(info.default_value);
    }
    return false;
}

RecipeRead failed(std::string message) {
    RecipeRead read;
    read.message = std::move(message);
    return read;
}

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// The value after `=`, and what follows it: nothing, or a comment. A text ends at its closing quote; any
// other value ends at a #. `problem` says what is wrong with anything else after a text.
void split_value(std::string_view rest, std::string_view& value, std::string& problem) {
    if (rest.empty() || rest.front() != '"') {
        value = trimmed(rest.substr(0, rest.find('#')));
        return;
    }
    std::size_t i = 1;
    while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
    if (i >= rest.size()) {  // no closing quote: the text's own reading says what is wrong
        value = rest;
        return;
    }
    value = rest.substr(0, i + 1);
    const std::string_view after = trimmed(rest.substr(i + 1));
    if (!after.empty() && after.front() != '#') {
        problem = "after the closing quote only a comment (# ...) may follow, found " + excerpt(after) +
                  " (a quote inside a text is written \\\")";
    }
}

// A refused value, quoted, with what is expected.
std::string value_error(std::string_view key, std::string_view value, const Setting& setting) {
    if (!setting.malformed) return setting.error;
    return "malformed value of " + std::string(key) + ": " + (value.empty()            ? std::string("nothing")
                                                                   : value.front() == '"' ? cut_short(value)
                                                                                          : excerpt(value)) + "; " +
           setting.error;
}

}  // namespace

std::string write_recipe(const Recipe& recipe) {
    std::string out;
    out += std::string(format_name) + " " + std::to_string(recipe_format_version) + "\n";
    out += "# An Orvandel tree: the sixteen values of the control window, the random start of the tree's run\n";
    out += "# and the view it is shown at. Opens in Orvandel's \"Recipe\" panel or as `orvandel FILE.tree`.\n";
    for (const ParameterInfo& info : parameter_table) {
        if (info.optional_in_recipe && at_default(info, recipe.values)) continue;
        out += info.recipe_key;
        out += " = ";
        switch (info.kind) {
        case ParameterKind::Text: out += quoted(recipe.values.*info.text); break;
        case ParameterKind::Flag: out += recipe.values.*info.whole != 0 ? "1" : "0"; break;
        case ParameterKind::Int: out += std::to_string(recipe.values.*info.whole); break;
        case ParameterKind::Float: out += float_text(recipe.values.*info.real); break;
        }
        out += '\n';
    }
    for (const ExtraKey& extra : extra_keys) {
        out += extra.key;
        out += " = ";
        switch (extra.extra) {
        case Extra::grown: out += recipe.grown ? "1" : "0"; break;
        case Extra::random_state: out += std::to_string(recipe.random_state); break;
        case Extra::segment_length: out += float_text(recipe.segment_length); break;
        default: out += float_text(recipe.view.*extra.view); break;
        }
        out += '\n';
    }
    return out;
}

RecipeRead read_recipe(std::string_view text) {
    // The whole text first: nothing is read from a file that is not clean UTF-8 without NUL bytes.
    // Plain ASCII is passed byte by byte without more ado; the line is counted only for a message.
    const auto line_of = [&](std::size_t i) {
        return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n')) + 1;
    };
    constexpr unsigned char first_non_ascii = 0x80;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) return failed(at_line(line_of(i)) + "a NUL byte; a recipe is text");
        if (byte < first_non_ascii) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return failed(at_line(line_of(i)) + "not valid UTF-8");
        i += length;
    }
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark) text.remove_prefix(byte_order_mark.size());

    // One line at a time, nothing kept per line: a file of nothing but blank lines reads as fast as any.
    std::size_t next = 0;
    std::size_t line_number = 0;
    std::string_view content;  // the current line, less blanks around it
    bool cut_short_at_end = false;
    const auto next_line = [&] {
        if (next >= text.size()) return false;
        const std::size_t end = text.find('\n', next);
        ++line_number;
        if (end == std::string_view::npos) {
            cut_short_at_end = true;
            return false;
        }
        content = trimmed(text.substr(next, end - next));
        next = end + 1;
        return true;
    };
    const auto cut_message = [&] {
        return at_line(line_number) +
               "the file ends inside this line: a recipe ends with a line break after its last line (cut short?)";
    };

    // The first line that is neither blank nor a comment names the format.
    const std::string expected_first = std::string(format_name) + " " + std::to_string(recipe_format_version);
    const std::string not_recipe = "not an Orvandel recipe: the first line must be \"" + expected_first + "\"";
    bool have_first = false;
    while (next_line()) {
        if (content.empty() || content.front() == '#') continue;
        have_first = true;
        break;
    }
    if (!have_first) return failed(cut_short_at_end && line_number > 1 ? cut_message() : not_recipe);
    const std::string_view first = content;
    if (first.substr(0, format_name.size()) != format_name) return failed(not_recipe);
    const std::string_view version_text = trimmed(first.substr(format_name.size()));
    if (version_text.size() == first.size() - format_name.size()) return failed(not_recipe);  // no blank after
    const std::optional<long long> version = whole_number(version_text);
    if (!version || *version < 1) return failed(not_recipe);
    if (*version > recipe_format_version) {
        return failed("recipe format version " + std::string(version_text) +
                      " is newer than this Orvandel reads (version " + std::to_string(recipe_format_version) + ")");
    }

    Recipe recipe;
    std::array<std::size_t, key_count> seen_on{};  // line of each key, 0 while not seen
    std::vector<std::string> held;
    while (next_line()) {
        if (content.empty() || content.front() == '#') continue;
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            return failed(at_line(line_number) + "\"key = value\" expected, found " + excerpt(content));
        }
        const std::string_view name = trimmed(content.substr(0, equals));
        std::string_view value;
        std::string after_value;
        split_value(trimmed(content.substr(equals + 1)), value, after_value);
        const std::optional<std::size_t> index = key_index(name);
        if (!index) return failed(at_line(line_number) + "unknown key " + excerpt(name));
        if (seen_on[*index] != 0) {
            return failed(at_line(line_number) + std::string(name) + " given twice (first on line " +
                          std::to_string(seen_on[*index]) + ")");
        }
        seen_on[*index] = line_number;
        if (!after_value.empty()) return failed(at_line(line_number) + after_value);
        const Setting setting = set_value(recipe, key_at(*index), value);
        if (!setting.error.empty()) return failed(at_line(line_number) + value_error(name, value, setting));
        if (!setting.held.empty()) held.push_back(setting.held);
    }
    if (cut_short_at_end) return failed(cut_message());

    std::string missing;
    for (std::size_t i = 0; i < key_count; ++i) {
        if (seen_on[i] != 0) continue;
        const Key key = key_at(i);
        if (key.parameter != nullptr && key.parameter->optional_in_recipe) continue;  // holds its default
        missing += missing.empty() ? "" : ", ";
        missing += key_at(i).name();
    }
    if (!missing.empty()) return failed("missing: " + missing);

    for (const LinkedPair& pair : linked_pairs()) {
        const std::string note = hold_pair(recipe.values, pair);
        if (!note.empty()) held.push_back(note);
    }
    const std::string planes = hold_view_planes(recipe.view);
    if (!planes.empty()) held.push_back(planes);

    // Extra rule lines that do not parse are kept in the text, as the field keeps them, and said: rewriting
    // leaves them out.
    const ParameterInfo& rules_info = parameter(ParameterId::more_rules);
    std::string refused_rules;
    if (const std::size_t rules_line = seen_on[static_cast<std::size_t>(ParameterId::more_rules)]; rules_line != 0) {
        for (const ExtraRuleProblem& problem : parse_extra_rules(recipe.values.*rules_info.text).problems) {
            refused_rules += refused_rules.empty() ? "" : "; ";
            refused_rules += at_line(rules_line) + rules_info.recipe_key + " line " + std::to_string(problem.line) +
                             " not used: " + problem.reason;
        }
    }

    RecipeRead read;
    read.ok = true;
    read.recipe = std::move(recipe);
    for (const std::string& note : held) {
        read.message += read.message.empty() ? "Held to limits: " : "; ";
        read.message += note;
    }
    read.refused_rules = std::move(refused_rules);
    return read;
}

RecipeRead read_recipe_file(const std::string& path) {
    // Opened without waiting for a writer (a FIFO), then refused unless a regular file of a bearable size.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(std::strerror(errno));
    struct FileCloser {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return failed("a directory, not a recipe");
    if (!S_ISREG(status.st_mode)) return failed("not a regular file");
    if (static_cast<unsigned long long>(status.st_size) > recipe_file_limit_bytes) {
        return failed("larger than " + std::to_string(recipe_file_limit_bytes / (1024 * 1024)) +
                      " MiB; a recipe is a few hundred bytes");
    }

    // Read to the end, but never past the limit, should the file grow meanwhile.
    std::string text;
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) {
            if (text.size() > recipe_file_limit_bytes) {
                return failed("larger than " + std::to_string(recipe_file_limit_bytes / (1024 * 1024)) +
                              " MiB; a recipe is a few hundred bytes");
            }
            text.resize(std::min(text.size() + 4096, recipe_file_limit_bytes + 1));
        }
        const ssize_t got = ::read(fd, &text[filled], text.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed(std::strerror(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return read_recipe(text);
}

std::string set_recipe_value(Recipe& recipe, std::string_view key, std::string_view value) {
    const std::optional<std::size_t> index = key_index(key);
    if (!index) return "unknown key " + excerpt(key);
    Recipe changed = recipe;
    const Key which = key_at(*index);
    const Setting setting = set_value(changed, which, trimmed(value));
    if (!setting.error.empty()) return value_error(key, trimmed(value), setting);
    // A minimum beyond its maximum, or a maximum beyond its minimum, is held to its partner, as a typed value.
    for (const LinkedPair& pair : linked_pairs()) {
        const ParameterInfo& min = parameter(pair.min);
        const ParameterInfo& max = parameter(pair.max);
        const bool is_min = which.parameter == &min, is_max = which.parameter == &max;
        if (!is_min && !is_max) continue;
        TreeParameters& v = changed.values;
        if (min.kind == ParameterKind::Int && v.*min.whole > v.*max.whole) {
            if (is_min) v.*min.whole = v.*max.whole; else v.*max.whole = v.*min.whole;
        } else if (min.kind == ParameterKind::Float && v.*min.real > v.*max.real) {
            if (is_min) v.*min.real = v.*max.real; else v.*max.real = v.*min.real;
        }
    }
    recipe = std::move(changed);
    return "";
}
