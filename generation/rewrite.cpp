// One derivation step of the stochastic L-system: rule 2 (two successors, one draw each) before rule 1.
// Reads the rule texts of `tree_parameters`; draws a step's choices all at once through draw_bits(). Also
// the budget-aware step that the generation run uses, which knows the exact new length before building it.
// A predecessor is one byte, as the rules were first written for, or one character in UTF-8 (what the
// control window stores for a non-ASCII character): such a symbol matches that character's bytes in the
// word. Words with one-byte symbols only take the table-driven path; a multi-byte symbol takes its own.
#include "generation/internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

using namespace generation_internal;

namespace {

constexpr int no_symbol = -1;           // a rule whose predecessor is not exactly one byte never applies
constexpr double choice_threshold = 0.5;  // a draw above it takes rule2_successor, else rule3_successor
constexpr std::size_t symbol_count = 256;  // every byte is a symbol

// u = r / 32767.0 is above choice_threshold exactly from this r on, so the choice can be made on r.
constexpr int lowest_high_draw = random_max / 2 + 1;
static_assert(lowest_high_draw / static_cast<double>(random_max) > choice_threshold &&
              (lowest_high_draw - 1) / static_cast<double>(random_max) <= choice_threshold);

struct Rules {
    int first = no_symbol;   // rule 1's symbol as an unsigned byte value
    int second = no_symbol;  // the stochastic rule's symbol
    // Set when either symbol is one multi-byte character: both symbols as texts (empty: no rule), matched
    // by the byte-sequence path.
    bool multi_byte = false;
    std::string_view first_text;
    std::string_view second_text;
    std::string_view first_successor;
    std::string_view second_high;  // taken when the draw is above choice_threshold
    std::string_view second_low;
};

int rule_symbol(const std::string& predecessor) {
    return predecessor.size() == 1 ? static_cast<unsigned char>(predecessor[0]) : no_symbol;
}

// Exactly one well-formed UTF-8 character of two to four bytes (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool is_one_multi_byte_character(std::string_view text) {
    if (text.size() < 2 || text.size() > 4) return false;
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length != text.size()) return false;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return false;
    const unsigned char second = byte(1);
    if (lead == 0xE0 && second < 0xA0) return false;  // overlong
    if (lead == 0xED && second > 0x9F) return false;  // surrogates
    if (lead == 0xF0 && second < 0x90) return false;  // overlong
    if (lead == 0xF4 && second > 0x8F) return false;  // past U+10FFFF
    return true;
}

std::string_view symbol_text(const std::string& predecessor) {
    return predecessor.size() == 1 || is_one_multi_byte_character(predecessor) ? std::string_view(predecessor)
                                                                                : std::string_view();
}

Rules read_rules() {
    Rules rules;
    rules.second = rule_symbol(tree_parameters.rule2_predecessor);
    rules.first = rule_symbol(tree_parameters.rule1_predecessor);
    if (rules.first == rules.second) rules.first = no_symbol;  // rule 2 is tested first and always wins
    rules.multi_byte = is_one_multi_byte_character(tree_parameters.rule1_predecessor) ||
                       is_one_multi_byte_character(tree_parameters.rule2_predecessor);
    if (rules.multi_byte) {
        rules.second_text = symbol_text(tree_parameters.rule2_predecessor);
        rules.first_text = symbol_text(tree_parameters.rule1_predecessor);
        if (rules.first_text == rules.second_text) rules.first_text = {};
    }
    rules.first_successor = tree_parameters.rule1_successor;
    rules.second_high = tree_parameters.rule2_successor;
    rules.second_low = tree_parameters.rule3_successor;
    return rules;
}

// A text reduced to what decides its growth: how many of its symbols no rule touches, and how often each
// rule symbol occurs.
struct Counts {
    std::size_t other = 0;         // bytes
    std::size_t first = 0;         // occurrences
    std::size_t second = 0;
    std::size_t first_bytes = 1;   // bytes per occurrence
    std::size_t second_bytes = 1;

    std::size_t length() const {
        return saturating_add(other, saturating_add(saturating_mul(first, first_bytes),
                                                    saturating_mul(second, second_bytes)));
    }
};

// Bytes counted per round with one-byte tallies, few enough that a tally cannot wrap. The fixed round
// length lets the compiler count many bytes per instruction.
constexpr std::size_t tally_round_bytes = 128;

bool symbol_at(std::string_view text, std::size_t at, std::string_view symbol) {
    return !symbol.empty() && text.compare(at, symbol.size(), symbol) == 0;
}

