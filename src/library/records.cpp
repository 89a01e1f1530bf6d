/*
 * Derives names, ids and hues for library records from the bytes of the argument alone. Nothing is
 * shared or read from disk, so equal input gives equal output.
 */
#include "library/records.h"

namespace ql {

std::string lastPathName(const std::string& path) {
    const size_t end = path.find_last_not_of("/\\");
    if (end == std::string::npos) return std::string();
    size_t start = path.find_last_of("/\\", end);
    // With no separator, as in "Foo", the name starts at 0.
    start = start == std::string::npos ? 0 : start + 1;
    std::string name = path.substr(start, end + 1 - start);
    // A bare drive ("D:") names no folder of its own.
    if (name.size() == 2 && name[1] == ':') return std::string();
    return name;
}

std::string toForwardSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string makeSlug(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    bool lastWasSeparator = false;
    for (unsigned char c : name) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (digit || lower || upper) {
            out.push_back(upper ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            lastWasSeparator = false;
        } else if (!lastWasSeparator && !out.empty()) {
            // Leading separators are skipped and runs collapse: "Half-Life 2!" is "half_life_2_"
            // after this loop, and the next one drops the last '_'.
            out.push_back('_');
            lastWasSeparator = true;
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    if (out.empty()) return "game";
    return out;
}

int32_t computeAccentHue(const std::string& id) {
    static const int32_t palette[12] = {195, 215, 255, 285, 330, 15, 36, 152, 175, 232, 305, 348};
    uint32_t hash = 0x811c9dc5u;
    for (unsigned char c : id) {
        hash ^= c;
        hash *= 0x01000193u;
    }
    // An empty id leaves the start value 2166136261, whose remainder 1 picks 215. Reordering the
    // palette changes the hue computed for existing ids.
    return palette[hash % 12u];
}

}  // namespace ql
