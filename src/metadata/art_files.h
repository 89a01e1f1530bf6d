// Where a game's downloaded art goes: "Covers/<id><ext>" and
// "Covers/Heroes/<id><ext>" under the portable root.
#pragma once

#include <filesystem>
#include <string>

namespace ql {

// The cover extensions every lookup knows, in order.
extern const char* const kCoverExtensions[4];  // ".png", ".jpg", ".jpeg", ".bmp"

// An id names files inside "Covers": no separators, no drive colon, no
// control bytes, not "." or "..", not empty. Anything else is refused.
bool isSafeArtGameId(const std::string& gameId);

// rootDir/"Covers"/(gameId + ext), or below "Heroes" for banner art. False
// (and no path) for an unsafe id.
bool artFilePath(const std::string& rootDir, const std::string& gameId, const std::string& ext, bool hero,
                 std::filesystem::path& path);

// The relative path stored in the library: "Covers/" or "Covers/Heroes/" + id + ext.
std::string artRelPath(const std::string& gameId, const std::string& ext, bool hero);

// Deletes the game's covers with the other known extensions (errors ignored);
// a link under such a name is removed itself, never its target.
void removeOtherCoverExts(const std::string& rootDir, const std::string& gameId, const std::string& keptExt);

}  // namespace ql
