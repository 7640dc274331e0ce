// One derivation step of the stochastic L-system: rule 2 (two successors, one draw each) before rule 1, then
// the extra rules (weighted choices, contexts) on a path of their own when there are any.
// Reads the rule texts of `tree_parameters`; draws a step's choices all at once through draw_bits(). Also
// the budget-aware step that the generation run uses, which knows the exact new length before building it.
// A predecessor is one byte, as the rules were first written for, or one character in UTF-8 (what the
// control window stores for a non-ASCII character): such a symbol matches that character's bytes in the
// word. Words with one-byte symbols only take the table-driven path; a multi-byte symbol takes its own.
#include "generation/internal.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Occurrences of each of K bytes in one pass: with SSE2, each 16 bytes loaded once and compared with every
// symbol into one-byte tallies, gathered before they can wrap; without it, rounds of one-byte tallies, a
// symbol at a time over a round in the first-level cache, which the compiler vectorises.
template <std::size_t K>
std::array<std::size_t, K> occurrences(std::string_view text, const std::array<unsigned char, K>& symbols) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::array<std::size_t, K> counts{};
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t vector_bytes = 16;
    constexpr std::size_t most_vectors = 255;  // a one-byte tally's most
    __m128i wanted[K];
    for (std::size_t k = 0; k < K; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(symbols[k]));
    while (text.size() - at >= vector_bytes) {
        const std::size_t vectors = std::min(most_vectors, (text.size() - at) / vector_bytes);
        __m128i tallies[K];
        for (std::size_t k = 0; k < K; ++k) tallies[k] = _mm_setzero_si128();
        for (std::size_t v = 0; v < vectors; ++v, at += vector_bytes) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            // Unrolled, so that the tallies stay in registers; a match is all ones: minus one.
#pragma GCC unroll 4
            for (std::size_t k = 0; k < K; ++k)
                tallies[k] = _mm_sub_epi8(tallies[k], _mm_cmpeq_epi8(block, wanted[k]));
        }
        for (std::size_t k = 0; k < K; ++k) {
            const __m128i sums = _mm_sad_epu8(tallies[k], _mm_setzero_si128());
            counts[k] += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        }
    }
#else
    for (; text.size() - at >= tally_round_bytes; at += tally_round_bytes) {
        for (std::size_t k = 0; k < K; ++k) {
            unsigned char tally = 0;
            for (std::size_t i = 0; i < tally_round_bytes; ++i)
                tally = static_cast<unsigned char>(tally + (bytes[at + i] == symbols[k]));
            counts[k] += tally;
        }
    }
#endif
    for (; at < text.size(); ++at)
        for (std::size_t k = 0; k < K; ++k) counts[k] += bytes[at] == symbols[k];
    return counts;
}

Counts count_text(std::string_view text, const Rules& rules) {
    if (rules.multi_byte) return count_text_multi_byte(text, rules);
    // A symbol without a rule is matched against byte 0 and its count dropped afterwards.
    const auto as_byte = [](int symbol) { return static_cast<unsigned char>(symbol == no_symbol ? 0 : symbol); };
    const std::array<std::size_t, 2> found = occurrences<2>(text, {as_byte(rules.first), as_byte(rules.second)});
    const std::size_t first = rules.first == no_symbol ? 0 : found[0];
    const std::size_t second = rules.second == no_symbol ? 0 : found[1];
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

// The budget as one step spends it: what the step is about to hold must fit, and the spare memory goes as
// soon as it and that would not fit together.
class Room {
public:
    Room(std::size_t budget_bytes, SpareMemory spare) : budget_bytes_(budget_bytes), spare_(spare) {}

    std::size_t budget_bytes() const { return budget_bytes_; }

    // About to hold `bytes` of words, choices and contexts: false when they pass the budget.
    bool hold(std::size_t bytes) {
        if (bytes > budget_bytes_) return false;
        if (spare_.bytes != 0 && saturating_add(bytes, spare_.bytes) > budget_bytes_) {
            spare_.release();
            spare_.bytes = 0;
        }
        return true;
    }

private:
    std::size_t budget_bytes_;
    SpareMemory spare_;
};

// ---- With extra rules ---------------------------------------------------------------------------------
// At each position rule 2, then rule 1, then the extra rules of that symbol, those with a context first.
// Without contexts a table built once gives each symbol's replacements and the draws are made all at once;
// with contexts the same table, after walks that find each context symbol's rule; with a many-byte panel
// symbol (or a context table too large) a walk symbol by symbol, which draws the choices in word order and
// learns the new length, then a second one that builds the new word. All three give the same words and draws.

using Tally = std::array<std::size_t, symbol_count>;  // occurrences of each byte

constexpr int copy_symbol = -3;   // what applies at a position: no rule
constexpr int panel_second = -2;  // rule 2
constexpr int panel_first = -1;   // rule 1; 0 and up: an extra rule's index in ExtraSet::groups
constexpr int random_span = random_max + 1;  // a draw r stands for [r, r + 1) / random_span of the unit range

bool is_turn(unsigned char symbol) { return symbol == '+' || symbol == '-' || symbol == '(' || symbol == ')'; }

// The extra rules as rewriting reads them: lines with one left side gathered into one rule.
struct ExtraGroup {
    int left = no_context;
    int right = no_context;
    std::vector<std::string_view> successors;  // into ExtraSet::parsed
    std::vector<double> cumulative;            // running sums of the weights, in line order
    bool stochastic() const { return successors.size() > 1; }
};

struct ExtraSet {
    ExtraRules parsed;
    std::vector<ExtraGroup> groups;
    std::array<std::vector<int>, symbol_count> tried;  // each symbol's groups in the order they are tried
    std::array<bool, symbol_count> plain{};             // the symbol has a rule without context
    std::array<bool, symbol_count> right_read{};        // one of its rules has a right context
    std::array<bool, symbol_count> may_draw{};          // one of its rules, or rule 2, draws
    bool left_read = false;                             // some rule has a left context
    bool any_right = false;
};

// The groups of the rules that can apply: an extra rule for rule 1's or rule 2's own symbol never does.
void read_extra_rules(ExtraSet& set, const Rules& rules) {
    set.parsed = parse_extra_rules(tree_parameters.more_rules);
    for (const ExtraRule& rule : set.parsed.rules) {
        const int symbol = rule.predecessor;
        if (symbol == rules.first || symbol == rules.second) continue;
        std::vector<int>& tried = set.tried[rule.predecessor];
        auto same = std::find_if(tried.begin(), tried.end(), [&](int g) {
            return set.groups[g].left == rule.left && set.groups[g].right == rule.right;
        });
        if (same == tried.end()) {
            ExtraGroup group;
            group.left = rule.left;
            group.right = rule.right;
            set.groups.push_back(std::move(group));
            const int index = static_cast<int>(set.groups.size() - 1);
            const bool context = rule.left != no_context || rule.right != no_context;
            // Context rules in line order, before the one rule without context.
            const auto before = context ? std::find_if(tried.begin(), tried.end(), [&](int g) {
                                              return set.groups[g].left == no_context && set.groups[g].right == no_context;
                                          })
                                        : tried.end();
            same = tried.insert(before, index);
            set.plain[rule.predecessor] = set.plain[rule.predecessor] || !context;
            set.right_read[rule.predecessor] = set.right_read[rule.predecessor] || rule.right != no_context;
            set.left_read = set.left_read || rule.left != no_context;
            set.any_right = set.any_right || rule.right != no_context;
        }
        ExtraGroup& group = set.groups[*same];
        group.successors.push_back(rule.successor);
        group.cumulative.push_back((group.cumulative.empty() ? 0.0 : group.cumulative.back()) + rule.weight);
        set.may_draw[rule.predecessor] = set.may_draw[rule.predecessor] || group.stochastic();
    }
    if (rules.second != no_symbol) set.may_draw[static_cast<std::size_t>(rules.second)] = true;
    if (rules.multi_byte && !rules.second_text.empty())
        set.may_draw[static_cast<unsigned char>(rules.second_text[0])] = true;
}

// The choice a draw r makes among weights w1..wn: x = (r / 32768) * (w1 + ... + wn), and the first i whose
// running sum w1 + ... + wi is above x (the last, should rounding leave none).
std::uint16_t choose(const ExtraGroup& group, int r) {
    const double x = static_cast<double>(r) / random_span * group.cumulative.back();
    const auto above = std::upper_bound(group.cumulative.begin(), group.cumulative.end(), x);
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(above - group.cumulative.begin()),
                                                    group.cumulative.size() - 1);
    return static_cast<std::uint16_t>(index);
}

