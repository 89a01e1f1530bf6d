/*
 * Finds cover and hero images through the SteamGridDB web API and stores the chosen one on disk.
 * Each fetch asks by Steam app id first and, when that leads to no stored image, searches by name
 * and asks again with the id found there. Both routes pass the reply to downloadBest, which scores
 * the entries and tries them from the highest score down. The key is sanitised at the start of
 * each lookup, and an empty result ends it before a request is made. The hosts are copied once per
 * lookup, so all its requests use the same bases.
 */
#include "metadata/steamgriddb.h"

#include "library/json.h"
#include "metadata/art_files.h"
#include "metadata/http_client.h"
#include "metadata/json_access.h"
#include "metadata/search_text.h"
#include "metadata/service_hosts.h"

#include <algorithm>
#include <vector>

namespace ql {
namespace {

// Restricts covers to 600x900. kPlainQuery leaves the size open and serves heroes as well as the
// second try for covers.
const char* const kGridQuery = "?dimensions=600x900&types=static&nsfw=false&mimes=image/png,image/jpeg";
const char* const kPlainQuery = "?types=static&nsfw=false&mimes=image/png,image/jpeg";

struct Cand {
    // Filled from "url", or from "thumb" when "url" is empty.
    std::string url;
    std::string ext;
    long long score = 0;
};

// The "data" array of a reply whose "success" is true; null otherwise.
const JsonValue* successfulData(const std::string& json, JsonValue& root) {
    // The array is looked up inside `root`, so the caller must keep `root` alive and unchanged
    // while it uses the result.
    if (!parseJsonObject(json, root) || !root.getBool("success", false)) return nullptr;
    return jsonMember(root, "data", JsonType::Array);
}

// The fallback of 0 adds nothing to a score, and as a game id it fails the check for values below
// 1.
int32_t intField(const JsonValue& item, const char* key) {
    return static_cast<int32_t>(item.getInt(key, 0));
}

// Shared by covers and heroes; `hero` selects the size bonus, the number of tries and the
// destination. `rel` is written only after a successful download, so it keeps its old value on
// failure.
bool downloadBest(const std::string& json, const MetadataRequest& request, bool hero, std::string& rel) {
    JsonValue root;
    const JsonValue* data = successfulData(json, root);
    if (!data) return false;

    std::vector<Cand> candidates;
    for (const JsonValue& item : data->arrayItems) {
        if (item.type != JsonType::Object) continue;
        Cand c;
        c.url = item.getStr("url", "");
        if (c.url.empty()) c.url = item.getStr("thumb", "");
        if (c.url.empty()) continue;
        // Either the MIME type or the address may identify the format, with PNG tested first. An
        // entry that shows neither PNG nor JPEG is skipped, because its extension becomes part of
        // the stored file name.
        std::string mime = toLowerMeta(item.getStr("mime", ""));
        std::string lowerUrl = toLowerMeta(c.url);
        if (mime == "image/png" || lowerUrl.find(".png") != std::string::npos)
            c.ext = ".png";
        else if (mime == "image/jpeg" || mime == "image/jpg" || lowerUrl.find(".jpg") != std::string::npos ||
                 lowerUrl.find(".jpeg") != std::string::npos)
            c.ext = ".jpg";
        else
            continue;

        long long width = intField(item, "width");
        long long height = intField(item, "height");
        // Votes rank entries within a size class, and the bonuses below favour the right shape. A
        // 600x900 cover with 12 upvotes and score 3 gets 12 + 30 + 500 = 542, or 582 in the
        // "alternate" style. The 10LL makes the product 64 bits wide, so it cannot overflow.
        c.score = static_cast<long long>(intField(item, "upvotes")) + 10LL * intField(item, "score");
        if (hero) {
            // A 1920x620 banner gains 300; a smaller one that is still wider than high, such as
            // 920x430, gains 150.
            if (width >= 1920 && height >= 600)
                c.score += 300;
            else if (width > height)
                c.score += 150;
        } else {
            if (width == 600 && height == 900)
                c.score += 500;
            else if (width >= 300 && height > width)
                c.score += 250;
            if (item.getStr("style", "") == "alternate") c.score += 40;
        }
        candidates.push_back(std::move(c));
    }
    // The sort is not stable, so the order of entries with equal scores is unspecified.
    std::sort(candidates.begin(), candidates.end(), [](const Cand& a, const Cand& b) { return a.score > b.score; });

    size_t limit = std::min<size_t>(candidates.size(), hero ? 3 : 4);
    // Caps the downloads per reply. With no candidates the limit is 0 and the function returns
    // false.
    for (size_t i = 0; i < limit; ++i) {
        std::filesystem::path destination;
        // The path depends on the candidate's extension, so it is built in each round. A failure
        // here ends the whole attempt, while a failed download moves on to the next candidate.
        if (!artFilePath(request.rootDir, request.gameId, candidates[i].ext, hero, destination)) return false;
        if (!httpDownloadImageToFile(candidates[i].url, destination)) continue;
        // Runs only after the new cover has been downloaded, so when every try fails, covers with
        // other extensions are still there.
        if (!hero) removeOtherCoverExts(request.rootDir, request.gameId, candidates[i].ext);
        rel = artRelPath(request.gameId, candidates[i].ext, hero);
        return true;
    }
    return false;
}

// Name search; the "data" array of a successful reply, non-empty, or null.
const JsonValue* searchByName(const ServiceHosts& hosts, const std::string& token, const std::string& searchText,
                              std::string& body, JsonValue& root) {
    // `body` and `root` belong to the caller, which keeps the returned pointer valid after this
    // function ends.
    if (!httpGetString(hosts.steamGridDb + "/api/v2/search/autocomplete/" + urlEncode(searchText), body, token))
        return nullptr;
    const JsonValue* data = successfulData(body, root);
    if (!data || data->arrayItems.empty()) return nullptr;
    return data;
}

}  // namespace

bool downloadBestSteamGridFromJson(const std::string& json, const MetadataRequest& request, std::string& coverRel) {
    return downloadBest(json, request, false, coverRel);
}

bool downloadBestSteamGridHeroFromJson(const std::string& json, const MetadataRequest& request, std::string& heroRel) {
    return downloadBest(json, request, true, heroRel);
}

bool fetchSteamGridCover(const MetadataRequest& request, const std::string& searchText, int32_t steamAppId,
                         std::string& coverRel, std::string& matchedName) {
    std::string token = sanitizeToken(request.steamGridDbApiKey);
    if (token.empty()) return false;
    ServiceHosts hosts = currentServiceHosts();
    std::string body;

    // The chain stops at the first failure, and each failure, including a reply whose images could
    // not be downloaded, falls through to the name search.
    if (steamAppId >= 1 &&
        httpGetString(hosts.steamGridDb + "/api/v2/grids/steam/" + std::to_string(steamAppId) + kGridQuery, body,
                      token) &&
        downloadBestSteamGridFromJson(body, request, coverRel)) {
        // An empty name tells the caller that the cover was found by app id, not by name.
        matchedName.clear();
        return true;
    }

    JsonValue root;
    const JsonValue* data = searchByName(hosts, token, searchText, body, root);
    if (!data) return false;
    int32_t gameId = 0;
    std::string name;
    if (!pickBestNamedItem(*data, searchText, false, gameId, name)) return false;

    std::string gridsUrl = hosts.steamGridDb + "/api/v2/grids/game/" + std::to_string(gameId);
    std::string grids;
    // The second query runs when the first gives no stored cover, whether the request failed, the
    // list was empty or the downloads did not work. matchedName is set only on success.
    for (const char* query : {kGridQuery, kPlainQuery}) {
        if (httpGetString(gridsUrl + query, grids, token) && downloadBestSteamGridFromJson(grids, request, coverRel)) {
            matchedName = name;
            return true;
        }
    }
    return false;
}

bool fetchSteamGridHero(const MetadataRequest& request, const std::string& searchText, int32_t steamAppId,
                        std::string& heroRel) {
    std::string token = sanitizeToken(request.steamGridDbApiKey);
    if (token.empty()) return false;
    ServiceHosts hosts = currentServiceHosts();
    std::string body;

    if (steamAppId > 0 &&
        httpGetString(hosts.steamGridDb + "/api/v2/heroes/steam/" + std::to_string(steamAppId) + kPlainQuery, body,
                      token) &&
        downloadBestSteamGridHeroFromJson(body, request, heroRel))
        return true;

    JsonValue root;
    const JsonValue* data = searchByName(hosts, token, searchText, body, root);
    if (!data) return false;
    // front() needs a non-empty array, which searchByName guarantees by returning null for an
    // empty one. Unlike the cover lookup, this takes the first hit without comparing names.
    int32_t gameId = intField(data->arrayItems.front(), "id");
    if (gameId < 1) return false;
    std::string heroes;
    return httpGetString(hosts.steamGridDb + "/api/v2/heroes/game/" + std::to_string(gameId) + kPlainQuery, heroes,
                         token) &&
           downloadBestSteamGridHeroFromJson(heroes, request, heroRel);
}

bool testSteamGridDbApiKey(const std::string& key, std::string& message) {
    std::string token = sanitizeToken(key);
    if (token.empty()) {
        message = "Please paste your SteamGridDB API key first.";
        return false;
    }
    ServiceHosts hosts = currentServiceHosts();
    std::string rejected = "SteamGridDB rejected this API key (check key at " + hosts.steamGridDbDomain +
                           "/profile/preferences/api).";
    std::string body;
    HttpReplyInfo info;
    // The search term is fixed because only the acceptance of the key matters; the hits are not
    // looked at. Failures other than 401 and 403, server errors included, are reported as
    // unreachable.
    if (!httpGetString(hosts.steamGridDb + "/api/v2/search/autocomplete/Grand+Theft+Auto", body, token, &info)) {
        // The service answers a bad key with 401 or 403: that is a rejection, not an outage.
        if (info.status == 401 || info.status == 403)
            message = rejected;
        else
            message = "Could not reach " + hosts.steamGridDbDomain + " (check internet connection).";
        return false;
    }
    JsonValue root;
    // A delivered reply must also be a JSON object with "success" true. Anything else gets the
    // same rejection text as a 401.
    if (parseJsonObject(body, root) && root.getBool("success", false)) {
        message = "Connected to SteamGridDB API v2 successfully!";
        return true;
    }
    message = rejected;
    return false;
}

}  // namespace ql
