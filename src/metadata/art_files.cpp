/*
 * Builds the disk path and the stored relative path of a game's art, and clears covers left under
 * other extensions. Disk paths go through the id check first; the stored path is joined as plain
 * text without it.
 */
#include "metadata/art_files.h"

#include "metadata/http_client.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql {

const char* const kCoverExtensions[4] = {".png", ".jpg", ".jpeg", ".bmp"};

bool isSafeArtGameId(const std::string& gameId) {
    if (gameId.empty() || gameId == "." || gameId == "..") return false;
    // A colon matters because joining a name such as "D:x" could replace the root instead of
    // extending it.
    for (unsigned char c : gameId)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

bool artFilePath(const std::string& rootDir, const std::string& gameId, const std::string& ext, bool hero,
                 std::filesystem::path& path) {
    path.clear();
    if (!isSafeArtGameId(gameId)) return false;
    std::filesystem::path p = std::filesystem::path(utf8ToWideMeta(rootDir)) / L"Covers";
    if (hero) p /= L"Heroes";
    // Id and extension are joined first to form one file name: "a.b" and ".png" give "a.b.png".
    p /= utf8ToWideMeta(gameId + ext);
    path = p;
    return true;
}

std::string artRelPath(const std::string& gameId, const std::string& ext, bool hero) {
    return (hero ? "Covers/Heroes/" : "Covers/") + gameId + ext;
}

void removeOtherCoverExts(const std::string& rootDir, const std::string& gameId, const std::string& keptExt) {
    for (const char* ext : kCoverExtensions) {
        // The match is exact, dot included: ".png" spares that cover, "png" spares none.
        if (keptExt == ext) continue;
        std::filesystem::path p;
        // The id is the same on each pass, so one refusal ends the loop.
        if (!artFilePath(rootDir, gameId, ext, false, p)) return;
        // A cover name that is a link goes itself, never what it points to.
        removeFileNoFollow(wideToUtf8(p.wstring()));
    }
}

}  // namespace ql