// Four tallies side by side, so that runs of one symbol do not wait on one counter.
Tally histogram_of(std::string_view text) {
    constexpr std::size_t ways = 4;
    std::array<Tally, ways> part{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (; at + ways <= text.size(); at += ways)
        for (std::size_t way = 0; way < ways; ++way) ++part[way][bytes[at + way]];
    for (; at < text.size(); ++at) ++part[0][bytes[at]];
    Tally tally{};
    for (std::size_t s = 0; s < symbol_count; ++s) tally[s] = part[0][s] + part[1][s] + part[2][s] + part[3][s];
    return tally;
}

// Symbols counted apart, four to a pass, before a whole histogram is cheaper.
constexpr std::size_t most_counted_apart = 8;

template <std::size_t K>
void count_into(Tally& tally, std::string_view word, const unsigned char* symbols) {
    std::array<unsigned char, K> wanted;
    std::copy(symbols, symbols + K, wanted.begin());
    const std::array<std::size_t, K> found = occurrences<K>(word, wanted);
    for (std::size_t k = 0; k < K; ++k) tally[symbols[k]] = found[k];
}

// A step's tally: exact for every symbol the step reads (those with a rule and the contexts); the symbols it
// does not read are all counted under one of them, `lump`, since each of those stays itself, one byte long,
// and nothing asks which one it is (-1: every symbol counted). `[`, which sizes the contexts' stacks, is
// counted afterwards, and only when a context is met (count_brackets). With a many-byte panel symbol every
// byte is counted.
Tally tally_for_step(std::string_view word, const Rules& rules, const ExtraSet& set, int& lump) {
    std::array<bool, symbol_count> read{};
    if (rules.first != no_symbol) read[static_cast<std::size_t>(rules.first)] = true;
    if (rules.second != no_symbol) read[static_cast<std::size_t>(rules.second)] = true;
    for (std::size_t s = 0; s < symbol_count; ++s) {
        if (set.tried[s].empty()) continue;
        read[s] = true;
        for (const int g : set.tried[s]) {
            const ExtraGroup& group = set.groups[static_cast<std::size_t>(g)];
            if (group.left != no_context) read[static_cast<std::size_t>(group.left)] = true;
            if (group.right != no_context) read[static_cast<std::size_t>(group.right)] = true;
        }
    }
    const auto unread = std::find(read.begin(), read.end(), false);
    lump = -1;
    if (rules.multi_byte || unread == read.end() ||
        static_cast<std::size_t>(std::count(read.begin(), read.end(), true)) > most_counted_apart)
        return histogram_of(word);
    lump = static_cast<int>(unread - read.begin());
    assert(lump < '[');  // so that `[` can be taken out of the lump
    std::vector<unsigned char> counting;
    for (std::size_t s = 0; s < symbol_count; ++s)
        if (read[s]) counting.push_back(static_cast<unsigned char>(s));
    Tally tally{};
    // Four at a time, the rest together.
    for (std::size_t from = 0; from < counting.size(); from += 4) {
        const unsigned char* c = counting.data() + from;
        switch (std::min<std::size_t>(counting.size() - from, 4)) {
        case 1: count_into<1>(tally, word, c); break;
        case 2: count_into<2>(tally, word, c); break;
        case 3: count_into<3>(tally, word, c); break;
        default: count_into<4>(tally, word, c);
        }
    }
    std::size_t counted = 0;
    for (const unsigned char s : counting) counted += tally[s];
    tally[static_cast<std::size_t>(lump)] = word.size() - counted;
    return tally;
}

// Counts `[` into a step's tally, out of the lump, unless it is counted already.
void count_brackets(std::string_view word, Tally& tally, int lump) {
    if (lump < 0 || tally['['] != 0) return;
    const std::size_t brackets = occurrences<1>(word, {'['})[0];
    tally['['] = brackets;
    tally[static_cast<std::size_t>(lump)] -= brackets;
}

// A context rule whose context symbol is not in the word cannot apply in this step: it is left out of the
// step (the growth bound, which looks further ahead, still counts it).
void drop_unmet_contexts(ExtraSet& set, const Tally& tally) {
    const auto unmet = [&tally](int symbol) {
        return symbol != no_context && tally[static_cast<std::size_t>(symbol)] == 0;
    };
    set.left_read = false;
    set.any_right = false;
    for (std::size_t s = 0; s < symbol_count; ++s) {
        std::vector<int>& tried = set.tried[s];
        tried.erase(std::remove_if(tried.begin(), tried.end(),
                                   [&](int g) {
                                       const ExtraGroup& group = set.groups[static_cast<std::size_t>(g)];
                                       return unmet(group.left) || unmet(group.right);
                                   }),
                    tried.end());
        set.right_read[s] = false;
        for (const int g : tried) {
            const ExtraGroup& group = set.groups[static_cast<std::size_t>(g)];
            set.right_read[s] = set.right_read[s] || group.right != no_context;
            set.left_read = set.left_read || group.left != no_context;
        }
        set.any_right = set.any_right || set.right_read[s];
    }
}

// The right context of every position whose symbol has a rule with one, in word order: the next symbol on
// its own branch past turns and whole branches, or no_context. Found walking the word backward.
std::vector<std::int16_t> right_contexts(std::string_view word, const ExtraSet& set, std::size_t count,
                                         std::size_t brackets) {
    std::vector<std::int16_t> found(count);
    std::vector<std::int16_t> outer;  // the next symbol of each branch around the one walked
    outer.reserve(brackets);
    int next = no_context;
    std::size_t filled = count;
    for (std::size_t at = word.size(); at-- > 0;) {
        const auto symbol = static_cast<unsigned char>(word[at]);
        if (symbol == ']') {
            outer.push_back(static_cast<std::int16_t>(next));
            next = no_context;
        } else if (symbol == '[') {
            // A branch before the symbol is passed over whole; one never closed hides all that follows.
            if (outer.empty()) {
                next = no_context;
            } else {
                next = outer.back();
                outer.pop_back();
            }
        } else if (!is_turn(symbol)) {
            if (set.right_read[symbol]) found[--filled] = static_cast<std::int16_t>(next);
            next = symbol;
        }
    }
    assert(filled == 0);
    return found;
}

// What applies at each position, walked forward: keeps the left context (the last symbol on the path to the
// base, a branch's own symbols dropped at its `]`) and hands out the right contexts in order.
class ExtraWalk {
public:
    ExtraWalk(const Rules& rules, const ExtraSet& set, const std::vector<std::int16_t>& rights, std::size_t brackets)
        : rules_(rules), set_(set), rights_(rights) {
        if (set.left_read) path_.reserve(brackets);
    }

    // The rule at `at` (copy_symbol, panel_second, panel_first or a group) and the bytes its symbol takes.
    int rule_at(std::string_view word, std::size_t at, std::size_t& length) {
        const auto symbol = static_cast<unsigned char>(word[at]);
        int rule = copy_symbol;
        length = 1;
        if (rules_.multi_byte) {
            if (symbol_at(word, at, rules_.second_text)) {
                rule = panel_second;
                length = rules_.second_text.size();
            } else if (symbol_at(word, at, rules_.first_text)) {
                rule = panel_first;
                length = rules_.first_text.size();
            }
        } else if (symbol == rules_.second) {
            rule = panel_second;
        } else if (symbol == rules_.first) {
            rule = panel_first;
        }
        const int right = set_.right_read[symbol] ? rights_[next_right_++] : no_context;
        if (rule == copy_symbol) {
            for (const int g : set_.tried[symbol]) {
                const ExtraGroup& group = set_.groups[static_cast<std::size_t>(g)];
                if ((group.left == no_context || group.left == left_) &&
                    (group.right == no_context || group.right == right)) {
                    rule = g;
                    break;
                }
            }
        }
        if (set_.left_read) move_on(static_cast<unsigned char>(word[at + length - 1]), symbol);
        return rule;
    }

private:
    void move_on(unsigned char last, unsigned char first) {
        if (first == '[') {
            path_.push_back(static_cast<std::int16_t>(left_));
        } else if (first == ']') {
            // A `]` never opened leaves no symbol toward the base.
            left_ = path_.empty() ? no_context : path_.back();
            if (!path_.empty()) path_.pop_back();
        } else if (!is_turn(first)) {
            left_ = last;
        }
    }

    const Rules& rules_;
    const ExtraSet& set_;
    const std::vector<std::int16_t>& rights_;
    std::size_t next_right_ = 0;
    int left_ = no_context;
    std::vector<std::int16_t> path_;  // the left context at each open `[`
};

// Lower bounds over the coming steps, per symbol: the least length a symbol can grow to in k steps (the
// least over its rule's replacements, and itself where only context rules have it, of their symbols' least
// lengths after k - 1 steps), and the least number of symbols with a rule among them. A symbol without a rule
// stays one symbol; a byte of a many-byte panel symbol is taken to become nothing. A step holds the old and
// the new word together, as long as anything may be left to replace.
bool extra_growth_fits(const Tally& word_tally, const Rules& rules, const ExtraSet& set, int steps,
                       std::size_t budget_bytes) {
    std::array<std::vector<std::string_view>, symbol_count> options;  // empty: no rule
    std::array<bool, symbol_count> vanishes{};
    std::array<char, symbol_count> itself{};
    for (std::size_t s = 0; s < symbol_count; ++s) {
        itself[s] = static_cast<char>(static_cast<unsigned char>(s));
        const int symbol = static_cast<int>(s);
        if (symbol == rules.second) {
            options[s] = {rules.second_high, rules.second_low};
        } else if (symbol == rules.first) {
            options[s] = {rules.first_successor};
        } else if (rules.multi_byte && s >= 0x80) {
            vanishes[s] = true;
        } else if (!set.tried[s].empty()) {
            for (const int g : set.tried[s])
                for (const std::string_view successor : set.groups[static_cast<std::size_t>(g)].successors)
                    options[s].push_back(successor);
            if (!set.plain[s]) options[s].emplace_back(&itself[s], 1);
        }
    }
    std::array<std::size_t, symbol_count> least{};      // length after the steps so far
    std::array<std::size_t, symbol_count> replaced{};   // symbols with a rule among them
    std::vector<std::size_t> ruled;                     // symbols with a rule: the only ones that change
    std::vector<std::size_t> present;                   // symbols in the word: the only ones summed
    for (std::size_t s = 0; s < symbol_count; ++s) {
        least[s] = vanishes[s] ? 0 : 1;
        replaced[s] = options[s].empty() ? 0 : 1;
        if (!options[s].empty()) ruled.push_back(s);
        if (word_tally[s] != 0) present.push_back(s);
    }
    const auto total = [&word_tally, &present](const std::array<std::size_t, symbol_count>& per_symbol) {
        std::size_t sum = 0;
        for (const std::size_t s : present) sum = saturating_add(sum, saturating_mul(word_tally[s], per_symbol[s]));
        return sum;
    };
    std::size_t length = total(least);
    if (length > budget_bytes) return false;
    for (int step = 0; step < steps; ++step) {
        if (total(replaced) == 0) return true;  // nothing more can be told about growth
        std::array<std::size_t, symbol_count> next_least = least;
        std::array<std::size_t, symbol_count> next_replaced = replaced;
        for (const std::size_t s : ruled) {
            std::size_t shortest = size_limit;
            std::size_t fewest = size_limit;
            for (const std::string_view option : options[s]) {
                std::size_t grown = 0;
                std::size_t with_rules = 0;
                for (const char c : option) {
                    grown = saturating_add(grown, least[static_cast<unsigned char>(c)]);
                    with_rules = saturating_add(with_rules, replaced[static_cast<unsigned char>(c)]);
                }
                shortest = std::min(shortest, grown);
                fewest = std::min(fewest, with_rules);
            }
            next_least[s] = shortest;
            next_replaced[s] = fewest;
        }
        const std::size_t next_length = total(next_least);
        if (saturating_add(length, next_length) > budget_bytes) return false;
        least = next_least;
        replaced = next_replaced;
        length = next_length;
    }
    return true;
}

// Without contexts and with one-byte symbols only, a symbol's replacement follows from the symbol and, for a
// rule of several lines, its draw alone: the draws are made all at once and the word is built from a table
// with fixed-width copies, as with the panel's rules alone.
struct ChoiceTable {
    std::string arena;                                // every replacement, each followed by copy_width zeros
    std::vector<const char*> texts;                   // entries: readable for copy_width bytes at least
    std::vector<std::uint32_t> lengths;
    std::array<std::uint32_t, symbol_count> first{};  // each symbol's first entry
    std::array<std::int32_t, symbol_count> drawing{}; // index into thresholds, or -1: no draw
    // Per drawing rule: the lowest draw r that takes each choice after the first, rising.
    std::vector<std::vector<int>> thresholds;
    // With context rules: what each occurrence of a symbol with one can become, as a pick: a rule of the
    // symbol (the entries of its choices) or, where no rule matches and none is without context, itself.
    struct Pick {
        std::uint32_t symbol_first = 0;  // the symbol's first entry
        std::uint32_t offset = 0;        // the pick's first entry, from symbol_first
        int thresholds = -1;             // index into thresholds, or -1: no draw
    };
    std::vector<Pick> picks;
    std::array<bool, symbol_count> contextual{};         // the symbol has a rule with a context
    std::array<std::vector<std::uint16_t>, symbol_count> pick_of_group;  // per symbol, by its tried order
    std::array<std::int32_t, symbol_count> pick_of_none{};  // where nothing matches: -1 never happens
    bool fits = true;  // every pick and entry offset fits 16 bits
};

bool fits_table(const Rules& rules, const ExtraSet& set) {
    return !rules.multi_byte && !set.left_read && !set.any_right;
}

// With context rules the table takes one more walk first: each occurrence of a symbol whose replacement is not
// fixed (a context rule's symbol, or one that draws) gets its pick in word order, and the draws then follow
// the picks that draw.
bool fits_context_table(const Rules& rules) { return !rules.multi_byte; }

void fill_table(ChoiceTable& table, const Rules& rules, const ExtraSet& set) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // arena offset and length of each entry, or the
                                                             // symbol itself (offset npos)
    constexpr std::size_t itself = std::string::npos;
    const auto add = [&](std::string_view text) {
        spans.emplace_back(table.arena.size(), text.size());
        table.arena.append(text);
        table.arena.append(copy_width, '\0');
    };
    table.drawing.fill(-1);
    for (std::size_t s = 0; s < symbol_count; ++s) {
        table.first[s] = static_cast<std::uint32_t>(spans.size());
        const int symbol = static_cast<int>(s);
        if (symbol == rules.second) {
            add(rules.second_low);
            add(rules.second_high);
            table.drawing[s] = static_cast<std::int32_t>(table.thresholds.size());
            table.thresholds.push_back({lowest_high_draw});
        } else if (symbol == rules.first) {
            add(rules.first_successor);
        } else if (!set.tried[s].empty()) {
            table.contextual[s] = set.groups[static_cast<std::size_t>(set.tried[s].front())].left != no_context ||
                                  set.groups[static_cast<std::size_t>(set.tried[s].front())].right != no_context;
            table.pick_of_none[s] = -1;
            for (const int g : set.tried[s]) {
                const ExtraGroup& group = set.groups[static_cast<std::size_t>(g)];
                ChoiceTable::Pick pick;
                pick.symbol_first = table.first[s];
                pick.offset = static_cast<std::uint32_t>(spans.size() - table.first[s]);
                for (const std::string_view successor : group.successors) add(successor);
                if (group.stochastic()) {
                    std::vector<int> lowest;
                    for (std::size_t choice = 1; choice < group.successors.size(); ++choice) {
                        int low = 0;  // the first r whose choice is at least `choice`; random_span when none is
                        int high = random_span;
                        while (low < high) {
                            const int middle = (low + high) / 2;
                            if (choose(group, middle) >= choice) high = middle; else low = middle + 1;
                        }
                        lowest.push_back(low);
                    }
                    pick.thresholds = static_cast<int>(table.thresholds.size());
                    table.thresholds.push_back(std::move(lowest));
                    if (!table.contextual[s]) table.drawing[s] = pick.thresholds;
                }
                table.pick_of_group[s].push_back(static_cast<std::uint16_t>(table.picks.size()));
                table.picks.push_back(pick);
            }
            if (table.contextual[s] && !set.plain[s]) {
                ChoiceTable::Pick pick;
                pick.symbol_first = table.first[s];
                pick.offset = static_cast<std::uint32_t>(spans.size() - table.first[s]);
                spans.emplace_back(itself, s);
                table.pick_of_none[s] = static_cast<std::int32_t>(table.picks.size());
                table.picks.push_back(pick);
            }
            if (spans.size() - table.first[s] > UINT16_MAX || table.picks.size() > UINT16_MAX) table.fits = false;
        } else {
            spans.emplace_back(itself, s);
        }
    }
    for (const auto& [offset, length] : spans) {
        if (offset == itself) {
            table.texts.push_back(byte_run.bytes + length);
            table.lengths.push_back(1);
        } else {
            table.texts.push_back(table.arena.data() + offset);
            table.lengths.push_back(static_cast<std::uint32_t>(length));
        }
    }
}

