// The batch's manifest: one JSON object a tree, a line each (JSON Lines), telling what the tree is (its variant,
// random start and the recipe values that differ from the recipe read), what it holds (segments, leaves) and
// each file written with its size and digest. Lines are deterministic but for "seconds". Needs the recipe
// writer for the values.
#include "grow/grow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at] (Unicode's table of well-formed byte
// sequences: no overlong forms, no surrogates, nothing past U+10FFFF); 0 when the byte starts none.
std::size_t utf8_length(const std::string& text, std::size_t at) {
    // An index past the end reads as 0, which is no continuation byte, so a sequence cut off by
    // the end of the text fails its test like any other malformed one and needs no length check of
    // its own.
    const auto byte = [&text](std::size_t i) -> unsigned { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto follows = [&byte](std::size_t i, unsigned least = 0x80, unsigned most = 0xBF) {
        return byte(i) >= least && byte(i) <= most;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 are missing here on purpose and fall through to 0: they could only spell
    // codes below 0x80, which one byte already holds.
    if (lead >= 0xC2 && lead <= 0xDF) return follows(at + 1) ? 2 : 0;
    // After 0xE0 a second byte below 0xA0 would be an overlong form: E0 9F BF is U+07FF, which two
    // bytes hold.
    if (lead == 0xE0) return follows(at + 1, 0xA0) && follows(at + 2) ? 3 : 0;
    // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 0x9F. Text
    // holding such bytes is then escaped byte by byte in json_text, and comes back unchanged.
    if (lead == 0xED) return follows(at + 1, 0x80, 0x9F) && follows(at + 2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return follows(at + 1) && follows(at + 2) ? 3 : 0;
    if (lead == 0xF0) return follows(at + 1, 0x90) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return follows(at + 1) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    // F4 8F BF BF is U+10FFFF, the last code point; a second byte of 0x90 would pass it.
    if (lead == 0xF4) return follows(at + 1, 0x80, 0x8F) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    return 0;
}

// Bytes below 0x80 always count as UTF-8, so only 0xDC80..0xDCFF are ever written. These are lone
// surrogates, which well-formed UTF-8 cannot hold, so an escaped byte is never mistaken for a real
// character.
constexpr unsigned escaped_byte_base = 0xDC00;  // a byte that is not UTF-8 is written as this + the byte

// Three bytes are the most needed, as the code comes from four hex digits and is at most 0xFFFF.
void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The JSON string that starts at text[at] (at its opening quote), decoded as json_text encodes; `at` is left
// past its closing quote. False when it is not one.
bool read_json_text(const std::string& text, std::size_t& at, std::string& out) {
    // `out` is appended to, not cleared, so callers pass an empty string. On false it may hold the
    // part decoded so far.
    if (at >= text.size() || text[at] != '"') return false;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size()) return false;
        const char escape = text[at];
        if (escape == 'u') {
            if (at + 4 >= text.size()) return false;
            const std::string hex = text.substr(at + 1, 4);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            // The digits are checked above, so stoul can neither throw nor stop early, nor accept
            // a sign or a space.
            const auto code = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
            if (code >= escaped_byte_base + 0x80 && code <= escaped_byte_base + 0xFF) {
                out += static_cast<char>(code - escaped_byte_base);
            } else {
                append_utf8(out, code);
            }
            // Leaves `at` on the last hex digit; the loop's own step then moves past it.
            at += 4;
        } else {
            // The two tables are read in parallel: 'n' is at index 5 of `from`, and index 5 of
            // `to` is the line feed. Keep their order the same.
            static constexpr char from[] = "\"\\/bfnrt";
            static constexpr char to[] = "\"\\/\b\f\n\r\t";
            const char* found = std::strchr(from, escape);
            // strchr also finds the terminating zero, so a zero byte after the backslash has to be
            // refused separately.
            if (found == nullptr || escape == '\0') return false;
            out += to[found - from];
        }
    }
    return false;
}

// The recipe's "key = value" lines, in the writer's order.
std::vector<std::pair<std::string, std::string>> recipe_lines(const Recipe& recipe) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string text = write_recipe(recipe);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find(" = ");
        // The search comes first, so front() is never called on an empty line. The split is at the
        // first " = "; a value may contain another.
        if (equals != std::string::npos && line.front() != '#') {
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 3));
        }
    }
    return lines;
}

}  // namespace

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // ASCII bytes have length 1, quotes and control characters among them, so those are picked
        // out by value before the length decides.
        const std::size_t length = utf8_length(text, at);
        char escaped[8];
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", escaped_byte_base + byte);
            out += escaped;
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return out + "\"";
}

// A line feed is escaped too, so a caller with several lines splits them first, as main does. A
// backslash is left as it is: the result is for reading and cannot be decoded back.
std::string shown_text(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8_length(text, at);
        // C0 and DEL, bytes that are not UTF-8, and C1 controls (U+0080..U+009F, which some terminals obey).
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7f || length == 0 || c1) {
            // A C1 control is two bytes and both are shown: U+009B becomes \xc2\x9b.
            const std::size_t count = c1 ? 2 : 1;
            for (std::size_t i = 0; i < count; ++i) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at + i]));
                out += escaped;
            }
            at += count;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

