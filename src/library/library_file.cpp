// The library file: reading "lumaro.json" (with its fallbacks) into the
// records and writing the records back through a temporary file.
//
// Sections: reading members / writing members / files / load and save.

#include "library/library_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "library/file_view.h"
#include "library/fs_path.h"
#include "library/json.h"
#include "library/layout.h"
#include "library/slim_sync.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ql {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibraryName = "lumaro.json";
constexpr const char* kTempName = "lumaro.json.tmp";
constexpr const char* kOldLibraryName = "quillon.json";
constexpr const char* kUnreadablePrefix = "lumaro.json.unreadable-";
constexpr const char* kFailedSaveRecordName = "lumaro.json.save-failed.txt";

using WriteHook = std::function<void(LibraryWriteStep, const fs::path&)>;
SlimMutex g_writeHookMutex;
std::shared_ptr<const WriteHook> g_writeHook;

void reachedWriteStep(LibraryWriteStep step, const fs::path& path) {
    std::shared_ptr<const WriteHook> hook;
    {
        std::lock_guard<SlimMutex> lock(g_writeHookMutex);
        hook = g_writeHook;
    }
    if (hook) (*hook)(step, path);
}

// --- Reading members ---

// Every key a game entry is read from, sorted by bytes as our own files write
// them. Entries are read member by member into one slot per key, so no Object
// is built for each of thousands of entries.
constexpr std::string_view kGameKeys[] = {
    "accentHue", "addedEpoch", "appImageExtractAndRun", "appImageHostPath", "candidateExes", "collections",
    "controllerAutoFix", "controllerProfile", "coverRel", "customUpscalerPack", "description", "developer",
    "emulatorId", "enableEsync", "enableFsync", "envVars", "exeRel", "favorite", "folderRel", "fsrSharpness",
    "genre", "heroRel", "hidden", "hostInstallDir", "id", "isAppImage", "isSteamGame", "lastPlayedEpoch",
    "lastSaveImport", "lastSaveSync", "launchArgs", "launchCount", "launchUri", "metacriticScore",
    "metadataFetched", "metadataSource", "metadataUpdatedEpoch", "notes", "padBindings", "padInvertY",
    "padLeftStickMode", "padMouseSensitivity", "padRightStickMode", "platformTag", "playtimeSeconds",
    "protonDbTier", "protonId", "publisher", "releaseDate", "romPath", "savePathOverride", "sourceStore",
    "steamAppId", "title", "upscalerEnabled", "upscalerMode", "upscalerQuality", "useGameMode", "useMangoHud",
};
constexpr size_t kGameKeyCount = std::size(kGameKeys);

// The slot of a key, found while compiling: a key missing from the table does not build.
consteval size_t gameKey(std::string_view key) {
    for (size_t i = 0; i < kGameKeyCount; ++i)
        if (kGameKeys[i] == key) return i;
    throw "key missing from kGameKeys";
}

// The members of one game entry as read; a slot of type Null counts as absent
// (every reader treats a null member as a missing one).
struct GameMembers {
    JsonValue slots[kGameKeyCount];
    size_t next = 0;  // where the next key most likely sits (keys come sorted)

    void reset() {
        for (JsonValue& v : slots) v.type = JsonType::Null;
        next = 0;
    }
    // The slot for a key as read from the file, or nullptr for a key no reader uses.
    JsonValue* slotFor(std::string_view key) {
        if (next < kGameKeyCount && kGameKeys[next] == key) return &slots[next++];
        const auto it = std::lower_bound(std::begin(kGameKeys), std::end(kGameKeys), key);
        if (it == std::end(kGameKeys) || *it != key) return nullptr;
        next = static_cast<size_t>(it - std::begin(kGameKeys)) + 1;
        return &slots[next - 1];
    }
};

JsonValue* findMember(JsonValue& obj, std::string_view key) {
    auto it = obj.objectMembers.find(key);
    return it == obj.objectMembers.end() ? nullptr : &it->second;
}

JsonValue* findMember(GameMembers& g, size_t key) {
    JsonValue& v = g.slots[key];
    return v.type == JsonType::Null ? nullptr : &v;
}

// The readers below take either an Object and a key text (the settings) or
// the members of a game entry and a key slot.

// The parsed document is thrown away after reading, so its strings are moved
// out rather than copied.

// A Number member that is finite; anything else means "use the default".
template <class Obj, class Key>
const JsonValue* finiteNumber(Obj& obj, Key key) {
    const JsonValue* m = findMember(obj, key);
    if (!m || m->type != JsonType::Number || !std::isfinite(m->numberValue)) return nullptr;
    return m;
}