// The word built from the table a block of symbols at a time, as build_word does for the panel's rules: no
// check within a block; with `fits`, no replacement is longer than copy_width.
template <bool fits>
std::string build_from_table(std::string_view word, const ChoiceTable& table,
                             const std::array<std::uint16_t, symbol_count>& draws,
                             const std::uint16_t* choices, std::size_t new_length, Progress* progress) {
    std::string result;
    result.reserve(new_length);
    char staging[staging_bytes];
    char* out = staging;
    std::size_t next_draw = 0;
    std::size_t blocks = 0;
    const double work_before = progress != nullptr ? progress->done() : 0.0;
    // Plain pointers: the copies write through char, which could alias the vectors' own pointers.
    const char* const* const texts = table.texts.data();
    const std::uint32_t* const lengths = table.lengths.data();
    const std::uint16_t* const choice_of = choices;
    // Each symbol's first entry and draw mask in one word, so that a symbol takes one look-up for both.
    std::array<std::uint64_t, symbol_count> first_and_mask{};
    for (std::size_t s = 0; s < symbol_count; ++s)
        first_and_mask[s] = std::uint64_t{table.first[s]} << 32 | draws[s];
    const std::uint64_t* const per_symbol = first_and_mask.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
    for (std::size_t from = 0; from < word.size(); from += block_symbols) {
        const std::size_t to = std::min(word.size(), from + block_symbols);
        for (std::size_t at = from; at < to; ++at) {
            const std::uint64_t packed = per_symbol[bytes[at]];
            const std::size_t entry = (packed >> 32) + (choice_of[next_draw] & packed);
            next_draw += packed & 1U;
            const std::size_t length = lengths[entry];
            if (fits || length <= copy_width) {
                std::memcpy(out, texts[entry], copy_width);
                out += length;
            } else {
                result.append(staging, static_cast<std::size_t>(out - staging));
                result.append(texts[entry], length);
                out = staging;
            }
        }
        if (++blocks % blocks_per_append == 0 || to == word.size()) {
            result.append(staging, static_cast<std::size_t>(out - staging));
            out = staging;
            if (blocks % progress_blocks == 0) tell_built(progress, work_before, result.size());
        }
    }
    assert(result.size() == new_length);
    return result;
}

