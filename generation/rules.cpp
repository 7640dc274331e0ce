// Reading the extra rules' text: one rule a line, `L < P > R -> TEXT : W` with the contexts and the weight
// optional. A line that does not parse is refused with its number and why; the others are kept as they are.
// Rewriting with the rules read here is in rewrite.cpp.
#include "generation/generation.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <unordered_map>

namespace {

constexpr std::size_t most_choices = UINT16_MAX;  // choices of one stochastic rule: one 16-bit index per draw

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Brackets and turns are read by the drawing and skipped by the contexts; < > : -> are the rule's own marks.
bool may_be_symbol(char c) {
    if (c < '!' || c > '~') return false;
    for (const char reserved : std::string_view("[]+-()<>:")) {
        if (c == reserved) return false;
    }
    return true;
}

std::string symbol_reason(std::string_view what, std::string_view text) {
    return std::string(what) + " must be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), not \"" +
           std::string(text) + "\"";
}

// Parses one non-blank line into `rule`; returns the reason when it does not parse.
std::string parse_line(std::string_view line, ExtraRule& rule) {
    const std::size_t arrow = line.find("->");
    if (arrow == std::string_view::npos) return "no \"->\" between the symbol and its replacement";
    std::string_view left_side = trimmed(line.substr(0, arrow));
    std::string_view right_side = line.substr(arrow + 2);

    const std::size_t colon = right_side.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view weight_text = trimmed(right_side.substr(colon + 1));
        double weight = 0.0;
        const auto [end, error] = std::from_chars(weight_text.data(), weight_text.data() + weight_text.size(), weight,
                                                  std::chars_format::fixed);
        if (weight_text.empty() || error != std::errc() || end != weight_text.data() + weight_text.size() ||
            !std::isfinite(weight) || weight <= 0.0) {
            return "the weight after \":\" must be a positive number such as 2 or 0.5, not \"" +
                   std::string(weight_text) + "\"";
        }
        rule.weight = weight;
        right_side = right_side.substr(0, colon);
    }
    rule.successor = std::string(trimmed(right_side));

    // The left side: P, L < P, P > R or L < P > R.
    std::string_view left_text;
    std::string_view right_text;
    const std::size_t less = left_side.find('<');
    if (less != std::string_view::npos) {
        left_text = trimmed(left_side.substr(0, less));
        left_side = trimmed(left_side.substr(less + 1));
        if (left_text.size() != 1 || !may_be_symbol(left_text[0])) return symbol_reason("the left context", left_text);
    }
    const std::size_t greater = left_side.find('>');
    if (greater != std::string_view::npos) {
        right_text = trimmed(left_side.substr(greater + 1));
        left_side = trimmed(left_side.substr(0, greater));
        if (right_text.size() != 1 || !may_be_symbol(right_text[0]))
            return symbol_reason("the right context", right_text);
    }
    if (left_side.size() != 1 || !may_be_symbol(left_side[0])) return symbol_reason("the symbol replaced", left_side);
    rule.predecessor = static_cast<unsigned char>(left_side[0]);
    if (!left_text.empty()) rule.left = static_cast<unsigned char>(left_text[0]);
    if (!right_text.empty()) rule.right = static_cast<unsigned char>(right_text[0]);
    return {};
}

// The left side, context included, as one number: lines with the same key form one rule.
std::uint32_t left_side_key(const ExtraRule& rule) {
    const auto context = [](int symbol) { return static_cast<std::uint32_t>(symbol + 1); };  // 0: none
    return context(rule.left) << 16 | std::uint32_t{rule.predecessor} << 8 | context(rule.right);
}

}  // namespace

ExtraRules parse_extra_rules(std::string_view text) {
    ExtraRules result;
    std::unordered_map<std::uint32_t, std::size_t> choices;  // lines read so far per left side
    std::size_t number = 0;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            end = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            end += 2;
        } else {
            ++end;
        }
        text.remove_prefix(end);
        ++number;
        if (trimmed(line).empty()) continue;
        ExtraRule rule;
        rule.line = number;
        std::string reason = parse_line(line, rule);
        if (reason.empty() && ++choices[left_side_key(rule)] > most_choices)
            reason = "more than " + std::to_string(most_choices) + " choices for one rule";
        if (reason.empty()) {
            result.rules.push_back(std::move(rule));
        } else {
            result.problems.push_back({number, std::move(reason)});
        }
    }
    return result;
}

std::string describe_rule_problems(const std::vector<ExtraRuleProblem>& problems) {
    std::string text;
    for (const ExtraRuleProblem& problem : problems) {
        if (!text.empty()) text += "; ";
        text += "line " + std::to_string(problem.line) + ": " + problem.reason;
    }
    return text;
}