// Truncated to int64 as getInt does, then the low 32 bits kept.
template <class Obj, class Key>
int32_t readInt32(Obj& obj, Key key, int32_t def) {
    const JsonValue* m = finiteNumber(obj, key);
    if (!m) return def;
    const int64_t wide = jsonNumberToInt64(m->numberValue);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// As readInt32, with values outside 0..maxValue (tested unsigned, so negative
// numbers are out of range too) giving `def`.
template <class Obj, class Key>
int32_t readInt32InRange(Obj& obj, Key key, int32_t def, uint32_t maxValue) {
    const int32_t v = readInt32(obj, key, def);
    return static_cast<uint32_t>(v) > maxValue ? def : v;
}

template <class Obj, class Key>
int64_t readInt64(Obj& obj, Key key, int64_t def) {
    const JsonValue* m = finiteNumber(obj, key);
    return m ? jsonNumberToInt64(m->numberValue) : def;
}

// Clamped in double first, so the conversion to float is always in range.
template <class Obj, class Key>
float readClampedFloat(Obj& obj, Key key, float def, double lo, double hi) {
    const JsonValue* m = finiteNumber(obj, key);
    if (!m) return def;
    double v = m->numberValue;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<float>(v);
}

template <class Obj, class Key>
bool readBool(Obj& obj, Key key, bool def) {
    const JsonValue* m = findMember(obj, key);
    return (m && m->type == JsonType::Bool) ? m->boolValue : def;
}

template <class Obj, class Key>
std::string readStr(Obj& obj, Key key, const std::string& def = std::string()) {
    JsonValue* m = findMember(obj, key);
    return (m && m->type == JsonType::String) ? std::move(m->stringValue) : def;
}

template <class Obj, class Key>
std::string readPath(Obj& obj, Key key) {
    return toForwardSlashes(readStr(obj, key));
}

// Appends the non-empty String items of an Array member.
template <class Obj, class Key>
void appendStrings(Obj& obj, Key key, std::vector<std::string>& out, bool slashes) {
    JsonValue* m = findMember(obj, key);
    if (!m || m->type != JsonType::Array) return;
    out.reserve(out.size() + m->arrayItems.size());
    for (JsonValue& item : m->arrayItems) {
        if (item.type != JsonType::String || item.stringValue.empty()) continue;
        out.push_back(slashes ? toForwardSlashes(std::move(item.stringValue)) : std::move(item.stringValue));
    }
}

void readConfig(JsonValue& c, LauncherConfig& config) {
    config.defaultProtonId = readStr(c, "defaultProtonId", config.defaultProtonId);
    config.customProtonDirs.clear();
    appendStrings(c, "customProtonDirs", config.customProtonDirs, false);
    config.gamesFolderRel = readStr(c, "gamesFolderRel");
    if (config.gamesFolderRel.empty()) config.gamesFolderRel = "Games";
    config.customGamesDirs.clear();
    appendStrings(c, "customGamesDirs", config.customGamesDirs, false);
    config.sortMode = readInt32(c, "sortMode", 0);
    config.layoutMode = readInt32(c, "layoutMode", 0);
    config.themePreset = readInt32InRange(c, "themePreset", 0, 3);
    config.autoScanOnStartup = readBool(c, "autoScanOnStartup", true);
    config.autoWatchGamesDir = readBool(c, "autoWatchGamesDir", true);
    config.scanHostSteamGames = readBool(c, "scanHostSteamGames", true);
    config.scanFlatpaks = readBool(c, "scanFlatpaks", true);
    config.scanOtherStorefronts = readBool(c, "scanOtherStorefronts", true);
    config.scanRoms = readBool(c, "scanRoms", true);
    config.showAppImages = readBool(c, "showAppImages", true);
    config.showHeroBanners = readBool(c, "showHeroBanners", true);
    config.showSidebar = readBool(c, "showSidebar", true);
    config.showInspector = readBool(c, "showInspector", true);
    config.showHeroSpotlight = readBool(c, "showHeroSpotlight", true);
    config.fetchProtonDb = readBool(c, "fetchProtonDb", true);
    config.checkUpdatesOnStartup = readBool(c, "checkUpdatesOnStartup", true);
    config.minimizeOnLaunch = readBool(c, "minimizeOnLaunch", false);
    config.autoBackupBeforeSaveImport = readBool(c, "autoBackupBeforeSaveImport", true);
    config.autoFetchMetadata = readBool(c, "autoFetchMetadata", true);
    config.preferSteamGridDB = readBool(c, "preferSteamGridDB", true);
    config.steamGridDbApiKey = readStr(c, "steamGridDbApiKey");
    config.saveSyncDir = readStr(c, "saveSyncDir");
    config.autoSyncSavesOnExit = readBool(c, "autoSyncSavesOnExit", false);
    config.enableControllerNav = readBool(c, "enableControllerNav", true);
    config.controllerRumbleFeedback = readBool(c, "controllerRumbleFeedback", true);
    config.cardScale = readClampedFloat(c, "cardScale", 1.0f, 0.65, 1.5);
    config.collections.clear();
    appendStrings(c, "collections", config.collections, false);
    config.emulators.clear();
    if (JsonValue* list = findMember(c, "emulators"); list && list->type == JsonType::Array) {
        for (JsonValue& item : list->arrayItems) {
            if (item.type != JsonType::Object) continue;
            EmulatorProfile p;
            p.id = readStr(item, "id");
            p.name = readStr(item, "name");
            p.systemName = readStr(item, "systemName");
            p.emulatorPath = readStr(item, "emulatorPath");
            p.argsTemplate = readStr(item, "argsTemplate");
            p.romsDir = readStr(item, "romsDir");
            p.extensions = readStr(item, "extensions");
            if (!p.id.empty()) config.emulators.push_back(std::move(p));
        }
    }
}

// Keys are read in this order on purpose: later rules use members read before.
void readGame(GameMembers& g, GameEntry& e) {
    e.id = readStr(g, gameKey("id"));
    e.title = readStr(g, gameKey("title"));
    e.folderRel = readPath(g, gameKey("folderRel"));
    e.exeRel = readPath(g, gameKey("exeRel"));
    e.coverRel = readPath(g, gameKey("coverRel"));
    e.heroRel = readPath(g, gameKey("heroRel"));
    e.launchArgs = readStr(g, gameKey("launchArgs"));
    e.envVars = readStr(g, gameKey("envVars"));
    e.notes = readStr(g, gameKey("notes"));
    e.genre = readStr(g, gameKey("genre"));
    e.developer = readStr(g, gameKey("developer"));
    e.publisher = readStr(g, gameKey("publisher"));
    e.releaseDate = readStr(g, gameKey("releaseDate"));
    e.description = readStr(g, gameKey("description"));
    e.metadataSource = readStr(g, gameKey("metadataSource"));
    e.protonDbTier = readStr(g, gameKey("protonDbTier"));
    e.steamAppId = readInt32(g, gameKey("steamAppId"), 0);
    e.metacriticScore = readInt32(g, gameKey("metacriticScore"), 0);
    e.metadataFetched = readBool(g, gameKey("metadataFetched"), false);
    e.metadataUpdatedEpoch = readInt64(g, gameKey("metadataUpdatedEpoch"), 0);
    e.savePathOverride = readStr(g, gameKey("savePathOverride"));
    e.lastSaveImport = readStr(g, gameKey("lastSaveImport"));
    e.lastSaveSync = readStr(g, gameKey("lastSaveSync"));
    e.protonId = readStr(g, gameKey("protonId"));
    e.useGameMode = readBool(g, gameKey("useGameMode"), false);
    e.useMangoHud = readBool(g, gameKey("useMangoHud"), false);
    e.enableEsync = readBool(g, gameKey("enableEsync"), true);
    e.enableFsync = readBool(g, gameKey("enableFsync"), true);
    e.upscalerEnabled = readBool(g, gameKey("upscalerEnabled"), false);
    e.upscalerMode = readStr(g, gameKey("upscalerMode"), "auto");
    if (e.upscalerMode.empty()) e.upscalerMode = "auto";
    e.upscalerQuality = readInt32InRange(g, gameKey("upscalerQuality"), 1, 3);
    e.fsrSharpness = readInt32InRange(g, gameKey("fsrSharpness"), 2, 5);
    e.customUpscalerPack = readPath(g, gameKey("customUpscalerPack"));
    e.controllerProfile = readStr(g, gameKey("controllerProfile"), "native");
    if (e.controllerProfile.empty()) e.controllerProfile = "native";
    e.controllerAutoFix = readBool(g, gameKey("controllerAutoFix"), true);
    e.padLeftStickMode = readInt32InRange(g, gameKey("padLeftStickMode"), 1, 4);
    e.padRightStickMode = readInt32InRange(g, gameKey("padRightStickMode"), 3, 4);
    e.padMouseSensitivity = readClampedFloat(g, gameKey("padMouseSensitivity"), 1.0f, 0.25, 4.0);
    e.padInvertY = readBool(g, gameKey("padInvertY"), false);
    if (JsonValue* b = findMember(g, gameKey("padBindings")); b && b->type == JsonType::Array) {
        const size_t count = b->arrayItems.size() < e.padBindings.size() ? b->arrayItems.size() : e.padBindings.size();
        for (size_t i = 0; i < count; ++i) {
            JsonValue& item = b->arrayItems[i];
            if (item.type == JsonType::String && !item.stringValue.empty()) e.padBindings[i] = std::move(item.stringValue);
        }
    }
    e.isSteamGame = readBool(g, gameKey("isSteamGame"), false);
    e.isAppImage = readBool(g, gameKey("isAppImage"), false);
    e.appImageExtractAndRun = readBool(g, gameKey("appImageExtractAndRun"), false);
    e.sourceStore = readStr(g, gameKey("sourceStore"));
    if (e.sourceStore.empty()) {
        if (e.isSteamGame) e.sourceStore = "steam";
        else if (e.isAppImage) e.sourceStore = "appimage";
    }
    e.launchUri = readStr(g, gameKey("launchUri"));
    e.emulatorId = readStr(g, gameKey("emulatorId"));
    e.romPath = readStr(g, gameKey("romPath"));
    e.platformTag = readStr(g, gameKey("platformTag"));
    e.hostInstallDir = readStr(g, e.isAppImage ? gameKey("appImageHostPath") : gameKey("hostInstallDir"));
    appendStrings(g, gameKey("collections"), e.collections, false);
    e.favorite = readBool(g, gameKey("favorite"), false);
    e.hidden = readBool(g, gameKey("hidden"), false);
    e.playtimeSeconds = readInt64(g, gameKey("playtimeSeconds"), 0);
    e.lastPlayedEpoch = readInt64(g, gameKey("lastPlayedEpoch"), 0);
    e.addedEpoch = readInt64(g, gameKey("addedEpoch"), 0);
    e.launchCount = readInt32(g, gameKey("launchCount"), 0);
    e.accentHue = readInt32(g, gameKey("accentHue"), computeAccentHue(e.id));
    appendStrings(g, gameKey("candidateExes"), e.candidateExes, true);
}

// --- Writing members ---

class ObjectBuilder {
public:
    explicit ObjectBuilder(JsonValue& obj) : obj_(obj) { obj_.type = JsonType::Object; }

    void str(const char* key, const std::string& v) {
        JsonValue& m = put(key);
        m.type = JsonType::String;
        m.stringValue = v;
    }
    void num(const char* key, double v) {
        JsonValue& m = put(key);
        m.type = JsonType::Number;
        m.numberValue = v;
    }
    void flag(const char* key, bool v) {
        JsonValue& m = put(key);
        m.type = JsonType::Bool;
        m.boolValue = v;
    }
    void strings(const char* key, const std::vector<std::string>& items) {
        JsonValue& a = put(key);
        a.type = JsonType::Array;
        a.arrayItems.reserve(items.size());
        for (const std::string& s : items) {
            JsonValue& item = a.arrayItems.emplace_back();
            item.type = JsonType::String;
            item.stringValue = s;
        }
    }
    JsonValue& put(const char* key) { return obj_.objectMembers[key]; }

private:
    JsonValue& obj_;
};

void writeConfig(const LauncherConfig& config, JsonValue& out) {
    ObjectBuilder c(out);
    c.str("defaultProtonId", config.defaultProtonId);
    c.strings("customProtonDirs", config.customProtonDirs);
    c.str("gamesFolderRel", toForwardSlashes(config.gamesFolderRel));
    c.strings("customGamesDirs", config.customGamesDirs);
    c.num("sortMode", config.sortMode);
    c.num("layoutMode", config.layoutMode);
    c.num("themePreset", config.themePreset);
    c.flag("autoScanOnStartup", config.autoScanOnStartup);
    c.flag("autoWatchGamesDir", config.autoWatchGamesDir);
    c.flag("scanHostSteamGames", config.scanHostSteamGames);
    c.flag("scanFlatpaks", config.scanFlatpaks);
    c.flag("scanOtherStorefronts", config.scanOtherStorefronts);
    c.flag("scanRoms", config.scanRoms);
    c.flag("showAppImages", config.showAppImages);
    c.flag("showHeroBanners", config.showHeroBanners);
    c.flag("showSidebar", config.showSidebar);
    c.flag("showInspector", config.showInspector);
    c.flag("showHeroSpotlight", config.showHeroSpotlight);
    c.flag("fetchProtonDb", config.fetchProtonDb);
    c.flag("checkUpdatesOnStartup", config.checkUpdatesOnStartup);
    c.flag("minimizeOnLaunch", config.minimizeOnLaunch);
    c.flag("autoBackupBeforeSaveImport", config.autoBackupBeforeSaveImport);
    c.flag("autoFetchMetadata", config.autoFetchMetadata);
    c.flag("preferSteamGridDB", config.preferSteamGridDB);
    c.str("steamGridDbApiKey", config.steamGridDbApiKey);
    c.str("saveSyncDir", config.saveSyncDir);
    c.flag("autoSyncSavesOnExit", config.autoSyncSavesOnExit);
    c.flag("enableControllerNav", config.enableControllerNav);
    c.flag("controllerRumbleFeedback", config.controllerRumbleFeedback);
    c.num("cardScale", config.cardScale);
    c.strings("collections", config.collections);
    JsonValue& list = c.put("emulators");
    list.type = JsonType::Array;
    list.arrayItems.reserve(config.emulators.size());
    for (const EmulatorProfile& p : config.emulators) {
        ObjectBuilder e(list.arrayItems.emplace_back());
        e.str("id", p.id);
        e.str("name", p.name);
        e.str("systemName", p.systemName);
        e.str("emulatorPath", p.emulatorPath);
        e.str("argsTemplate", p.argsTemplate);
        e.str("romsDir", p.romsDir);
        e.str("extensions", p.extensions);
    }
}

// Game entries are many (thousands, each with some sixty members), so they are
// streamed straight into the text instead of being built as values first: a
// table of the stored members, sorted once by key bytes, gives the same text
// jsonDumpImpl would write for the same Object.
struct FieldOut {
    enum Kind { Skip, Text, Path, Number, Flag, List, PathList } kind = Skip;
    const std::string* text = nullptr;   // Text, Path
    const std::string* items = nullptr;  // List, PathList
    size_t count = 0;
    double number = 0;
    bool flag = false;
};

FieldOut text(const std::string& s) { return {FieldOut::Text, &s}; }
FieldOut path(const std::string& s) { return {FieldOut::Path, &s}; }
FieldOut number(double v) { return {FieldOut::Number, nullptr, nullptr, 0, v}; }
FieldOut flag(bool v) { return {FieldOut::Flag, nullptr, nullptr, 0, 0, v}; }
FieldOut list(const std::vector<std::string>& v, bool slashes) {
    return {slashes ? FieldOut::PathList : FieldOut::List, nullptr, v.data(), v.size()};
}

struct GameField {
    const char* key;
    FieldOut (*get)(const GameEntry&);
    std::string quotedKey;  // "key": with its quotes, colon and space
};

const std::vector<GameField>& sortedGameFields() {
    static const std::vector<GameField> fields = [] {
        std::vector<GameField> f = {
            {"id", [](const GameEntry& e) { return text(e.id); }, {}},
            {"title", [](const GameEntry& e) { return text(e.title); }, {}},
            {"folderRel", [](const GameEntry& e) { return path(e.folderRel); }, {}},
            {"exeRel", [](const GameEntry& e) { return path(e.exeRel); }, {}},
            {"candidateExes", [](const GameEntry& e) { return list(e.candidateExes, true); }, {}},
            {"coverRel", [](const GameEntry& e) { return path(e.coverRel); }, {}},
            {"heroRel", [](const GameEntry& e) { return path(e.heroRel); }, {}},
            {"launchArgs", [](const GameEntry& e) { return text(e.launchArgs); }, {}},
            {"envVars", [](const GameEntry& e) { return text(e.envVars); }, {}},
            {"notes", [](const GameEntry& e) { return text(e.notes); }, {}},
            {"genre", [](const GameEntry& e) { return text(e.genre); }, {}},
            {"developer", [](const GameEntry& e) { return text(e.developer); }, {}},
            {"publisher", [](const GameEntry& e) { return text(e.publisher); }, {}},
            {"releaseDate", [](const GameEntry& e) { return text(e.releaseDate); }, {}},
            {"description", [](const GameEntry& e) { return text(e.description); }, {}},
            {"metadataSource", [](const GameEntry& e) { return text(e.metadataSource); }, {}},
            {"protonDbTier", [](const GameEntry& e) { return text(e.protonDbTier); }, {}},
            {"steamAppId", [](const GameEntry& e) { return number(e.steamAppId); }, {}},
            {"metacriticScore", [](const GameEntry& e) { return number(e.metacriticScore); }, {}},
            {"metadataFetched", [](const GameEntry& e) { return flag(e.metadataFetched); }, {}},
            {"metadataUpdatedEpoch", [](const GameEntry& e) { return number(static_cast<double>(e.metadataUpdatedEpoch)); }, {}},
            {"savePathOverride", [](const GameEntry& e) { return text(e.savePathOverride); }, {}},
            {"lastSaveImport", [](const GameEntry& e) { return text(e.lastSaveImport); }, {}},
            {"lastSaveSync", [](const GameEntry& e) { return text(e.lastSaveSync); }, {}},
            {"protonId", [](const GameEntry& e) { return text(e.protonId); }, {}},
            {"useGameMode", [](const GameEntry& e) { return flag(e.useGameMode); }, {}},
            {"useMangoHud", [](const GameEntry& e) { return flag(e.useMangoHud); }, {}},
            {"enableEsync", [](const GameEntry& e) { return flag(e.enableEsync); }, {}},
            {"enableFsync", [](const GameEntry& e) { return flag(e.enableFsync); }, {}},
            {"upscalerEnabled", [](const GameEntry& e) { return flag(e.upscalerEnabled); }, {}},
            {"upscalerMode", [](const GameEntry& e) { return text(e.upscalerMode); }, {}},
            {"upscalerQuality", [](const GameEntry& e) { return number(e.upscalerQuality); }, {}},
            {"fsrSharpness", [](const GameEntry& e) { return number(e.fsrSharpness); }, {}},
            {"customUpscalerPack", [](const GameEntry& e) { return path(e.customUpscalerPack); }, {}},
            {"controllerProfile", [](const GameEntry& e) { return text(e.controllerProfile); }, {}},
            {"controllerAutoFix", [](const GameEntry& e) { return flag(e.controllerAutoFix); }, {}},
            {"padLeftStickMode", [](const GameEntry& e) { return number(e.padLeftStickMode); }, {}},
            {"padRightStickMode", [](const GameEntry& e) { return number(e.padRightStickMode); }, {}},
            {"padMouseSensitivity", [](const GameEntry& e) { return number(e.padMouseSensitivity); }, {}},
            {"padInvertY", [](const GameEntry& e) { return flag(e.padInvertY); }, {}},
            {"padBindings", [](const GameEntry& e) {
                 return FieldOut{FieldOut::List, nullptr, e.padBindings.data(), e.padBindings.size()};
             }, {}},
            {"isSteamGame", [](const GameEntry& e) { return flag(e.isSteamGame); }, {}},
            {"isAppImage", [](const GameEntry& e) { return flag(e.isAppImage); }, {}},
            {"appImageExtractAndRun", [](const GameEntry& e) { return flag(e.appImageExtractAndRun); }, {}},
            {"sourceStore", [](const GameEntry& e) { return text(e.sourceStore); }, {}},
            {"launchUri", [](const GameEntry& e) { return text(e.launchUri); }, {}},
            {"emulatorId", [](const GameEntry& e) { return text(e.emulatorId); }, {}},
            {"romPath", [](const GameEntry& e) { return text(e.romPath); }, {}},
            {"platformTag", [](const GameEntry& e) { return text(e.platformTag); }, {}},
            // hostInstallDir: under one of two keys by the entry's kind, or not at all.
            {"appImageHostPath", [](const GameEntry& e) {
                 return !e.hostInstallDir.empty() && e.isAppImage ? text(e.hostInstallDir) : FieldOut{};
             }, {}},
            {"hostInstallDir", [](const GameEntry& e) {
                 return !e.hostInstallDir.empty() && !e.isAppImage && !e.isSteamGame ? text(e.hostInstallDir) : FieldOut{};
             }, {}},
            {"collections", [](const GameEntry& e) { return list(e.collections, false); }, {}},
            {"favorite", [](const GameEntry& e) { return flag(e.favorite); }, {}},
            {"hidden", [](const GameEntry& e) { return flag(e.hidden); }, {}},
            {"playtimeSeconds", [](const GameEntry& e) { return number(static_cast<double>(e.playtimeSeconds)); }, {}},
            {"lastPlayedEpoch", [](const GameEntry& e) { return number(static_cast<double>(e.lastPlayedEpoch)); }, {}},
            {"addedEpoch", [](const GameEntry& e) { return number(static_cast<double>(e.addedEpoch)); }, {}},
            {"launchCount", [](const GameEntry& e) { return number(e.launchCount); }, {}},
            {"accentHue", [](const GameEntry& e) { return number(e.accentHue); }, {}},
        };
        // Same order as the ordered map of an Object: by unsigned bytes.
        std::sort(f.begin(), f.end(), [](const GameField& a, const GameField& b) { return std::strcmp(a.key, b.key) < 0; });
        for (GameField& field : f) {
            jsonAppendString(field.quotedKey, field.key);
            field.quotedKey += ": ";
        }
        return f;
    }();
    return fields;
}

void appendIndent(std::string& out, int depth) { out.append(2 * static_cast<size_t>(depth), ' '); }

void appendPathString(std::string& out, const std::string& s) {
    if (s.find('\\') == std::string::npos) jsonAppendString(out, s);
    else jsonAppendString(out, toForwardSlashes(s));
}

// An entry's stored members packed in one buffer, in key order: per member
// its kind, then a text as its size and bytes, a number as its 8 bytes, a
// switch as one byte, a list as its count and each item as a text. The text
// and the fingerprint are made from it, so a packed copy taken on one thread
// gives on another exactly what the entry would.
void packU32(std::string& out, size_t v) {
    const uint32_t w = static_cast<uint32_t>(v);
    out.append(reinterpret_cast<const char*>(&w), 4);
}

void packText(std::string& out, const std::string& s) {
    packU32(out, s.size());
    out += s;
}

void packGame(std::string& out, const GameEntry& e) {
    for (const GameField& field : sortedGameFields()) {
        const FieldOut v = field.get(e);
        out.push_back(static_cast<char>(v.kind));
        switch (v.kind) {
            case FieldOut::Skip: break;
            case FieldOut::Text:
            case FieldOut::Path: packText(out, *v.text); break;
            case FieldOut::Number: out.append(reinterpret_cast<const char*>(&v.number), 8); break;
            case FieldOut::Flag: out.push_back(v.flag ? 1 : 0); break;
            case FieldOut::List:
            case FieldOut::PathList:
                packU32(out, v.count);
                for (size_t i = 0; i < v.count; ++i) packText(out, v.items[i]);
                break;
        }
    }
}

// Reads a packed entry back member by member (its own writer made it: no checks).
struct PackedReader {
    const char* p;

    FieldOut::Kind kind() { return static_cast<FieldOut::Kind>(*p++); }
    uint32_t u32() {
        uint32_t w;
        std::memcpy(&w, p, 4);
        p += 4;
        return w;
    }
    // The next text, in `into` (reused, so a member costs no allocation).
    const std::string& text(std::string& into) {
        const uint32_t n = u32();
        into.assign(p, n);
        p += n;
        return into;
    }
    double number() {
        double d;
        std::memcpy(&d, p, 8);
        p += 8;
        return d;
    }
    bool flag() { return *p++ != 0; }
};

// One packed game entry as an Object at nesting level `depth`, laid out as jsonDumpImpl does.
void appendPackedGame(std::string& out, std::string_view packed, int depth) {
    PackedReader in{packed.data()};
    std::string item;
    out.push_back('{');
    bool first = true;
    for (const GameField& field : sortedGameFields()) {
        const FieldOut::Kind kind = in.kind();
        if (kind == FieldOut::Skip) continue;
        out += first ? "\n" : ",\n";
        first = false;
        appendIndent(out, depth + 1);
        out += field.quotedKey;
        switch (kind) {
            case FieldOut::Skip: break;
            case FieldOut::Text: jsonAppendString(out, in.text(item)); break;
            case FieldOut::Path: appendPathString(out, in.text(item)); break;
            case FieldOut::Number: jsonAppendNumber(out, in.number()); break;
            case FieldOut::Flag: out += in.flag() ? "true" : "false"; break;
            case FieldOut::List:
            case FieldOut::PathList: {
                const uint32_t count = in.u32();
                if (count == 0) {
                    out += "[]";
                    break;
                }
                out += "[\n";
                for (uint32_t i = 0; i < count; ++i) {
                    appendIndent(out, depth + 2);
                    if (kind == FieldOut::PathList) appendPathString(out, in.text(item));
                    else jsonAppendString(out, in.text(item));
                    if (i + 1 < count) out.push_back(',');
                    out.push_back('\n');
                }
                appendIndent(out, depth + 1);
                out.push_back(']');
                break;
            }
        }
    }
    if (!first) {
        out.push_back('\n');
        appendIndent(out, depth);
    }
    out.push_back('}');
}

// One game entry's text, by way of its packed members in `packed` (reused).
void appendGame(std::string& out, const GameEntry& e, int depth, std::string& packed) {
    packed.clear();
    packGame(packed, e);
    appendPackedGame(out, packed, depth);
}

// --- Files ---

#ifndef _WIN32
std::FILE* openFile(const fs::path& path, bool forWriting) { return std::fopen(path.c_str(), forWriting ? "wb" : "rb"); }
#endif

bool readWholeFile(const fs::path& path, std::string& out) {
    out.clear();
#ifdef _WIN32
    // One read of the whole file: the C runtime's reads go through small buffers.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) != 0;
    if (ok && size.QuadPart > 0) out.resize(static_cast<size_t>(size.QuadPart));
    size_t have = 0;
    while (ok) {
        // Read into the string while it has room, then grow it for a file that grew.
        if (have == out.size()) out.resize(have + 65536);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, 1u << 30));
        DWORD got = 0;
        ok = ReadFile(h, out.data() + have, want, &got, nullptr) != 0;
        if (!ok || got == 0) break;
        have += got;
    }
    out.resize(have);
    CloseHandle(h);
    return ok;
