// Small readers over the shared JSON model for service replies.
#pragma once

#include "library/json.h"

#include <cstdint>
#include <string>

namespace ql {

// Parses `text`; true only when its first value is an object.
bool parseJsonObject(const std::string& text, JsonValue& out);

// The member `key` of object `object` when it has kind `type`, else null.
const JsonValue* jsonMember(const JsonValue& object, const std::string& key, JsonType type);

// The best match for `searchText` among the objects of a search reply's array
// that have an "id" above 0 (read as 32 bits) and a non-empty "name": highest
// nameMatchScore of the lower-cased names, less 120 when `penaliseExtras` and
// the name contains "soundtrack", "ost", "demo" or "dlc"; the first of equal
// scores wins. False (outputs untouched) when no element qualifies.
bool pickBestNamedItem(const JsonValue& items, const std::string& searchText, bool penaliseExtras, int32_t& id,
                       std::string& name);

}  // namespace ql