// The byte-sequence path: at each position rule 2's symbol is tried first, then rule 1's.
Counts count_text_multi_byte(std::string_view text, const Rules& rules) {
    Counts counts;
    counts.first_bytes = std::max<std::size_t>(rules.first_text.size(), 1);
    counts.second_bytes = std::max<std::size_t>(rules.second_text.size(), 1);
    for (std::size_t at = 0; at < text.size();) {
        if (symbol_at(text, at, rules.second_text)) {
            ++counts.second;
            at += rules.second_text.size();
        } else if (symbol_at(text, at, rules.first_text)) {
            ++counts.first;
            at += rules.first_text.size();
        } else {
            ++counts.other;
            ++at;
        }
    }
    return counts;
}

Counts count_text(std::string_view text, const Rules& rules) {
    if (rules.multi_byte) return count_text_multi_byte(text, rules);
    // A symbol without a rule is matched against byte 0 and its count dropped afterwards.
    const auto as_byte = [](int symbol) { return static_cast<unsigned char>(symbol == no_symbol ? 0 : symbol); };
    const unsigned char first_byte = as_byte(rules.first);
    const unsigned char second_byte = as_byte(rules.second);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t at = 0;
    for (; text.size() - at >= tally_round_bytes; at += tally_round_bytes) {
        unsigned char first_tally = 0;
        unsigned char second_tally = 0;
        for (std::size_t i = 0; i < tally_round_bytes; ++i) {
            first_tally = static_cast<unsigned char>(first_tally + (bytes[at + i] == first_byte));
            second_tally = static_cast<unsigned char>(second_tally + (bytes[at + i] == second_byte));
        }
        first += first_tally;
        second += second_tally;
    }
    for (; at < text.size(); ++at) {
        first += bytes[at] == first_byte;
        second += bytes[at] == second_byte;
    }
    if (rules.first == no_symbol) first = 0;
    if (rules.second == no_symbol) second = 0;
    Counts counts;
    counts.other = text.size() - first - second;
    counts.first = first;
    counts.second = second;
    return counts;
}

// Lower bounds for the coming steps, taking for the stochastic rule the smaller of its two successors in
// each count. Every count of a step grows with every count before it, so bounds on one step give bounds
// on the next. A step holds the old and the new word together, except when it has nothing to replace.
bool shortest_growth_fits(Counts counts, const Rules& rules, int steps, std::size_t budget_bytes) {
    if (counts.length() > budget_bytes) return false;
    const Counts from_first = count_text(rules.first_successor, rules);
    const Counts high = count_text(rules.second_high, rules);
    const Counts low = count_text(rules.second_low, rules);
    Counts from_second;
    from_second.other = std::min(high.other, low.other);
    from_second.first = std::min(high.first, low.first);
    from_second.second = std::min(high.second, low.second);
    const auto grown = [&counts](std::size_t kept, std::size_t per_first, std::size_t per_second) {
        return saturating_add(kept, saturating_add(saturating_mul(counts.first, per_first),
                                                   saturating_mul(counts.second, per_second)));
    };
    for (int step = 0; step < steps; ++step) {
        if (counts.first == 0 && counts.second == 0) return true;  // nothing more can be told about growth
        Counts next;
        next.first_bytes = counts.first_bytes;
        next.second_bytes = counts.second_bytes;
        next.other = grown(counts.other, from_first.other, from_second.other);
        next.first = grown(0, from_first.first, from_second.first);
        next.second = grown(0, from_first.second, from_second.second);
        if (saturating_add(counts.length(), next.length()) > budget_bytes) return false;
        counts = next;
    }
    return true;
}

// The new word is built one block of symbols at a time in a small staging buffer and appended from there,
// so it is never zero-filled first. Each symbol's replacement is copied with one fixed width whatever its
// length, and the write position then moves on by the true length; the next copy overwrites the excess.
// Only a replacement longer than the fixed width is copied on its own, straight into the result.
constexpr std::size_t copy_width = 32;                // bytes
constexpr std::size_t block_symbols = bits_per_word;  // so a block's choices fit one word
constexpr std::size_t blocks_per_append = 4;
constexpr std::size_t staging_bytes = blocks_per_append * block_symbols * copy_width;

// Every byte value in order, then enough to finish a fixed-width copy: a symbol that stays itself is
// copied from its own position here.
struct ByteRun {
    char bytes[symbol_count + copy_width] = {};
    constexpr ByteRun() {
        for (std::size_t i = 0; i < symbol_count + copy_width; ++i) {
            bytes[i] = static_cast<char>(static_cast<unsigned char>(i % symbol_count));
        }
    }
};
constexpr ByteRun byte_run;