#else
    std::FILE* f = openFile(path, false);
    if (!f) return false;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
#endif
}

// Creates path as a new file holding text. Never opens what is already at
// the name: under Wine a Linux link there would be written through.
bool writeNewFile(const fs::path& path, const std::string& text) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    reachedWriteStep(LibraryWriteStep::Begun, path);
    DWORD put = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
    if (ok) reachedWriteStep(LibraryWriteStep::Written, path);
    // On the disk before anything is moved over the library: a power loss
    // after the move must not leave a name pointing at data never written.
    ok = ok && FlushFileBuffers(h);
    if (ok) reachedWriteStep(LibraryWriteStep::Flushed, path);
    ok = CloseHandle(h) && ok;
    if (!ok) DeleteFileW(path.c_str());  // our own new file, never a link
    return ok;
#else
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    reachedWriteStep(LibraryWriteStep::Begun, path);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (ok) reachedWriteStep(LibraryWriteStep::Written, path);
    ok = std::fflush(f) == 0 && ok;
    if (ok) reachedWriteStep(LibraryWriteStep::Flushed, path);
    ok = std::fclose(f) == 0 && ok;
    return ok;
#endif
}

bool nameIsTaken() {
#ifdef _WIN32
    const DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
#else
    return errno == EEXIST;
#endif
}

