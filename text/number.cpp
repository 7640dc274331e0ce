// The number grammar of number.h: the options shape the text into a plain decimal, which is then read by
// std::from_chars (locale-free, correctly rounded); out of a double's range, the decimal exponent of the
// first significant digit tells an infinity from a zero.
#include "text/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace txt {

namespace {

constexpr char decimal_point = '.';
constexpr char decimal_comma = ',';

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// An optional minus, digits with an optional point, an optional exponent: nothing else.
bool is_plain_decimal(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == decimal_point) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// A plain decimal that from_chars found out of range: too large or too small for a double. The decimal
// exponent of its first significant digit tells which.
double beyond_range(std::string_view text) {
    const bool negative = text.front() == '-';
    long long whole_digits = 0;    // significant digits before the point
    long long leading_zeros = 0;   // zeros after the point before the first significant digit
    bool significant = false, before_point = true;
    std::size_t k = negative ? 1 : 0;
    for (; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
        if (text[k] == decimal_point) {
            before_point = false;
        } else if (before_point) {
            if (significant || text[k] != '0') ++whole_digits;
            significant = significant || text[k] != '0';
        } else if (!significant) {
            if (text[k] == '0') ++leading_zeros;
            significant = text[k] != '0';
        }
    }
    if (!significant) return negative ? -0.0 : 0.0;
    // The power of ten of the first significant digit, before the exponent.
    const long long magnitude = whole_digits > 0 ? whole_digits - 1 : -(leading_zeros + 1);
    constexpr long long exponent_cap = 1'000'000'000;  // far beyond any double
    long long exponent = 0;
    if (k < text.size()) {
        std::size_t e = k + 1;
        const bool exponent_negative = text[e] == '-';
        if (text[e] == '+' || text[e] == '-') ++e;
        for (; e < text.size(); ++e) exponent = std::min(exponent_cap, exponent * 10 + (text[e] - '0'));
        if (exponent_negative) exponent = -exponent;
    }
    const double limit = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -limit : limit;
}

}  // namespace

std::optional<double> parse_number(std::string_view text, const NumberOptions& options) {
    if (options.blanks_trimmed) text = without_blanks(text);
    if (text.empty() && options.empty_is_zero) return 0.0;

    std::string plain(text);
    if (!plain.empty() && plain.front() == '+') {
        const char next = plain.size() > 1 ? plain[1] : '\0';
        switch (options.leading_plus) {
        case LeadingPlus::refused: return std::nullopt;
        case LeadingPlus::taken:
            if (next == '+' || next == '-') return std::nullopt;  // one sign at most
            break;
        case LeadingPlus::taken_before_digit_or_point:
            if (!(is_digit(next) || next == decimal_point)) return std::nullopt;
            break;
        }
        plain.erase(0, 1);
    }
    if (options.decimal_comma) {
        const std::size_t comma = plain.find(decimal_comma);
        if (comma != std::string::npos) {
            if (plain.find(decimal_point) != std::string::npos || plain.find(decimal_comma, comma + 1) != std::string::npos) {
                return std::nullopt;
            }
            plain[comma] = decimal_point;
        }
    }
    if (!is_plain_decimal(plain)) return std::nullopt;

    double value = 0.0;
    const char* const end_of_text = plain.data() + plain.size();
    const auto [end, error] = std::from_chars(plain.data(), end_of_text, value);
    if (error == std::errc::result_out_of_range) {
        value = beyond_range(plain);
    } else if (error != std::errc() || end != end_of_text) {
        return std::nullopt;
    }
    if (options.whole_only && std::isfinite(value) && value != std::trunc(value)) return std::nullopt;
    if (options.negative_zero == NegativeZero::made_zero && value == 0.0) return 0.0;
    return value;
}

std::string with_thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace txt
