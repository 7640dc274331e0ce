// The one grammar of a decimal number, as a typed number field and a recipe read it; each place picks its
// options (blanks, an empty text, a decimal comma, a leading plus, fractions, the sign of zero). Also a
// count with thousands separators, as messages and the status line show it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace txt {

// What a leading plus may do: "+1" and "+.5" are numbers or not; a recipe also refuses "+,5".
enum class LeadingPlus {
    refused,
    taken,                       // before anything a number may start with, the decimal comma too
    taken_before_digit_or_point  // "+,5" is refused
};

// Whether a zero with a minus sign ("-0", "-0.0", "-1e-400") stays -0.0 or becomes 0.0.
enum class NegativeZero { kept, made_zero };

// The grammar is always: an optional sign, digits with at most one decimal point (at least one digit), an
// optional exponent (e or E, an optional sign, at least one digit), nothing else: no hexadecimal, inf or nan.
// Beyond the range of a double the value is an infinity of its sign, below the smallest denormal a zero of
// its sign; between, the nearest double. The default options are this grammar alone.
struct NumberOptions {
    bool blanks_trimmed = false;  // spaces and tabs around the number are ignored
    bool empty_is_zero = false;   // the empty text (after trimming) is 0
    bool decimal_comma = false;   // one comma may stand for the point, in a text without a point
    LeadingPlus leading_plus = LeadingPlus::refused;
    bool whole_only = false;      // a finite value with a fraction is refused (20.0 and 2e1 are 20)
    NegativeZero negative_zero = NegativeZero::kept;
};

// The number `text` means under `options`, or nothing when it is not one.
std::optional<double> parse_number(std::string_view text, const NumberOptions& options);

// 62130 -> "62,130"
std::string with_thousands(std::size_t n);

}  // namespace txt