// Reads a library document: the settings as one small Object, the entries
// one at a time straight into records. Accepts and refuses exactly the texts
// the JSON reader does, and the last of repeated keys wins, as there. A
// leading UTF-8 byte-order mark, as some Windows editors save it, is not part
// of the document. Nothing is changed unless the whole document reads.
bool readLibraryDocument(std::string_view text, LauncherConfig& config, std::vector<GameEntry>& games) {
    const bool byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    JsonParser parser{text, byteOrderMark ? 3u : 0u};
    if (!parser.skipSpace() || text[parser.pos] != '{') return false;

    JsonValue configValue;
    JsonValue ignored;
    std::vector<GameEntry> read;
    // Our own files write every member of every entry, well over 1,400 bytes
    // each: room reserved for that many is enough, and the part never used
    // is never touched (so it costs address space, not memory).
    read.reserve(text.size() / 1400);
    auto members = std::make_unique<GameMembers>();
    auto readEntry = [&](JsonParser& p) {
        if (!p.skipSpace()) return false;
        if (text[p.pos] != '{') return p.parseVal(ignored);  // not an entry: skipped
        members->reset();
        const bool ok = p.parseObject([&](std::string_view key, JsonParser& q) {
            JsonValue* slot = members->slotFor(key);
            return q.parseVal(slot ? *slot : ignored);
        });
        if (!ok) return false;
        // Built where it stays: an entry is some 2 KB, and 10,000 of them are read.
        GameEntry& e = read.emplace_back();
        readGame(*members, e);
        if (e.id.empty()) read.pop_back();
        return true;
    };
    const bool ok = parser.parseObject([&](std::string_view key, JsonParser& p) {
        if (key == "config") {
            configValue = JsonValue();
            return p.parseVal(configValue);
        }
        if (key == "games") {
            read.clear();
            if (!p.skipSpace()) return false;
            if (text[p.pos] != '[') return p.parseVal(ignored);
            return p.parseArray(readEntry);
        }
        return p.parseVal(ignored);
    });
    if (!ok) return false;

    if (configValue.type == JsonType::Object) readConfig(configValue, config);
    ensureDefaultEmulators(config);
    games = std::move(read);
    return true;
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// Moves `from` over `to` in one step. Never deletes `to` first: when the move
// fails, the previous library stays in place.
bool moveReplacing(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    // Scanners and backup tools hold files open for a moment: one more try.
    Sleep(20);
    return MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
#endif
}

std::string localTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    return buf;
}