// What each symbol becomes: entry 2 * symbol + choice, where choice is the symbol's draw bit (1: high).
// Both entries of a symbol without the stochastic rule are the same. A text no longer than copy_width is
// readable for copy_width bytes: successors that short are copied into zero-padded slots, so the texts
// may point into the record itself, which therefore stays where it was filled.
constexpr std::size_t entry_count = 2 * symbol_count;
constexpr std::size_t slot_count = 3;  // rule 1's successor and the two stochastic ones

struct Expansion {
    const char* texts[entry_count];
    std::size_t lengths[entry_count];
    char slots[slot_count][copy_width];
};

void set_entry(Expansion& expansion, std::size_t entry, const char* text, std::size_t length) {
    expansion.texts[entry] = text;
    expansion.lengths[entry] = length;
}

void set_successor(Expansion& expansion, std::size_t entry, std::size_t slot, std::string_view text) {
    if (text.size() > copy_width) return set_entry(expansion, entry, text.data(), text.size());
    std::memcpy(expansion.slots[slot], text.data(), text.size());
    set_entry(expansion, entry, expansion.slots[slot], text.size());
}

void fill_expansion(Expansion& expansion, const Rules& rules) {
    std::memset(expansion.slots, 0, sizeof expansion.slots);
    for (std::size_t symbol = 0; symbol < symbol_count; ++symbol) {
        set_entry(expansion, 2 * symbol, byte_run.bytes + symbol, 1);
        set_entry(expansion, 2 * symbol + 1, byte_run.bytes + symbol, 1);
    }
    if (rules.first != no_symbol) {
        const auto first = static_cast<std::size_t>(rules.first);
        set_successor(expansion, 2 * first, 0, rules.first_successor);
        set_successor(expansion, 2 * first + 1, 0, rules.first_successor);
    }
    if (rules.second != no_symbol) {
        const auto second = static_cast<std::size_t>(rules.second);
        set_successor(expansion, 2 * second, 1, rules.second_low);
        set_successor(expansion, 2 * second + 1, 2, rules.second_high);
    }
}

// Bits [first, first + 64) of the choices, zero past the last one.
std::uint64_t choice_window(const std::vector<std::uint64_t>& choices, std::size_t first) {
    const std::size_t word = first / bits_per_word;
    const std::size_t shift = first % bits_per_word;
    const std::uint64_t low = word < choices.size() ? choices[word] >> shift : 0;
    const std::uint64_t high =
        shift != 0 && word + 1 < choices.size() ? choices[word + 1] << (bits_per_word - shift) : 0;
    return low | high;
}

// Replaces the symbols of one block into `out`, the block's choices being the lowest bits of `window`.
// Returns the end of what was written and adds the choices taken to `used_choices`. With `fits`, no
// replacement is longer than copy_width; otherwise the staged bytes and every longer replacement go to
// `result` as they come.
template <bool fits>
char* replace_block(std::string_view block, unsigned second, std::uint64_t window, const Expansion& expansion,
                    char* staging, char* out, std::string& result, std::size_t& used_choices) {
    std::size_t used = 0;
    for (const char ch : block) {
        const unsigned symbol = static_cast<unsigned char>(ch);
        const unsigned stochastic = symbol == second;
        const std::size_t entry = 2 * symbol + (window & stochastic);
        window >>= stochastic;
        used += stochastic;
        const std::size_t length = expansion.lengths[entry];
        if (fits || length <= copy_width) {
            std::memcpy(out, expansion.texts[entry], copy_width);
            out += length;
        } else {
            result.append(staging, static_cast<std::size_t>(out - staging));
            result.append(expansion.texts[entry], length);
            out = staging;
        }
    }
    used_choices += used;
    return out;
}

// How often building a word tells its progress: every this many blocks (about a megabyte of new word).
constexpr std::size_t progress_blocks = blocks_per_append * 1024;

void tell_built(Progress* progress, double work_before, std::size_t bytes) {
    if (progress != nullptr) progress->advance_to(work_before + rewrite_work_per_byte * static_cast<double>(bytes));
}

