// One metadata job: text from the store or Wikipedia, then cover, hero and
// ProtonDB tier, each source falling back to the next.
#include "library/json.h"
#include "metadata/art_files.h"
#include "metadata/http_client.h"
#include "metadata/json_access.h"
#include "metadata/metadata.h"
#include "metadata/search_text.h"
#include "metadata/service_hosts.h"
#include "metadata/steamgriddb.h"
#include "metadata/store_lookups.h"

namespace ql {
namespace {

// An override of blanks only, or a title that cleaning empties, falls back to the raw title, so
// the text is empty only when the title is too.
std::string jobSearchText(const MetadataRequest& request) {
    std::string text = request.searchOverride.empty() ? cleanGameSearchTitle(request.title)
                                                      : trimStr(request.searchOverride);
    return text.empty() ? request.title : text;
}

// Tries the store with the full text, then with the part before a separator, and last Wikipedia,
// again with the full text. The first success ends the search.
bool findText(const std::string& searchText, const MetadataRequest& lookup, MetadataResult& result) {
    if (tryFetchFromSteam(searchText, lookup, result)) return true;
    size_t sep = searchText.find(" - ");
    if (sep == std::string::npos) sep = searchText.find(": ");
    // " - " wins over ": " even when it comes later. "Portal 2: Extras" has its separator at 8 and
    // is retried as "Portal 2"; "X: Y" has it at 1, too short a name to search for, and goes
    // straight to Wikipedia.
    if (sep != std::string::npos && sep >= 3) {
        std::string shorter = trimStr(searchText.substr(0, sep));
        if (!shorter.empty() && tryFetchFromSteam(shorter, lookup, result)) return true;
    }
    return tryFetchFromWikipedia(searchText, lookup, result);
}

// SteamGridDB comes first; without a hit there, a result with a Steam app id turns to the Steam
// images and one without an id or cover to Wikipedia. Runs after findText, whose title and source
// it extends: "Steam Store" becomes "Steam Store + SteamGridDB".
void findCover(const MetadataRequest& request, const std::string& searchText, MetadataResult& result) {
    std::string coverRel, matchedName;
    if (fetchSteamGridCover(request, searchText, result.steamAppId, coverRel, matchedName)) {
        result.coverRel = coverRel;
        if (result.title.empty()) result.title = matchedName;
        result.metadataSource = result.metadataSource.empty() ? "SteamGridDB" : result.metadataSource + " + SteamGridDB";
        result.success = true;
        return;
    }
    if (result.steamAppId < 1 && result.coverRel.empty()) {
        MetadataResult scratch;
        // Passes the original request, since the copy findText worked with claimed that a cover
        // was present. The scratch result keeps this second lookup from overwriting text already
        // found; only its cover path is taken over.
        if (tryFetchFromWikipedia(searchText, request, scratch) && !scratch.coverRel.empty())
            result.coverRel = scratch.coverRel;
        return;
    }
    std::filesystem::path destination;
    // The order of the tests matters: artFilePath has to fill `destination` before the download
    // uses it.
    if (result.steamAppId >= 1 && artFilePath(request.rootDir, request.gameId, ".jpg", false, destination) &&
        downloadFirstSteamImage(currentServiceHosts(), result.steamAppId,
                                {{1, "library_600x900_2x.jpg"}, {1, "library_600x900.jpg"}}, destination)) {
        // Reached only after the new file was downloaded, so a failed download does not cost the
        // game its earlier cover.
        removeOtherCoverExts(request.rootDir, request.gameId, ".jpg");
        result.coverRel = artRelPath(request.gameId, ".jpg", false);
    }
}

// Starts from an empty path, so a hero is reported only if this call obtained one. A key with no
// usable characters, such as one of blanks, skips SteamGridDB; the Steam images then need an app
// id, with "header.jpg" listed last.
void findHero(const MetadataRequest& request, const std::string& searchText, MetadataResult& result) {
    result.heroRel.clear();
    std::string heroRel;
    if (!sanitizeToken(request.steamGridDbApiKey).empty() &&
        fetchSteamGridHero(request, searchText, result.steamAppId, heroRel))
        result.heroRel = heroRel;
    std::filesystem::path destination;
    if (result.heroRel.empty() && result.steamAppId > 0 &&
        artFilePath(request.rootDir, request.gameId, ".jpg", true, destination) &&
        downloadFirstSteamImage(currentServiceHosts(), result.steamAppId,
                                {{1, "library_hero.jpg"}, {2, "library_hero.jpg"}, {4, "library_hero.jpg"},
                                 {1, "header.jpg"}},
                                destination))
        result.heroRel = artRelPath(request.gameId, ".jpg", true);
}

// The caller makes sure that the app id is above 0. A failed request or a reply that is no object
// leaves the tier empty and is not reported as an error.
void findProtonDbTier(MetadataResult& result) {
    result.protonDbTier.clear();
    std::string body;
    std::string url = currentServiceHosts().protonDb + "/api/v1/reports/summaries/" +
                      std::to_string(result.steamAppId) + ".json";
    if (!winHttpGetBytes(url, body, std::string(), std::wstring(), kJsonByteCap)) return;
    JsonValue root;
    if (!parseJsonObject(body, root)) return;
    std::string tier = toLowerMeta(root.getStr("tier", ""));
    // "pending" counts as no answer. With tier "pending", an empty trendingTier and
    // bestReportedTier "Gold", the result is "gold".
    if (tier.empty() || tier == "pending") tier = toLowerMeta(root.getStr("trendingTier", ""));
    if (tier.empty() || tier == "pending") tier = toLowerMeta(root.getStr("bestReportedTier", ""));
    // Only these words reach the result; another value, a last "pending" included, leaves the tier
    // empty.
    static const char* const kTiers[] = {"platinum", "gold", "silver", "bronze", "borked", "native"};
    for (const char* known : kTiers)
        if (tier == known) result.protonDbTier = tier;
}

}  // namespace

MetadataResult fetchGameMetadataSync(const MetadataRequest& request) {
    MetadataResult result;
    result.gameId = request.gameId;
    result.tag = request.tag;
    // The id names files under "Covers": one that could point elsewhere is refused outright.
    if (!isSafeArtGameId(request.gameId)) {
        result.error = "Invalid game id for artwork files";
        return result;
    }

    std::string searchText = jobSearchText(request);
    bool gridCoverWanted = (!request.hasCover || request.force) && request.preferSteamGridDB &&
                           !sanitizeToken(request.steamGridDbApiKey).empty();
    // When SteamGridDB is to supply the cover, the text lookup gets a copy that says a cover
    // exists and nothing is forced, so that it has no reason to fetch one too. findCover and
    // findHero still get the original request with the user's real flags.
    MetadataRequest lookup = request;
    if (gridCoverWanted) {
        lookup.force = false;
        lookup.hasCover = true;
    }

    // The text lookup must come first: the steps below read the app id and title from `result`.
    // The app id in the request is not copied into the result here.
    bool found = findText(searchText, lookup, result);
    if (gridCoverWanted) findCover(request, searchText, result);
    if (request.wantHero && (request.force || !request.hasHero)) findHero(request, searchText, result);
    if (result.steamAppId > 0 && request.fetchProtonDb) findProtonDbTier(result);

    // One piece is enough for success: a hero image without text counts, and so does text without
    // art. This verdict replaces whatever the steps above left in `success` and `error`.
    if (!found && result.coverRel.empty() && result.heroRel.empty() && result.protonDbTier.empty()) {
        result.success = false;
        result.error = "No online metadata match found for \"" + searchText + "\"";
    } else {
        result.success = true;
        result.error.clear();
    }
    return result;
}

}  // namespace ql