bool rewrite_from_table(std::string& word, const Rules& rules, const ExtraSet& set, const Tally& tally, Room& room,
                        Progress* progress) {
    ChoiceTable table;
    fill_table(table, rules, set);

    std::size_t draw_count = 0;
    for (std::size_t s = 0; s < symbol_count; ++s)
        if (table.drawing[s] >= 0) draw_count = saturating_add(draw_count, tally[s]);
    const std::size_t draw_bytes = saturating_mul(draw_count, sizeof(std::uint16_t));
    const std::size_t before_building = saturating_add(word.size(), draw_bytes);
    if (!room.hold(before_building)) return false;
    std::vector<std::uint16_t> choices(draw_count + 1);  // one more, read (and not used) after the last draw
    draw_values(choices.data(), draw_count);

    // Each draw becomes its choice, in place; the new length follows. With one drawing symbol in the word,
    // the draws are its occurrences in order and the word need not be read for them.
    std::size_t new_length = 0;
    std::size_t drawing_symbols = 0;
    unsigned char only_drawing = 0;
    for (std::size_t s = 0; s < symbol_count; ++s) {
        if (table.drawing[s] < 0) {
            new_length = saturating_add(new_length, saturating_mul(tally[s], table.lengths[table.first[s]]));
        } else if (tally[s] != 0) {
            ++drawing_symbols;
            only_drawing = static_cast<unsigned char>(s);
        }
    }
    const auto take_choice = [&](unsigned char symbol, std::size_t draw) {
        unsigned choice = 0;
        for (const int lowest : table.thresholds[static_cast<std::size_t>(table.drawing[symbol])])
            choice += choices[draw] >= lowest;
        choices[draw] = static_cast<std::uint16_t>(choice);
        new_length = saturating_add(new_length, table.lengths[table.first[symbol] + choice]);
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
    const std::vector<int>* only_lowest =
        drawing_symbols == 1 ? &table.thresholds[static_cast<std::size_t>(table.drawing[only_drawing])] : nullptr;
    if (only_lowest != nullptr && only_lowest->size() == 1) {
        // Two choices, as rule 2 has: the draws become 0 or 1 and the high ones are counted, in rounds of a
        // fixed length with 16-bit tallies, which the compiler turns into vector instructions.
        const int lowest = only_lowest->front();
        const bool none_high = lowest > std::numeric_limits<std::uint16_t>::max();
        const auto lowest_draw = static_cast<std::uint16_t>(std::clamp(lowest, 0, 0xFFFF));
        std::size_t high = 0;
        std::size_t draw = 0;
        for (; !none_high && draw_count - draw >= tally_round_bytes; draw += tally_round_bytes) {
            std::uint16_t round_high = 0;
            for (std::size_t i = 0; i < tally_round_bytes; ++i) {
                const auto is_high = static_cast<std::uint16_t>(choices[draw + i] >= lowest_draw);
                choices[draw + i] = is_high;
                round_high = static_cast<std::uint16_t>(round_high + is_high);
            }
            high += round_high;
        }
        for (; draw < draw_count; ++draw) {
            const bool is_high = choices[draw] >= lowest;
            choices[draw] = is_high;
            high += is_high;
        }
        const std::uint32_t first = table.first[only_drawing];
        new_length = saturating_add(new_length, saturating_add(saturating_mul(high, table.lengths[first + 1]),
                                                               saturating_mul(draw_count - high, table.lengths[first])));
    } else if (only_lowest != nullptr) {
        for (std::size_t draw = 0; draw < draw_count; ++draw) take_choice(only_drawing, draw);
    } else {
        std::size_t next_draw = 0;
        for (std::size_t at = 0; at < word.size() && next_draw < draw_count; ++at)
            if (table.drawing[bytes[at]] >= 0) take_choice(bytes[at], next_draw++);
    }
    choices[draw_count] = 0;
    if (!room.hold(saturating_add(before_building, new_length))) return false;

    std::array<std::uint16_t, symbol_count> draws{};  // 0xFFFF for a symbol that draws, else 0
    for (std::size_t s = 0; s < symbol_count; ++s) draws[s] = table.drawing[s] < 0 ? 0 : 0xFFFF;
    std::uint32_t longest = 0;
    for (const std::uint32_t length : table.lengths) longest = std::max(longest, length);
    std::string result = longest <= copy_width
                             ? build_from_table<true>(word, table, draws, choices.data(), new_length, progress)
                             : build_from_table<false>(word, table, draws, choices.data(), new_length, progress);
    word.swap(result);
    return true;
}

// Picked symbols whose cells would take more than this many (8 bytes each) take the walk symbol by symbol
// instead.
constexpr std::size_t most_context_cells = std::size_t{1} << 20;

// What one byte does to the walk that picks, read in one look-up. Apart from the brackets, which have a way of
// their own, each part of the walk's state is kept or set by these all-ones or all-zeros masks, without a branch.
struct alignas(32) WalkSymbol {
    std::uint32_t row = 0;         // its first cell; row 0 is all empty cells, for a symbol without a pick
    std::uint32_t resolves = 0;    // an ordinary symbol's class, which it gives a pick waiting for it
    std::uint32_t left_after = 0;  // an ordinary symbol's class times the width: the left context it leaves
    std::uint32_t resolving = 0;   // mask: an ordinary symbol (neither a turn nor a bracket), which ends a wait
    std::uint32_t waits = 0;       // mask: its own pick waits for its right context
    std::uint32_t keeps = 0;       // mask: a turn, which changes nothing
    std::uint8_t picked = 0;       // 0 or 1, and so the rest
    std::uint8_t may_draw = 0;     // its pick is made final only after the draws
    std::uint8_t opens = 0;
    std::uint8_t closes = 0;
};
static_assert(sizeof(WalkSymbol) == 32, "one look-up a byte, at a shift of its value");

// The walk's state at an open `[`, restored at its `]`.
struct Waiting {
    std::uint32_t left;  // the left context, as a row offset
    std::uint32_t pick;  // the slot of the pick that waits for its right context, or the spare one (0)
    std::uint32_t cell;  // its cell before the right context's class is added; 0 when none waits
};

// A cell: the 16 bits stored for a pick, and from bit 32 the length its replacement adds when that is known
// without a draw.
constexpr unsigned cell_length_shift = 32;

// Bit i set when bytes[i] is a turn, for 64 bytes.
std::uint64_t turns_among(const unsigned char* bytes) {
    std::uint64_t turns = 0;
#if defined(__SSE2__)
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i minus = _mm_set1_epi8('-');
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    for (unsigned part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const __m128i turn = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, minus)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        turns |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(turn))} << (16 * part);
    }