bool is_manifest_file_name(const std::string& file) {
    static const std::string prefix = "manifest-";
    static const std::string suffix = ".jsonl";
    // The size must exceed both parts together, so "manifest-.jsonl" is refused, and the
    // subtraction for the suffix cannot wrap on a short name.
    return file == "manifest.jsonl" ||
           (file.size() > prefix.size() + suffix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0);
}

ManifestLineRead read_manifest_line(const std::string& line) {
    // `ok` stays false until the end, so every early return reports a line that is not a manifest
    // line, even if some names were already collected.
    ManifestLineRead read;
    static const std::string tree = "{\"tree\":";
    static const std::string list = ",\"files\":[";
    static const std::string key = "\"name\":";
    if (line.compare(0, tree.size(), tree) != 0) return read;
    std::size_t at = tree.size();
    if (!read_json_text(line, at, read.tree)) return read;
    // This text cannot be matched inside an earlier string value, because json_text puts a
    // backslash before every quote there.
    at = line.find(list, at);
    if (at == std::string::npos) return read;
    at += list.size();
    while (at < line.size() && line[at] != ']') {
        const std::size_t name = line.find(key, at);
        if (name == std::string::npos) return read;
        at = name + key.size();
        std::string file;
        if (!read_json_text(line, at, file)) return read;
        read.files.push_back(std::move(file));
        // The name is already behind `at`, so brackets in it do no harm; what remains of the
        // object is numbers and hex digits.
        at = line.find_first_of("]{", at);  // the end of the list, or the next file
        if (at == std::string::npos) return read;
    }
    read.ok = at < line.size();
    return read;
}

const char* file_digest_name(FileDigest digest) {
    switch (digest) {
    case FileDigest::sha256: return "sha256";
    case FileDigest::xxh128: return "xxh128";
    case FileDigest::none: return "none";
    }
    return "none";
}

std::size_t file_digest_bytes(FileDigest digest) {
    switch (digest) {
    case FileDigest::sha256: return 32;
    case FileDigest::xxh128: return 16;
    case FileDigest::none: return 0;
    }
    return 0;
}

std::string manifest_file_name(const GrowOptions& options) {
    // A part of a batch is named by its shard even when --first was given, as `first` and `count`
    // are then the part's own.
    if (options.shard_count == 0 && options.first_given) {
        // The last number is inclusive: first 5 and count 10 give 5 to 14. The count must be at
        // least 1.
        return "manifest-" + variant_digits(options, options.first) + "-" +
               variant_digits(options, options.first + options.count - 1) + ".jsonl";
    }
    if (options.shard_count == 0) return "manifest.jsonl";
    // Padded so that the parts' manifests sort in their order: manifest-03-of-12.jsonl.
    std::string index = std::to_string(options.shard_index);
    const std::string count = std::to_string(options.shard_count);
    // Index 3 of 12 gets 2 - 1 = 1 zero. The index must not have more digits than the count, or
    // the subtraction wraps.
    index.insert(0, count.size() - index.size(), '0');
    return "manifest-" + index + "-of-" + count + ".jsonl";
}

// read_manifest_line relies on this layout: "tree" opens the line and "name" opens each file's
// object. Change the two together.
std::string manifest_line(const GrowOptions& options, const ManifestEntry& entry) {
    const Recipe recipe = options.variants ? variant_recipe(options.recipe, entry.k) : options.recipe;
    std::string line = "{\"tree\":" + json_text(output_stem(options, entry.k));
    line += ",\"variant\":" + (options.variants ? std::to_string(entry.k) : std::string("null"));
    line += ",\"random_start\":" + std::to_string(recipe.random_state);
    line += ",\"changed\":{";
    // Compared with the recipe before any --set, so those changes are listed along with the
    // variant's own.
    const auto before = recipe_lines(options.recipe_as_read);
    const auto after = recipe_lines(recipe);
    bool first = true;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        // Lines are paired by position, which relies on the writer giving both recipes the same
        // keys in the same order.
        if (after[i].second == before[i].second) continue;
        line += (first ? "" : ",") + json_text(after[i].first) + ":" + json_text(after[i].second);
        first = false;
    }
    line += "},\"segments\":" + std::to_string(entry.segments);
    line += ",\"leaves\":" + std::to_string(entry.leaves);
    line += ",\"files\":[";
    for (std::size_t i = 0; i < entry.files.size(); ++i) {
        const ManifestFile& file = entry.files[i];
        static constexpr char hex[] = "0123456789abcdef";
        line += (i == 0 ? "{" : ",{") + std::string("\"name\":") + json_text(file.name) +
                ",\"bytes\":" + std::to_string(file.written.bytes);
        const std::size_t digest_bytes = file_digest_bytes(options.digest);
        if (digest_bytes > 0) {
            std::string digest;
            for (std::size_t b = 0; b < digest_bytes; ++b) {
                // High half first: byte 0x3f becomes "3f". Only the digest's own length is
                // written, 16 of the array's 32 bytes for XXH3-128.
                digest += hex[file.written.digest[b] >> 4];
                digest += hex[file.written.digest[b] & 0xf];
            }
            line += ",\"" + std::string(file_digest_name(options.digest)) + "\":\"" + digest + "\"";
        }
        line += "}";
    }
    line += "],\"status\":" + json_text(entry.status);
    if (!entry.note.empty()) line += ",\"note\":" + json_text(entry.note);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", entry.seconds);
    line += ",\"seconds\":" + std::string(seconds) + "}\n";
    return line;
}
