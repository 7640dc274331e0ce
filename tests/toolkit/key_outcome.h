// What a sequence of key events leaves behind in the key translator, for the key tests: the characters typed
// and the key slots still held, printable in a failure message.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct Outcome {
    std::u32string typed;
    std::vector<int> held;
    bool operator==(const Outcome& other) const { return typed == other.typed && held == other.held; }
};
inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "typed";
    for (char32_t c : o.typed) out << ' ' << static_cast<unsigned>(c);
    out << ", held";
    for (int slot : o.held) out << ' ' << slot;
    return out;
}