// Keeps the bytes of a library file that was read and does not parse, before
// any save can replace it. Returns the name of the kept copy (empty when none
// could be made).
std::string keepUnparsableCopy(const std::string& root, const std::string& bytes) {
    const std::string stamp = localTimeStamp();
    std::string name = kUnreadablePrefix + stamp;
    for (int n = 1; pathExists(joinUtf8Path(root, name)) && n < 100; ++n) name = kUnreadablePrefix + stamp + "-" + std::to_string(n);
    const fs::path target = joinUtf8Path(root, name);
    if (pathExists(target)) return {};
    return writeNewFile(target, bytes) ? name : std::string();
}

}  // namespace

// --- Load and save ---

bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games) {
    std::string message;
    return loadLibrary(root, config, games, message);
}

bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games,
                 std::string& message) {
    LibraryRead read = readLibrary(root, config, games);
    message = std::move(read.message);
    return read.status == LibraryReadStatus::Loaded;
}

LibraryRead readLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games) {
    LibraryRead result;
    const fs::path libraryPath = joinUtf8Path(root, kLibraryName);
    std::string text;
    if (pathExists(libraryPath)) {
        // Read in place when it can be; any trouble takes the plain read below.
        {
            FileView view;
            if (view.open(libraryPath) && readLibraryDocument(view.bytes(), config, games)) {
                result.status = LibraryReadStatus::Loaded;
                return result;
            }
        }
        // A file that cannot be read now (held open with no sharing, an I/O
        // error) is not a broken file: nothing is copied, and the caller
        // must not save over it until it has been read.
        if (!readWholeFile(libraryPath, text)) {
            result.status = LibraryReadStatus::Unreadable;
            result.message = std::string(kLibraryName) +
                             " could not be read (another program may be using it). "
                             "Nothing is saved until it has been read.";
            return result;
        }
        if (readLibraryDocument(text, config, games)) {
            result.status = LibraryReadStatus::Loaded;
            return result;
        }
        const std::string kept = keepUnparsableCopy(root, text);
        if (kept.empty()) {
            result.status = LibraryReadStatus::Unparsable;
            result.message = std::string(kLibraryName) +
                             " could not be read; no copy of it could be kept, so it is left as it is "
                             "and nothing is saved.";
        } else {
            result.status = LibraryReadStatus::KeptUnparsable;
            result.message = std::string(kLibraryName) + " could not be read; it is kept as " + kept +
                             ". Starting with an empty library.";
        }
        return result;
    }
    // A save interrupted between writing and moving leaves the complete
    // document in the temporary file: it is newer than any older-name file.
    const fs::path tempPath = joinUtf8Path(root, kTempName);
    const fs::path oldPath = joinUtf8Path(root, kOldLibraryName);
    if ((pathExists(tempPath) && readWholeFile(tempPath, text) && readLibraryDocument(text, config, games)) ||
        (pathExists(oldPath) && readWholeFile(oldPath, text) && readLibraryDocument(text, config, games)))
        result.status = LibraryReadStatus::Loaded;
    return result;
}

