/*
 * Parses a service reply, reads typed members from it and picks the named search hit that fits a
 * text best. The functions keep no state, and their results count only when they return true or a
 * non-null pointer.
 */
#include "metadata/json_access.h"

#include "metadata/search_text.h"

namespace ql {

bool parseJsonObject(const std::string& text, JsonValue& out) {
    // Drops what an earlier parse left. After a false return `out` may still hold a value, such as
    // an array that parsed well but is no object.
    out = JsonValue();
    JsonParser parser{&text, 0};
    return parser.parseVal(out) && out.type == JsonType::Object;
}

// The pointer leads into `object` itself, so it is valid only while that value lives unchanged.
const JsonValue* jsonMember(const JsonValue& object, const std::string& key, JsonType type) {
    if (object.type != JsonType::Object) return nullptr;
    auto it = object.objectMembers.find(key);
    if (it == object.objectMembers.end() || it->second.type != type) return nullptr;
    return &it->second;
}

bool pickBestNamedItem(const JsonValue& items, const std::string& searchText, bool penaliseExtras, int32_t& id,
                       std::string& name) {
    static const char* const penalised[] = {"soundtrack", "ost", "demo", "dlc"};
    std::string needle = toLowerMeta(searchText);
    long long best = -99999;
    bool found = false;
    for (const JsonValue& item : items.arrayItems) {
        if (item.type != JsonType::Object) continue;
        int32_t itemId = static_cast<int32_t>(item.getInt("id", 0));
        std::string itemName = item.getStr("name", "");
        if (itemId <= 0 || itemName.empty()) continue;
        std::string lower = toLowerMeta(itemName);
        long long score = nameMatchScore(lower, needle);
        if (penaliseExtras) {
            for (const char* word : penalised) {
                if (lower.find(word) != std::string::npos) {
                    score -= 120;
                    // One deduction at most: a name with both "soundtrack" and "demo" loses 120,
                    // not 240.
                    break;
                }
            }
        }
        if (score > best) {
            best = score;
            id = itemId;
            name = itemName;
            found = true;
        }
    }
    return found;
}

}  // namespace ql
