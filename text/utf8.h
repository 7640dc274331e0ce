// The one check of UTF-8 text: where a well-formed character starts and how long it is. Well-formed means
// no stray continuation byte, no overlong form, no surrogate, nothing above U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <string_view>

namespace txt {

// The length (1 to 4) of the well-formed UTF-8 sequence starting at byte `i` of `s`, or 0 where none does.
// `i` must be below s.size().
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// The byte at or before `i` that is not a UTF-8 continuation byte (10xxxxxx), or 0: where to cut `s` to at
// most `i` bytes without splitting a character. `i` must be below s.size().
std::size_t utf8_character_start(std::string_view s, std::size_t i);

}  // namespace txt