std::string saveSideFileName(int n) { return std::string(kTempName) + "." + std::to_string(n); }

std::string failedSaveRecordName() { return kFailedSaveRecordName; }

bool writeFailedSaveRecord(const std::string& root, const std::string& text) {
    const fs::path path = joinUtf8Path(root, kFailedSaveRecordName);
    // A record already there says the same.
    return pathExists(path) || writeNewFile(path, text);
}

std::string readFailedSaveRecord(const std::string& root) {
    const fs::path path = joinUtf8Path(root, kFailedSaveRecordName);
    std::string text;
    if (!pathExists(path) || !readWholeFile(path, text)) return {};
    return text;
}

void setLibraryWriteHook(std::function<void(LibraryWriteStep, const std::filesystem::path&)> hook) {
    std::lock_guard<SlimMutex> lock(g_writeHookMutex);
    g_writeHook = hook ? std::make_shared<const WriteHook>(std::move(hook)) : nullptr;
}

namespace {

// The document's three members in key order: "config", "games", "version";
// appendEntry(text, i) appends the text of entry i.
template <class AppendEntry>
void assembleDocument(std::string& text, const std::string& configText, size_t count, AppendEntry&& appendEntry) {
    text.clear();
    text += "{\n  \"config\": ";
    text += configText;
    text += ",\n  \"games\": ";
    if (count == 0) {
        text += "[]";
    } else {
        text += "[\n";
        for (size_t i = 0; i < count; ++i) {
            appendIndent(text, 2);
            appendEntry(text, i);
            if (i + 1 < count) text.push_back(',');
            text.push_back('\n');
        }
        text += "  ]";
    }
    text += ",\n  \"version\": 1\n}\n";
}

bool writeDocumentText(const std::string& root, const std::string& text) {
    const fs::path tempPath = joinUtf8Path(root, kTempName);
    if (!writeNewFile(tempPath, text)) {
        if (!nameIsTaken()) return false;
        // Something holds the temporary name: a file left by an interrupted
        // save, or a link. A fresh file moved over it takes its place (the
        // move replaces a link itself, never what it points to).
        fs::path side;
        for (int n = 1; n <= kSaveSideFiles && side.empty(); ++n) {
            fs::path candidate = joinUtf8Path(root, saveSideFileName(n));
            if (writeNewFile(candidate, text)) side = candidate;
        }
        if (side.empty()) return false;
        if (!moveReplacing(side, tempPath)) {
            std::error_code ec;
            fs::remove(side, ec);  // our own new file, never a link
            return false;
        }
    }
    if (!moveReplacing(tempPath, joinUtf8Path(root, kLibraryName))) return false;
    reachedWriteStep(LibraryWriteStep::Moved, tempPath);
    return true;
}

// 64-bit hashing of the stored members (not for security: it tells edits
// apart; a collision, at odds of 2^-64 an edit, would keep an entry's old
// text until its next edit).
constexpr uint64_t kMixA = 0xa0761d6478bd642full;
constexpr uint64_t kMixB = 0xe7037ed1a0b428dbull;

inline uint64_t mix(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

struct Fingerprint {
    uint64_t h = 0x9e3779b97f4a7c15ull;

    void bytes(const char* p, size_t n) {
        uint64_t acc = h ^ (n * kMixB);
        while (n >= 16) {
            uint64_t a, b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, 8);
            acc = mix(a ^ kMixA ^ acc, b ^ kMixB);
            p += 16;
            n -= 16;
        }
        uint64_t a = 0, b = 0;
        if (n > 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, n - 8);
        } else {
            std::memcpy(&a, p, n);
        }
        h = mix(a ^ kMixA ^ acc, b ^ kMixB ^ n);
    }
};

}  // namespace