#else
    for (unsigned i = 0; i < 64; ++i) turns |= std::uint64_t{is_turn(bytes[i])} << i;
#endif
    return turns;
}

// The walk itself, on its own so that its state stays in registers. `out` takes each pick's cell value from
// slot 1 on; slot 0 is the spare one, which takes the writes of bytes without a pick and of resolutions with
// nothing waiting. `draw_at` takes the slots of symbols that may draw; `stack` holds one more than the word's
// `[`. Brackets take a way of their own; any other byte goes through without a branch on what it is. A turn
// changes nothing, so turns are passed over 64 bytes at a time, unless some turn or bracket has a pick
// (`marks_picked`: rule 2 may replace one).
// Without `any_waits` no pick reads its right context, and nothing is ever resolved. Returns the length of the
// replacements known without a draw.
template <bool marks_picked, bool any_waits>
[[gnu::noinline]] std::size_t walk_picks(std::string_view word, const WalkSymbol* symbols, const std::uint64_t* cell,
                                         std::uint16_t* out, std::uint32_t* draw_at, Waiting* stack) {
    std::size_t lengths = 0;
    const auto take = [&](std::uint32_t slot, std::uint32_t index) {
        const std::uint64_t resolved = cell[index];
        out[slot] = static_cast<std::uint16_t>(resolved);
        lengths += resolved >> cell_length_shift;
    };
    const Waiting* const bottom = stack;
    *stack = {};  // what a `]` never opened restores
    Waiting now = *stack;
    std::uint32_t next_pick = 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
    for (std::size_t from = 0; from < word.size(); from += 64) {
        // A last block shorter than 64 bytes is read from a copy filled up with turns.
        const std::size_t count = std::min<std::size_t>(64, word.size() - from);
        const unsigned char* block = bytes + from;
        unsigned char last[64];
        if (count < 64) {
            std::memset(last, '+', sizeof last);
            std::memcpy(last, block, count);
            block = last;
        }
        std::uint64_t rest = count < 64 ? (std::uint64_t{1} << count) - 1 : ~std::uint64_t{0};
        if (!marks_picked) rest &= ~turns_among(block);
        for (; rest != 0; rest &= rest - 1) {
            const WalkSymbol& w = symbols[block[__builtin_ctzll(rest)]];
            if ((w.closes | w.opens) != 0) {
                // A bracket has a pick of its own when rule 2 replaces it; that pick reads no context, so the
                // first cell of its row is the pick (for any other bracket the empty row, into a slot the next
                // pick takes over).
                if (marks_picked) {
                    const std::uint64_t own_cell = cell[w.row];
                    out[next_pick] = static_cast<std::uint16_t>(own_cell);
                    lengths += own_cell >> cell_length_shift;
                    *draw_at = next_pick;
                    draw_at += w.may_draw;
                    next_pick += w.picked;
                }
                if (w.opens != 0) {
                    *++stack = now;
                    now.pick = 0;
                    now.cell = 0;
                    continue;
                }
                if (any_waits) take(now.pick, now.cell);  // a branch's end: nothing follows on it
                now = *stack;
                stack -= stack != bottom;
                continue;
            }
            // An ordinary symbol, or with `marks_picked` a turn too. The waiting pick takes this symbol's class;
            // at a turn the spare slot takes an empty cell.
            if (any_waits) {
                const std::uint32_t resolving = marks_picked ? w.resolving : ~std::uint32_t{0};
                const std::uint64_t resolved_cell = cell[(now.cell + w.resolves) & resolving];
                out[now.pick & resolving] = static_cast<std::uint16_t>(resolved_cell);
                lengths += resolved_cell >> cell_length_shift;
            }
            // Its own pick, unless it waits: then an empty cell now, and its own when its right context comes.
            const std::uint32_t own = w.row + now.left;
            const std::uint64_t own_cell = cell[any_waits ? own & ~w.waits : own];
            out[next_pick] = static_cast<std::uint16_t>(own_cell);
            lengths += own_cell >> cell_length_shift;
            *draw_at = next_pick;
            draw_at += w.may_draw;
            if (marks_picked) {
                now.left = (now.left & w.keeps) | w.left_after;
                now.pick = (now.pick & w.keeps) | (next_pick & w.waits);
                now.cell = (now.cell & w.keeps) | (own & w.waits);
            } else {
                now.left = w.left_after;
                now.pick = next_pick & w.waits;
                now.cell = own & w.waits;
            }
            next_pick += w.picked;
        }
    }
    // The word's end: no right context for any pick still waiting.
    for (; any_waits; --stack) {
        take(now.pick, now.cell);
        if (stack == bottom) break;
        now = *stack;
    }
    return lengths;
}

