// Pure text helpers of the metadata service: the search text made from an
// entry's title, and the small conversions the lookups need. Byte strings;
// character classes are those of the "C" locale (ASCII only).
#pragma once

#include <string>

namespace ql {

// The text sent to the search services: '_' -> ' ', bracketed parts and
// noise phrases (case-blind) removed, trailing '-', ':', '|' cut, blank runs
// collapsed, trimmed. Also shown to the user as the editable search title.
std::string cleanGameSearchTitle(const std::string& title);

std::string toLowerMeta(const std::string& text);
std::string trimStr(const std::string& text);

// Plain text of the store's HTML short description (tags dropped, "<br" and
// "</p>" become line breaks, the common entities decoded, blanks normalised).
std::string stripHtmlEntitiesAndTags(const std::string& html);

// A page title for a URL path: letters, digits, "-._~" kept, ' ' -> '_', others %XX.
std::string urlEncodePathSegment(const std::string& text);

}  // namespace ql