std::string libraryConfigText(const LauncherConfig& config) {
    JsonValue configValue;
    writeConfig(config, configValue);
    std::string text;
    jsonDumpImpl(configValue, text, 1);
    return text;
}

void appendLibraryEntryText(std::string& out, const GameEntry& entry) {
    std::string packed;
    appendGame(out, entry, 2, packed);
}

uint64_t libraryEntryFingerprint(const GameEntry& entry) {
    std::string packed;
    packGame(packed, entry);
    return packedEntryFingerprint(packed);
}

void appendPackedLibraryEntry(std::string& out, const GameEntry& entry) { packGame(out, entry); }

void appendPackedEntryText(std::string& out, std::string_view packed) { appendPackedGame(out, packed, 2); }

uint64_t packedEntryFingerprint(std::string_view packed) {
    Fingerprint f;
    f.bytes(packed.data(), packed.size());
    return f.h;
}

bool writeLibraryDocument(const std::string& root, const std::string& configText,
                          const std::vector<const std::string*>& entries, std::string& buffer) {
    size_t size = configText.size() + 64;
    for (const std::string* t : entries) size += t->size() + 8;
    buffer.reserve(size);
    assembleDocument(buffer, configText, entries.size(), [&](std::string& out, size_t i) { out += *entries[i]; });
    return writeDocumentText(root, buffer);
}

bool saveLibrary(const std::string& root, const LauncherConfig& config, const std::vector<GameEntry>& games) {
    std::string text;
    text.reserve(8192 + games.size() * 3072);
    std::string packed;
    assembleDocument(text, libraryConfigText(config), games.size(),
                     [&](std::string& out, size_t i) { appendGame(out, games[i], 2, packed); });
    return writeDocumentText(root, text);
}

}  // namespace ql
