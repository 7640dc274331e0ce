// Characters beyond Latin-1: keysym choice and code points by libxkbcommon's tables, the marked press, and
// the wide characters of a UTF-8 text. Needs libxkbcommon only (no keymap, no X connection).
#include "toolkit/wide_chars.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace tk {

namespace {

// X core state bits.
constexpr unsigned shift_mask = 1u << 0;
constexpr unsigned lock_mask = 1u << 1;
constexpr unsigned level3_mask = 1u << 7;  // Mod5, where ISO_Level3_Shift (AltGr) sits
constexpr unsigned group_shift = 13;       // XKB's group in a core state
constexpr unsigned group_bits = 3;
constexpr std::size_t keysyms_per_group = 2;
constexpr std::size_t level3_column = 4;   // XKB's core map: group 1 and 2 levels 1-2, then levels 3-4
constexpr unsigned first_surrogate = 0xD800;
constexpr unsigned last_surrogate = 0xDFFF;
constexpr unsigned continuation_bits = 6;  // UTF-8: 10xxxxxx after a lead byte
constexpr unsigned continuation_tag = 0x2;
constexpr unsigned continuation_payload = 0x3F;

// The length of the UTF-8 sequence a lead byte starts: 1 for ASCII, 0 for a byte that starts none.
std::size_t sequence_length(unsigned char byte) {
    if (byte < 0x80) return 1;
    if ((byte >> 5) == 0x6) return 2;   // 110xxxxx
    if ((byte >> 4) == 0xE) return 3;   // 1110xxxx
    if ((byte >> 3) == 0x1E) return 4;  // 11110xxx
    return 0;
}

unsigned long upper(unsigned long keysym) {
    return xkb_keysym_to_upper(static_cast<xkb_keysym_t>(keysym));
}

}  // namespace

unsigned wide_character(unsigned long keysym) {
    const unsigned code = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    if (code <= last_latin1 || code > last_bmp) return 0;
    if (code >= first_surrogate && code <= last_surrogate) return 0;
    return code;
}

unsigned long keysym_for_state(const std::vector<unsigned long>& keysyms, unsigned state) {
    const auto at = [&](std::size_t i) { return i < keysyms.size() ? keysyms[i] : 0ul; };
    const unsigned group = (state >> group_shift) & group_bits;
    const std::size_t base = (state & level3_mask) != 0 ? level3_column : 0;
    std::size_t first = base + (group == 1 ? keysyms_per_group : 0);  // groups 3 and 4 fall back to 1
    if (at(first) == 0 && at(first + 1) == 0) first = base;           // a group the key lacks: group 1
    if (at(first) == 0 && at(first + 1) == 0) first = 0;              // a level the key lacks: levels 1-2
    const unsigned long one = at(first);
    const unsigned long two = at(first + 1) != 0 ? at(first + 1) : upper(one);  // (k, K) or (k, k)
    const unsigned long chosen = (state & shift_mask) != 0 ? two : one;
    return (state & lock_mask) != 0 ? upper(chosen) : chosen;  // Caps Lock
}

bool add_wide_characters(const std::string& utf8, std::vector<unsigned>& known) {
    bool added = false;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = sequence_length(byte);
        if (length <= 1 || i + length > utf8.size()) {
            ++i;  // ASCII, or a stray byte: nothing wide
            continue;
        }
        unsigned code = byte & (0x7Fu >> length);  // the lead byte's payload
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = valid && (next >> continuation_bits) == continuation_tag;
            code = (code << continuation_bits) | (next & continuation_payload);
        }
        i += valid ? length : 1;
        if (!valid || code <= last_latin1 || code > last_bmp) continue;
        const auto place = std::lower_bound(known.begin(), known.end(), code);
        if (place != known.end() && *place == code) continue;
        known.insert(place, code);
        added = true;
    }
    return added;
}

}  // namespace tk
