// The batch's manifest: one JSON object a tree, a line each (JSON Lines), telling what the tree is (its variant,
// random start and the recipe values that differ from the recipe read), what it holds (segments, leaves) and
// each file written with its size and SHA-256. Lines are deterministic but for "seconds". Needs the recipe
// writer for the values.
#include "grow/grow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A JSON string: quotes, backslashes and control characters escaped; other bytes as they are.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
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
        if (equals != std::string::npos && line.front() != '#') {
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 3));
        }
    }
    return lines;
}

}  // namespace

std::string manifest_file_name(const GrowOptions& options) {
    if (options.shard_count == 0) return "manifest.jsonl";
    // Padded so that the parts' manifests sort in their order: manifest-03-of-12.jsonl.
    std::string index = std::to_string(options.shard_index);
    const std::string count = std::to_string(options.shard_count);
    index.insert(0, count.size() - index.size(), '0');
    return "manifest-" + index + "-of-" + count + ".jsonl";
}

std::string manifest_line(const GrowOptions& options, const ManifestEntry& entry) {
    const Recipe recipe = options.variants ? variant_recipe(options.recipe, entry.k) : options.recipe;
    std::string line = "{\"tree\":" + json_text(output_stem(options, entry.k));
    line += ",\"variant\":" + (options.variants ? std::to_string(entry.k) : std::string("null"));
    line += ",\"random_start\":" + std::to_string(recipe.random_state);
    line += ",\"changed\":{";
    const auto before = recipe_lines(options.recipe_as_read);
    const auto after = recipe_lines(recipe);
    bool first = true;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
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
        std::string digest;
        for (const unsigned char byte : file.written.sha256) {
            digest += hex[byte >> 4];
            digest += hex[byte & 0xf];
        }
        line += (i == 0 ? "{" : ",{") + std::string("\"name\":") + json_text(file.name) +
                ",\"bytes\":" + std::to_string(file.written.bytes) + ",\"sha256\":\"" + digest + "\"}";
    }
    line += "],\"status\":" + json_text(entry.status);
    if (!entry.note.empty()) line += ",\"note\":" + json_text(entry.note);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", entry.seconds);
    line += ",\"seconds\":" + std::string(seconds) + "}\n";
    return line;
}
