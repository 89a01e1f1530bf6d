#include "metadata/json_access.h"

namespace ql {

bool parseJsonObject(const std::string& text, JsonValue& out) {
    out = JsonValue();
    JsonParser parser{&text, 0};
    return parser.parseVal(out) && out.type == JsonType::Object;
}

const JsonValue* jsonMember(const JsonValue& object, const std::string& key, JsonType type) {
    if (object.type != JsonType::Object) return nullptr;
    auto it = object.objectMembers.find(key);
    if (it == object.objectMembers.end() || it->second.type != type) return nullptr;
    return &it->second;
}

}  // namespace ql
