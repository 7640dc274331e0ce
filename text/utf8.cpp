// The UTF-8 check of utf8.h, by the ranges each byte of a well-formed sequence may take (the table of
// well-formed byte sequences of the Unicode standard), so that no code point has to be put together.
#include "text/utf8.h"

#include <cassert>

namespace txt {

namespace {

constexpr unsigned char continuation_mask = 0xC0, continuation_tag = 0x80;

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    assert(i < s.size());
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

std::size_t utf8_character_start(std::string_view s, std::size_t i) {
    assert(i < s.size());
    while (i > 0 && (static_cast<unsigned char>(s[i]) & continuation_mask) == continuation_tag) --i;
    return i;
}

}  // namespace txt