// With context rules: one forward walk picks each symbol whose replacement is not fixed (a context symbol or
// one that draws), in word order. The left context is kept on the way; a pick that reads its right context
// waits, one per open branch, for the next symbol on its branch, or for its `]` or the word's end, which give
// none. Each pick is looked up in a cell by symbol, left and right context class, which also carries its
// length. The draws then follow the picks that draw, in word order.
bool rewrite_from_context_table(std::string& word, const Rules& rules, const ExtraSet& set, const Tally& tally,
                                Room& room, Progress* progress, bool& done) {
    ChoiceTable table;
    fill_table(table, rules, set);
    if (!table.fits) return done = false;
    done = true;

    // Symbols picked one by one: context symbols, and those that draw (rule 2's and any stochastic rule's).
    std::array<bool, symbol_count> picked{};
    std::array<std::int32_t, symbol_count> plain_pick{};  // for a symbol that draws without context
    plain_pick.fill(-1);
    std::size_t pick_count = 0;
    for (std::size_t s = 0; s < symbol_count; ++s) {
        picked[s] = table.contextual[s] || table.drawing[s] >= 0;
        if (picked[s]) pick_count = saturating_add(pick_count, tally[s]);
    }
    // The walk's slots are 32-bit, the spare one and one more included.
    if (pick_count >= UINT32_MAX - 1) return done = false;
    // Rule 2 is a pick of its own: its two entries and its threshold.
    for (std::size_t s = 0; s < symbol_count; ++s) {
        if (!picked[s] || table.contextual[s]) continue;
        if (static_cast<int>(s) == rules.second) {
            ChoiceTable::Pick pick;
            pick.symbol_first = table.first[s];
            pick.thresholds = table.drawing[s];
            plain_pick[s] = static_cast<std::int32_t>(table.picks.size());
            table.picks.push_back(pick);
        } else {
            plain_pick[s] = table.pick_of_group[s].front();
        }
    }
    if (table.picks.size() > UINT16_MAX) return done = false;

    // Context classes: the symbols some rule names as a context are classes 1 and up; 0 is no symbol, or one
    // no rule names.
    std::array<std::uint8_t, symbol_count + 1> class_of{};  // by symbol + 1, so that no_context is class 0
    std::vector<int> symbol_of{no_context};                  // by class
    for (std::size_t s = 0; s < symbol_count; ++s) {
        for (const int g : set.tried[s]) {
            const ExtraGroup& group = set.groups[static_cast<std::size_t>(g)];
            for (const int context : {group.left, group.right}) {
                if (context == no_context || class_of[static_cast<std::size_t>(context + 1)] != 0) continue;
                class_of[static_cast<std::size_t>(context + 1)] = static_cast<std::uint8_t>(symbol_of.size());
                symbol_of.push_back(context);
            }
        }
    }
    const std::size_t width = symbol_of.size();

    // Each picked symbol's row of width * width cells, by left class then right class, after the empty row.
    std::array<WalkSymbol, symbol_count> walk{};
    std::vector<std::uint64_t> cells(width * width, 0);
    std::size_t may_draw_count = 0;  // picks that take their final value after the draws
    for (std::size_t s = 0; s < symbol_count; ++s) {
        WalkSymbol& w = walk[s];
        constexpr std::uint32_t all = ~std::uint32_t{0};
        const bool opens = s == '[';
        const bool closes = s == ']';
        const bool turn = is_turn(static_cast<unsigned char>(s));
        const bool ordinary = !opens && !closes && !turn;
        const std::uint8_t own_class = class_of[s + 1];
        w.resolves = ordinary ? own_class : 0;
        w.left_after = ordinary ? static_cast<std::uint32_t>(own_class * width) : 0;
        w.resolving = ordinary ? all : 0;
        w.keeps = turn ? all : 0;
        w.opens = opens;
        w.closes = closes;
        if (!picked[s]) continue;
        if (cells.size() + width * width > most_context_cells) return done = false;
        w.picked = 1;
        w.waits = table.contextual[s] && set.right_read[s] ? all : 0;
        w.row = static_cast<std::uint32_t>(cells.size());
        bool may_draw = false;
        const std::vector<int>& tried = set.tried[s];
        std::vector<std::uint16_t> row_picks;
        for (const int left : symbol_of) {
            for (const int right : symbol_of) {
                std::int32_t pick = plain_pick[s];
                if (table.contextual[s]) {
                    pick = table.pick_of_none[s];
                    for (std::size_t i = 0; i < tried.size(); ++i) {
                        const ExtraGroup& group = set.groups[static_cast<std::size_t>(tried[i])];
                        if ((group.left == no_context || group.left == left) &&
                            (group.right == no_context || group.right == right)) {
                            pick = table.pick_of_group[s][i];
                            break;
                        }
                    }
                }
                assert(pick >= 0);
                row_picks.push_back(static_cast<std::uint16_t>(pick));
                may_draw = may_draw || table.picks[static_cast<std::size_t>(pick)].thresholds >= 0;
            }
        }
        for (const std::uint16_t pick : row_picks) {
            const ChoiceTable::Pick& p = table.picks[pick];
            // A symbol that may draw keeps its pick until the draws; any other takes its entry's offset now.
            const std::uint64_t length = may_draw ? 0 : table.lengths[p.symbol_first + p.offset];
            cells.push_back((may_draw ? pick : p.offset) | length << cell_length_shift);
        }
        w.may_draw = may_draw;
        if (may_draw) may_draw_count = saturating_add(may_draw_count, tally[s]);
    }

    const std::size_t brackets = tally['['];
    const std::size_t walk_bytes = saturating_add(
        saturating_mul(cells.size(), sizeof(std::uint64_t)),
        saturating_add(saturating_mul(saturating_add(brackets, 1), sizeof(Waiting)),
                       saturating_mul(saturating_add(may_draw_count, 1), sizeof(std::uint32_t) + sizeof(std::uint16_t))));
    const std::size_t pick_bytes = saturating_mul(saturating_add(pick_count, 2), sizeof(std::uint16_t));
    const std::size_t before_building = saturating_add(word.size(), saturating_add(pick_bytes, walk_bytes));
    if (!room.hold(before_building)) return false;

    // Each pick's 16 bits in word order from slot 1, after the walk's spare slot, and one more slot that the
    // building reads (and does not use) after the last pick. Left as allocated: the walk writes every slot
    // before it is read.
    const std::unique_ptr<std::uint16_t[]> choices(new std::uint16_t[pick_count + 2]);
    std::unique_ptr<std::uint32_t[]> may_draw_at(new std::uint32_t[may_draw_count + 1]);  // in word order
    std::size_t new_length = 0;
    {
        const std::unique_ptr<Waiting[]> outer(new Waiting[brackets + 1]);
        const bool marks_picked =
            picked['+'] || picked['-'] || picked['('] || picked[')'] || picked['['] || picked[']'];
        const bool any_waits = std::any_of(walk.begin(), walk.end(), [](const WalkSymbol& w) { return w.waits != 0; });
        const auto walk_with = marks_picked ? (any_waits ? walk_picks<true, true> : walk_picks<true, false>)
                                            : (any_waits ? walk_picks<false, true> : walk_picks<false, false>);
        new_length = walk_with(word, walk.data(), cells.data(), choices.get(), may_draw_at.get(), outer.get());
    }
    // What a pick of a symbol that may draw becomes: with no draw or two choices, its entry's offset is
    // `offset`, or `offset + 1` when its draw is at least `lowest`; more choices go through their thresholds.
    struct Resolving {
        std::uint32_t offset = 0;
        std::uint32_t lengths[2] = {0, 0};  // of the offset's entry and the next
        int lowest = random_span;           // above every draw: no draw takes the next entry
        bool draws = false;
        bool many = false;                  // more than two choices
    };
    std::vector<Resolving> resolving(table.picks.size());
    for (std::size_t k = 0; k < table.picks.size(); ++k) {
        const ChoiceTable::Pick& pick = table.picks[k];
        Resolving& r = resolving[k];
        r.offset = pick.offset;
        r.lengths[0] = table.lengths[pick.symbol_first + pick.offset];
        if (pick.thresholds < 0) continue;
        const std::vector<int>& lowest = table.thresholds[static_cast<std::size_t>(pick.thresholds)];
        r.draws = true;
        r.many = lowest.size() > 1;
        r.lowest = lowest.front();
        r.lengths[1] = table.lengths[pick.symbol_first + pick.offset + 1];
    }
    std::size_t draw_count = 0;
    for (std::size_t i = 0; i < may_draw_count; ++i) draw_count += resolving[choices[may_draw_at[i]]].draws;
    std::unique_ptr<std::uint16_t[]> draws(new std::uint16_t[draw_count + 1]);
    draw_values(draws.get(), draw_count);
    draws[draw_count] = 0;  // read, and not used, by a last pick that does not draw

    // Each pick that may draw becomes its entry's offset from the symbol's first, in place; its length is added.
    // The lengths of a step's picks add up below 2^64: fewer than 2^32 picks of at most 2^32 bytes each.
    std::size_t next_draw = 0;
    for (std::size_t i = 0; i < may_draw_count; ++i) {
        std::uint16_t& choice_at = choices[may_draw_at[i]];
        const Resolving& r = resolving[choice_at];
        if (r.many) {
            const ChoiceTable::Pick& pick = table.picks[choice_at];
            unsigned choice = 0;
            for (const int lowest : table.thresholds[static_cast<std::size_t>(pick.thresholds)])
                choice += draws[next_draw] >= lowest;
            ++next_draw;
            choice_at = static_cast<std::uint16_t>(pick.offset + choice);
            new_length += table.lengths[pick.symbol_first + pick.offset + choice];
            continue;
        }
        const bool high = draws[next_draw] >= r.lowest;
        next_draw += r.draws;
        choice_at = static_cast<std::uint16_t>(r.offset + high);
        new_length += r.lengths[high];
    }
    choices[pick_count + 1] = 0;
    draws.reset();
    may_draw_at.reset();
    for (std::size_t s = 0; s < symbol_count; ++s)
        if (!picked[s]) new_length = saturating_add(new_length, saturating_mul(tally[s], table.lengths[table.first[s]]));
    if (!room.hold(saturating_add(before_building, new_length))) return false;

    std::array<std::uint16_t, symbol_count> masks{};
    for (std::size_t s = 0; s < symbol_count; ++s) masks[s] = picked[s] ? 0xFFFF : 0;
    std::uint32_t longest = 0;
    for (const std::uint32_t length : table.lengths) longest = std::max(longest, length);
    std::string result = longest <= copy_width
                             ? build_from_table<true>(word, table, masks, choices.get() + 1, new_length, progress)
                             : build_from_table<false>(word, table, masks, choices.get() + 1, new_length, progress);
    word.swap(result);
    return true;
}

