// Small readers over the shared JSON model for service replies.
#pragma once

#include "library/json.h"

#include <string>

namespace ql {

// Parses `text`; true only when its first value is an object.
bool parseJsonObject(const std::string& text, JsonValue& out);

// The member `key` of object `object` when it has kind `type`, else null.
const JsonValue* jsonMember(const JsonValue& object, const std::string& key, JsonType type);

}  // namespace ql
