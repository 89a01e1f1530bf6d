/*
 * Looks a game up in the Steam store or on Wikipedia and fills the given result with texts and,
 * when one is wanted, a cover file. The Steam path takes the app id from the request or from a
 * scored search, stores id and title first, then lets the store details overwrite them and tries
 * cover images in order of preference. The Wikipedia path takes the first search hit, then its
 * page summary and thumbnail. Replies are parsed as JSON objects, and a failed required step
 * returns false; once a Steam id is known, details and cover are optional.
 */
#include "metadata/store_lookups.h"

#include "library/json.h"
#include "metadata/art_files.h"
#include "metadata/http_client.h"
#include "metadata/json_access.h"
#include "metadata/search_text.h"

namespace ql {
namespace {

// Non-empty strings of a JSON array joined with ", ".
std::string joinStrings(const JsonValue& array) {
    std::string out;
    for (const JsonValue& item : array.arrayItems) {
        if (item.type != JsonType::String || item.stringValue.empty()) continue;
        // Testing the output instead of the position keeps the separators right when leading items
        // are skipped: ["", "A", "B"] gives "A, B".
        if (!out.empty()) out += ", ";
        out += item.stringValue;
    }
    return out;
}

// The first three non-empty "description" strings of the genre objects.
std::string joinGenres(const JsonValue& array) {
    std::string out;
    int count = 0;
    for (const JsonValue& item : array.arrayItems) {
        // The count rises only after a name was appended, so skipped entries do not use up one of
        // the three places.
        if (count == 3) break;
        if (item.type != JsonType::Object) continue;
        std::string name = item.getStr("description", "");
        if (name.empty()) continue;
        if (!out.empty()) out += ", ";
        out += name;
        ++count;
    }
    return out;
}

// Store search: the best-scoring item's id and name (extras such as demos
// and soundtracks penalised). False when none qualified.
bool searchStore(const ServiceHosts& hosts, const std::string& searchText, int32_t& appId, std::string& name) {
    std::string body;
    std::string url = hosts.steamStore + "/api/storesearch/?term=" + urlEncode(searchText) + "&l=english&cc=US";
    if (!winHttpGetBytes(url, body, std::string(), std::wstring(), kJsonByteCap)) return false;
    JsonValue root;
    if (!parseJsonObject(body, root)) return false;
    const JsonValue* items = jsonMember(root, "items", JsonType::Array);
    if (!items || items->arrayItems.empty()) return false;

    return pickBestNamedItem(*items, searchText, true, appId, name);
}

// Store details of a known app id; leaves the result alone when unreadable.
void readStoreDetails(const ServiceHosts& hosts, int32_t appId, MetadataResult& result, std::string& headerImage) {
    std::string body;
    // The reply is keyed by the app id as text, so one string serves both query and lookup: id 620
    // asks for appids=620 and reads member "620".
    std::string key = std::to_string(appId);
    std::string url = hosts.steamStore + "/api/appdetails?appids=" + key + "&l=english";
    if (!winHttpGetBytes(url, body, std::string(), std::wstring(), kJsonByteCap)) return;
    JsonValue root;
    if (!parseJsonObject(body, root)) return;
    const JsonValue* app = jsonMember(root, key, JsonType::Object);
    // Up to here nothing was written, so a refused or unreadable reply keeps the title the caller
    // set beforehand.
    if (!app || !app->getBool("success", false)) return;
    const JsonValue* data = jsonMember(*app, "data", JsonType::Object);
    if (!data) return;

    if (data->has("name")) result.title = data->getStr("name", result.title);
    result.description = stripHtmlEntitiesAndTags(data->getStr("short_description", ""));
    headerImage = data->getStr("header_image", "");
    // The list fields change only when the member is an array; an array without usable entries
    // still replaces the old value with empty text.
    if (const JsonValue* devs = jsonMember(*data, "developers", JsonType::Array)) result.developer = joinStrings(*devs);
    if (const JsonValue* pubs = jsonMember(*data, "publishers", JsonType::Array)) result.publisher = joinStrings(*pubs);
    if (const JsonValue* genres = jsonMember(*data, "genres", JsonType::Array)) result.genre = joinGenres(*genres);
    if (const JsonValue* release = jsonMember(*data, "release_date", JsonType::Object))
        result.releaseDate = release->getStr("date", "");
    if (const JsonValue* meta = jsonMember(*data, "metacritic", JsonType::Object))
        result.metacriticScore = static_cast<int32_t>(meta->getInt("score", 0));
}

}  // namespace

std::string steamImageUrl(const ServiceHosts& hosts, int base, int32_t appId, const std::string& file) {
    // Bases count from 1 but the array from 0: base 5 reads steamImage[4]. Any other base gives an
    // empty URL instead of reading outside the array.
    if (base < 1 || base > 5) return {};
    return hosts.steamImage[base - 1] + std::to_string(appId) + "/" + file;
}

bool downloadFirstSteamImage(const ServiceHosts& hosts, int32_t appId,
                             std::initializer_list<SteamImageCandidate> candidates,
                             const std::filesystem::path& destination) {
    for (const SteamImageCandidate& c : candidates)
        if (httpDownloadImageToFile(steamImageUrl(hosts, c.base, appId, c.file), destination)) return true;
    return false;
}

bool tryFetchFromSteam(const std::string& searchText, const MetadataRequest& request, MetadataResult& result) {
    ServiceHosts hosts = currentServiceHosts();
    int32_t appId = request.steamAppId;
    std::string name = request.title;
    // A positive id in the request skips the search and keeps the request's title. Otherwise the
    // search supplies both, and its failure leaves the result untouched.
    if (appId <= 0 && !searchStore(hosts, searchText, appId, name)) return false;

    result.steamAppId = appId;
    // Set before the details are read, so a failed details request still leaves a title.
    result.title = name;
    result.metadataSource = "Steam Store";

    std::string headerImage;
    readStoreDetails(hosts, appId, result, headerImage);

    std::filesystem::path destination;
    if ((request.force || !request.hasCover) &&
        artFilePath(request.rootDir, request.gameId, ".jpg", false, destination)) {
        // List order is preference: the "_2x" file on all five bases, the plain one on bases 1, 4
        // and 5, then "header.jpg" from base 3. The header URL from the store details is tried
        // only after all nine fail.
        bool got = downloadFirstSteamImage(
            hosts, appId,
            {{1, "library_600x900_2x.jpg"}, {2, "library_600x900_2x.jpg"}, {3, "library_600x900_2x.jpg"},
             {4, "library_600x900_2x.jpg"}, {5, "library_600x900_2x.jpg"}, {1, "library_600x900.jpg"},
             {4, "library_600x900.jpg"}, {5, "library_600x900.jpg"}, {3, "header.jpg"}},
            destination);
        if (!got && !headerImage.empty()) got = httpDownloadImageToFile(headerImage, destination);
        // Set only after a download succeeded, so a failed one never puts a cover path into the
        // result.
        if (got) result.coverRel = artRelPath(request.gameId, ".jpg", false);
    }

    result.success = true;
    return true;
}

bool tryFetchFromWikipedia(const std::string& searchText, const MetadataRequest& request, MetadataResult& result) {
    ServiceHosts hosts = currentServiceHosts();
    std::string body;
    std::string url = hosts.wikipedia + "/w/api.php?action=query&list=search&srsearch=" +
                      urlEncode(searchText + " video game") + "&format=json&srlimit=3";
    if (!winHttpGetBytes(url, body, std::string(), std::wstring(), kJsonByteCap)) return false;
    JsonValue root;
    if (!parseJsonObject(body, root)) return false;
    const JsonValue* query = jsonMember(root, "query", JsonType::Object);
    if (!query || query->objectMembers.empty()) return false;
    const JsonValue* search = jsonMember(*query, "search", JsonType::Array);
    if (!search || search->arrayItems.empty()) return false;
    std::string pageTitle = search->arrayItems.front().getStr("title", "");
    if (pageTitle.empty()) return false;

    std::string summaryBody;
    // The title becomes part of the URL path here, not of the query, hence the path-segment
    // encoding.
    if (!winHttpGetBytes(hosts.wikipedia + "/api/rest_v1/page/summary/" + urlEncodePathSegment(pageTitle),
                         summaryBody, std::string(), std::wstring(), kJsonByteCap))
        return false;
    JsonValue summary;
    if (!parseJsonObject(summaryBody, summary)) return false;

    // First write to the result: every earlier return false leaves it as the caller passed it.
    result.title = summary.getStr("title", pageTitle);
    result.description = trimStr(summary.getStr("extract", ""));
    result.metadataSource = "Wikipedia";

    if (request.force || !request.hasCover) {
        const JsonValue* thumbnail = jsonMember(summary, "thumbnail", JsonType::Object);
        std::string source = thumbnail ? thumbnail->getStr("source", "") : std::string();
        if (!source.empty()) {
            // The type is read from the whole lower-cased URL, so ".../Box.PNG" is stored as
            // ".png" and anything without ".png" as ".jpg". File path and coverRel must use the
            // same extension.
            std::string ext = toLowerMeta(source).find(".png") != std::string::npos ? ".png" : ".jpg";
            std::filesystem::path destination;
            if (artFilePath(request.rootDir, request.gameId, ext, false, destination) &&
                httpDownloadImageToFile(source, destination))
                result.coverRel = artRelPath(request.gameId, ext, false);
        }
    }

    // A page with neither text nor cover counts as a miss, although title and source are already
    // set by then.
    result.success = !result.description.empty() || !result.coverRel.empty();
    return result.success;
}

}  // namespace ql
