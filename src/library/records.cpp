#include "library/records.h"

namespace ql {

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
    return palette[hash % 12u];
}

}  // namespace ql
