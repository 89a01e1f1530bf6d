// SteamGridDB, the art source of choice when the user has a key: choosing and
// downloading the best cover ("grid") or banner ("hero") of a reply, the two
// lookup sequences of a metadata job, and the settings view's key test.
// The key travels only as a bearer token and never appears in a message.
#pragma once

#include "metadata/metadata.h"

#include <string>

namespace ql {

// Picks the best-scored candidates of a grid reply (at most 4 tried) and
// downloads the first that works to rootDir/"Covers"/(gameId + ext); the
// game's covers with other extensions are then removed.
bool downloadBestSteamGridFromJson(const std::string& json, const MetadataRequest& request, std::string& coverRel);

// The same for heroes (at most 3 tried) into "Covers/Heroes"; other hero files stay.
bool downloadBestSteamGridHeroFromJson(const std::string& json, const MetadataRequest& request, std::string& heroRel);

// Cover: by Steam app id when one is known, else by a scored name search.
// `matchedName` is the SteamGridDB name when the game was found by name.
bool fetchSteamGridCover(const MetadataRequest& request, const std::string& searchText, int32_t steamAppId,
                         std::string& coverRel, std::string& matchedName);

// Hero: by Steam app id when one is known, else by the first name-search hit.
bool fetchSteamGridHero(const MetadataRequest& request, const std::string& searchText, int32_t steamAppId,
                        std::string& heroRel);

// One blocking request with the key; `message` always gets one of the four
// texts (empty key, unreachable, rejected, connected).
bool testSteamGridDbApiKey(const std::string& key, std::string& message);

}  // namespace ql
