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

// The byte-wise encoding behind urlEncode and urlEncodePathSegment: ASCII
// letters, digits and "-._~" kept, a space becomes `space`, every other byte
// '%' + two upper-case hex digits.
std::string percentEncode(const std::string& text, char space);

// How well a found name matches the search text, both already lower case:
// 200 when equal, 100 when the name contains the text, else 0, minus the
// difference of their lengths in bytes.
long long nameMatchScore(const std::string& lowerName, const std::string& lowerSearch);

}  // namespace ql