template <bool fits>
std::string build_word(std::string_view word, const Rules& rules, const Expansion& expansion,
                       const std::vector<std::uint64_t>& choices, std::size_t new_length, Progress* progress) {
    // A symbol that no byte equals when the stochastic rule never applies.
    const auto second = static_cast<unsigned>(rules.second == no_symbol ? symbol_count : rules.second);
    std::string result;
    result.reserve(new_length);
    char staging[staging_bytes];
    char* out = staging;
    std::size_t used_choices = 0;
    std::size_t blocks = 0;
    const double work_before = progress != nullptr ? progress->done() : 0.0;
    for (std::size_t from = 0; from < word.size(); from += block_symbols) {
        const std::size_t to = std::min(word.size(), from + block_symbols);
        out = replace_block<fits>(word.substr(from, to - from), second, choice_window(choices, used_choices),
                                  expansion, staging, out, result, used_choices);
        if (++blocks % blocks_per_append == 0 || to == word.size()) {
            result.append(staging, static_cast<std::size_t>(out - staging));
            out = staging;
            if (blocks % progress_blocks == 0) tell_built(progress, work_before, result.size());
        }
    }
    assert(result.size() == new_length);
    return result;
}

std::string build_word_multi_byte(std::string_view word, const Rules& rules,
                                  const std::vector<std::uint64_t>& choices, std::size_t new_length,
                                  Progress* progress) {
    std::string result;
    result.reserve(new_length);
    std::size_t used_choices = 0;
    const double work_before = progress != nullptr ? progress->done() : 0.0;
    std::size_t next_tell = progress_stride;
    for (std::size_t at = 0; at < word.size();) {
        if (at >= next_tell) {
            tell_built(progress, work_before, result.size());
            next_tell = at + progress_stride;
        }
        if (symbol_at(word, at, rules.second_text)) {
            const bool high = (choices[used_choices / bits_per_word] >> (used_choices % bits_per_word)) & 1U;
            ++used_choices;
            result.append(high ? rules.second_high : rules.second_low);
            at += rules.second_text.size();
        } else if (symbol_at(word, at, rules.first_text)) {
            result.append(rules.first_successor);
            at += rules.first_text.size();
        } else {
            result.push_back(word[at]);
            ++at;
        }
    }
    assert(result.size() == new_length);
    return result;
}

std::string build_word(std::string_view word, const Rules& rules, const std::vector<std::uint64_t>& choices,
                       std::size_t new_length, Progress* progress) {
    if (rules.multi_byte) return build_word_multi_byte(word, rules, choices, new_length, progress);
    Expansion expansion;
    fill_expansion(expansion, rules);
    const std::size_t longest =
        std::max({rules.first_successor.size(), rules.second_high.size(), rules.second_low.size()});
    return longest <= copy_width ? build_word<true>(word, rules, expansion, choices, new_length, progress)
                                 : build_word<false>(word, rules, expansion, choices, new_length, progress);
}

}  // namespace

namespace generation_internal {

bool rewrite_within(std::string& word, int steps_left, std::size_t budget_bytes, SpareMemory spare,
                    Progress* progress) {
    // About to hold `bytes` of words and choices: the spare goes if both would not fit together.
    const auto make_room = [&spare, budget_bytes](std::size_t bytes) {
        if (spare.bytes != 0 && saturating_add(bytes, spare.bytes) > budget_bytes) {
            spare.release();
            spare.bytes = 0;
        }
    };

    const Rules rules = read_rules();
    const Counts counts = count_text(word, rules);
    if (!shortest_growth_fits(counts, rules, steps_left, budget_bytes)) return false;
    if (counts.first == 0 && counts.second == 0) return true;  // nothing to replace, nothing to draw

    // The stochastic choices are drawn first, in word order, so the exact new length is known before
    // anything of that size is allocated.
    std::vector<std::uint64_t> choices;
    const std::size_t choice_words = counts.second / bits_per_word + (counts.second % bits_per_word != 0);
    const std::size_t choice_bytes = choice_words * sizeof(std::uint64_t);
    if (saturating_add(word.size(), choice_bytes) > budget_bytes) return false;
    make_room(saturating_add(word.size(), choice_bytes));
    choices.resize(choice_words);
    const std::size_t high_count = draw_bits(choices.data(), counts.second, lowest_high_draw);
    const std::size_t new_length = saturating_add(
        counts.other,
        saturating_add(saturating_mul(counts.first, rules.first_successor.size()),
                       saturating_add(saturating_mul(high_count, rules.second_high.size()),
                                      saturating_mul(counts.second - high_count, rules.second_low.size()))));
    const std::size_t held = saturating_add(saturating_add(word.size(), choice_bytes), new_length);
    if (held > budget_bytes) return false;
    make_room(held);

    // Swapped rather than assigned: assigning a short result would keep the old word's block.
    std::string next = build_word(word, rules, choices, new_length, progress);
    word.swap(next);
    return true;
}

}  // namespace generation_internal

std::string rewrite_word(std::string word) {
    rewrite_within(word, 1, size_limit);
    return word;
}