bool rewrite_with_extra_rules(std::string& word, const Rules& rules, const ExtraSet& set, const Tally& tally,
                              Room& room, Progress* progress) {
    std::size_t may_draw = 0;
    std::size_t right_read = 0;
    for (std::size_t s = 0; s < symbol_count; ++s) {
        if (set.may_draw[s]) may_draw = saturating_add(may_draw, tally[s]);
        if (set.right_read[s]) right_read = saturating_add(right_read, tally[s]);
    }
    const std::size_t brackets = tally['['];
    const std::size_t context_bytes = saturating_mul(saturating_add(set.any_right ? right_read + brackets : 0,
                                                                    set.left_read ? brackets : 0),
                                                     sizeof(std::int16_t));
    const std::size_t choice_bytes = saturating_mul(may_draw, sizeof(std::uint16_t));
    const std::size_t before_building = saturating_add(word.size(), saturating_add(choice_bytes, context_bytes));
    if (!room.hold(before_building)) return false;

    const std::vector<std::int16_t> rights =
        set.any_right ? right_contexts(word, set, right_read, brackets) : std::vector<std::int16_t>();
    std::vector<std::uint16_t> choices;
    choices.reserve(may_draw);
    std::size_t new_length = 0;
    {
        ExtraWalk walk(rules, set, rights, brackets);
        for (std::size_t at = 0, length = 1; at < word.size(); at += length) {
            const int rule = walk.rule_at(word, at, length);
            std::string_view successor = std::string_view(word).substr(at, length);
            if (rule == panel_second) {
                const bool high = next_random() >= lowest_high_draw;
                choices.push_back(high);
                successor = high ? rules.second_high : rules.second_low;
            } else if (rule == panel_first) {
                successor = rules.first_successor;
            } else if (rule >= 0) {
                const ExtraGroup& group = set.groups[static_cast<std::size_t>(rule)];
                std::uint16_t choice = 0;
                if (group.stochastic()) {
                    choice = choose(group, next_random());
                    choices.push_back(choice);
                }
                successor = group.successors[choice];
            }
            new_length = saturating_add(new_length, successor.size());
        }
    }
    if (!room.hold(saturating_add(before_building, new_length))) return false;

    std::string result;
    result.reserve(new_length);
    ExtraWalk walk(rules, set, rights, brackets);
    std::size_t used_choices = 0;
    const double work_before = progress != nullptr ? progress->done() : 0.0;
    std::size_t next_tell = progress_stride;
    for (std::size_t at = 0, length = 1; at < word.size(); at += length) {
        if (at >= next_tell) {
            tell_built(progress, work_before, result.size());
            next_tell = at + progress_stride;
        }
        const int rule = walk.rule_at(word, at, length);
        if (rule == panel_second) {
            result.append(choices[used_choices++] != 0 ? rules.second_high : rules.second_low);
        } else if (rule == panel_first) {
            result.append(rules.first_successor);
        } else if (rule >= 0) {
            const ExtraGroup& group = set.groups[static_cast<std::size_t>(rule)];
            result.append(group.successors[group.stochastic() ? choices[used_choices++] : 0]);
        } else {
            result.append(word, at, length);
        }
    }
    assert(result.size() == new_length);
    word.swap(result);
    return true;
}

