// Steam's own artwork on the local disk: the best portrait cover and wide hero
// image for a Steam app id, from the accounts' grid folders and the client's
// library cache. Read only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// Full path of the chosen image (more than 1024 bytes), or "". Roots are tried
// in order; the first root that yields anything ends the search.
std::string findLocalSteamCoverCache(const std::vector<std::string>& roots, int32_t appId);
std::string findLocalSteamHeroCache(const std::vector<std::string>& roots, int32_t appId);

}  // namespace ql
