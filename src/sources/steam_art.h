// Steam's own artwork on the local disk: the best portrait cover and wide hero
// image for a Steam app id, from the accounts' grid folders and the client's
// library cache. Read only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs_nofollow.h"

namespace ql {

// Listings of the folders the lookups probe (accounts, grid folders, library
// caches), made once and shared by every app of one scan: under Wine a probe
// for a missing file searches the whole folder, and a library cache holds
// thousands of images. Files changed after a folder was listed are seen by
// the next index only.
class SteamArtIndex {
public:
    // False when dir cannot be listed (missing, not a folder).
    bool listed(const std::string& dir);
    const std::vector<FsEntry>& entries(const std::string& dir);
    // The entry named `name` (any letter case) directly in dir, or null.
    const FsEntry* find(const std::string& dir, const std::string& name);

private:
    struct Folder {
        bool listed = false;
        std::vector<FsEntry> entries;
        std::unordered_map<std::string, size_t> byLowerName;
    };
    Folder& folder(const std::string& dir);
    std::unordered_map<std::string, Folder> folders_;
};

// Full path of the chosen image (more than 1024 bytes), or "". Roots are tried
// in order; the first root that yields anything ends the search.
// index (optional) is reused across calls; without one each call lists afresh.
std::string findLocalSteamCoverCache(const std::vector<std::string>& roots, int32_t appId,
                                     SteamArtIndex* index = nullptr);
std::string findLocalSteamHeroCache(const std::vector<std::string>& roots, int32_t appId,
                                    SteamArtIndex* index = nullptr);

}  // namespace ql