// One step with the extra rules. The growth bound looks over every step to come, with every rule, since a
// context met later may apply then; the step itself leaves out the contexts this word cannot meet and takes
// the fastest way that can hold its rules.
bool rewrite_with_extra(std::string& word, const Rules& rules, ExtraSet& set, int steps_left, Room& room,
                        Progress* progress) {
    int lump = -1;
    Tally tally = tally_for_step(word, rules, set, lump);
    if (!extra_growth_fits(tally, rules, set, steps_left, room.budget_bytes())) return false;
    drop_unmet_contexts(set, tally);
    if (set.left_read || set.any_right) count_brackets(word, tally, lump);
    if (fits_table(rules, set)) return rewrite_from_table(word, rules, set, tally, room, progress);
    if (fits_context_table(rules)) {
        bool done = false;
        const bool grown = rewrite_from_context_table(word, rules, set, tally, room, progress, done);
        if (done) return grown;
    }
    return rewrite_with_extra_rules(word, rules, set, tally, room, progress);
}

}  // namespace

namespace generation_internal {

bool rewrite_within(std::string& word, int steps_left, std::size_t budget_bytes, SpareMemory spare,
                    Progress* progress) {
    Room room(budget_bytes, spare);
    const Rules rules = read_rules();
    if (!tree_parameters.more_rules.empty()) {
        ExtraSet set;
        read_extra_rules(set, rules);
        if (!set.groups.empty()) return rewrite_with_extra(word, rules, set, steps_left, room, progress);
    }
    const Counts counts = count_text(word, rules);
    if (!shortest_growth_fits(counts, rules, steps_left, budget_bytes)) return false;
    if (counts.first == 0 && counts.second == 0) return true;  // nothing to replace, nothing to draw

    // The stochastic choices are drawn first, in word order, so the exact new length is known before
    // anything of that size is allocated.
    std::vector<std::uint64_t> choices;
    const std::size_t choice_words = counts.second / bits_per_word + (counts.second % bits_per_word != 0);
    const std::size_t choice_bytes = choice_words * sizeof(std::uint64_t);
    if (!room.hold(saturating_add(word.size(), choice_bytes))) return false;
    choices.resize(choice_words);
    const std::size_t high_count = draw_bits(choices.data(), counts.second, lowest_high_draw);
    const std::size_t new_length = saturating_add(
        counts.other,
        saturating_add(saturating_mul(counts.first, rules.first_successor.size()),
                       saturating_add(saturating_mul(high_count, rules.second_high.size()),
                                      saturating_mul(counts.second - high_count, rules.second_low.size()))));
    if (!room.hold(saturating_add(saturating_add(word.size(), choice_bytes), new_length))) return false;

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
