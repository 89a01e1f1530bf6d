// The two text sources of a metadata job: the Steam store (by app id or by a
// scored store search) and Wikipedia (search + page summary). Both fill the
// given result and may download a cover; neither sets `error`.
#pragma once

#include "metadata/metadata.h"
#include "metadata/service_hosts.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace ql {

// True when an app id is known at the end; then the result holds at least
// steamAppId, title, metadataSource "Steam Store" and success.
bool tryFetchFromSteam(const std::string& searchText, const MetadataRequest& request, MetadataResult& result);

// True when the page summary gave a description or a cover was downloaded.
bool tryFetchFromWikipedia(const std::string& searchText, const MetadataRequest& request, MetadataResult& result);

// Image base `base` (1 to 5) + app id + "/" + file.
std::string steamImageUrl(const ServiceHosts& hosts, int base, int32_t appId, const std::string& file);

// One Steam image to try: image base (1 to 5) and file name.
struct SteamImageCandidate {
    int base;
    const char* file;
};

// Downloads the first candidate, in order, that gives an image at `destination`.
bool downloadFirstSteamImage(const ServiceHosts& hosts, int32_t appId,
                             std::initializer_list<SteamImageCandidate> candidates,
                             const std::filesystem::path& destination);

}  // namespace ql
