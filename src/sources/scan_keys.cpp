/*
 * Derives a key and a name from an entry's stored fields, folds them for comparison, and uses them
 * to pair the items of a scan with library entries. addItem gathers items into groups, one per
 * game; resolve then gives each group an existing position in games_ or a new id, and apply
 * refreshes or appends accordingly. Items reach their result through their group, so several items
 * of one game share it. All items must be added before resolve runs, and apply calls resolve
 * itself.
 */
#include "sources/scan_keys.h"

#include <windows.h>

#include <algorithm>
#include <unordered_set>

#include "platform/host.h"

namespace ql {

namespace {

std::string stemOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".data" stays whole, while "a.b.zip" gives "a.b".
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string lastNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isAsciiAlnum(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// A launch address shared by different games (Battle.net's per-title client
// codes) does not tell them apart; their install folder does.
bool storeUriIdentifiesGame(const GameEntry& e) { return !e.launchUri.empty() && e.sourceStore != "battlenet"; }

// A Flatpak entry's app id: its launch address's, else the one it was made with.
std::string flatpakAppIdOf(const GameEntry& e) {
    static const std::string kScheme = "flatpak:";
    // An address that is the bare scheme gives an empty id, which scanKeyOf turns into no key.
    if (e.launchUri.compare(0, kScheme.size(), kScheme) == 0) return e.launchUri.substr(kScheme.size());
    return e.exeRel;
}

// The source's tag: the text before the first '|'.
std::string tagOf(const std::string& key) { return key.substr(0, key.find('|')); }

}  // namespace

// The first matching kind decides, so the order of the tests matters. The word after the tag
// (file, dir, custom, uri, id) keeps a loose file and a folder of the same name apart.
std::string scanKeyOf(const GameEntry& e) {
    if (e.isSteamGame) return "steam|" + std::to_string(e.steamAppId);
    if (e.isAppImage) {
        if (!e.hostInstallDir.empty()) return "appimage|" + e.hostInstallDir;
        if (e.folderRel.empty()) return {};
        return e.folderRel == "." ? "apps|file|" + e.exeRel : "apps|dir|" + e.folderRel;
    }
    if (e.sourceStore.empty()) {
        if (e.folderRel.empty()) return {};
        // Both paths go into the key, so folders of the same name under two custom folders remain
        // two games.
        if (!e.hostInstallDir.empty()) return "games|custom|" + e.hostInstallDir + "|" + e.folderRel;
        if (e.folderRel == ".") return e.exeRel.empty() ? std::string() : "games|file|" + e.exeRel;
        return "games|dir|" + e.folderRel;
    }
    if (e.sourceStore == "rom") {
        if (e.romPath.empty()) return {};
        // The extension is left out, so game.cue and game.bin in one folder share a key. The
        // profile is part of the tag, which keeps later matching by name within one profile.
        return "rom:" + e.emulatorId + "|" + folderOf(e.romPath) + "|" + stemOf(lastNameOf(e.romPath));
    }
    if (e.sourceStore == "flatpak") {
        const std::string appId = flatpakAppIdOf(e);
        return appId.empty() ? std::string() : "flatpak|" + appId;
    }
    const std::string tag = "store:" + e.sourceStore;
    if (storeUriIdentifiesGame(e)) return tag + "|uri|" + e.launchUri;
    if (!e.hostInstallDir.empty()) return tag + "|dir|" + e.hostInstallDir;
    // Last resort: without an address or folder, the entry is matched by its own id.
    return tag + "|id|" + e.id;
}

// Unlike the key, a ROM's or install folder's name leaves out the parent path, so it survives a
// move that changes the key. That is what lets resolve re-attach such an entry.
std::string scanNameOf(const GameEntry& e) {
    if (e.isSteamGame) return std::to_string(e.steamAppId);
    if (e.isAppImage) {
        if (!e.hostInstallDir.empty()) return lastNameOf(e.hostInstallDir);
        return e.folderRel == "." ? e.exeRel : e.folderRel;
    }
    if (e.sourceStore.empty()) {
        if (e.folderRel == ".") return stemOf(e.exeRel);
        return e.folderRel;
    }
    if (e.sourceStore == "rom") return stemOf(lastNameOf(e.romPath));
    if (e.sourceStore == "flatpak") return flatpakAppIdOf(e);
    if (storeUriIdentifiesGame(e)) return e.launchUri;
    if (!e.hostInstallDir.empty()) {
        // With a trailing separator left on, lastNameOf would return an empty name.
        std::string dir = e.hostInstallDir;
        while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
        return lastNameOf(dir);
    }
    return e.id;
}

// Tags are folded along with the rest, so "games|dir|Foo\Bar" becomes "GAMES|DIR|FOO/BAR". Compare
// folded text with folded text only.
std::string foldScanKey(const std::string& key) {
    std::wstring w = utf8ToWide(key);
    if (w.empty()) return key;  // empty, or not UTF-8: compared as it stands
    // Windows compares names by simple upper case of each UTF-16 unit.
    CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
    for (wchar_t& c : w)
        if (c == L'\\') c = L'/';
    return wideToUtf8(w);
}

bool sameScanKey(const std::string& a, const std::string& b) { return foldScanKey(a) == foldScanKey(b); }

// Folds to lower case, unlike foldScanKey, so the two forms are not interchangeable. "Star-Fall 2"
// and "star fall 2" both give "starfall2".
std::string foldScanName(const std::string& name) {
    std::wstring w = utf8ToWide(name);
    if (w.empty()) return name;
    CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    std::vector<WORD> types(w.size(), 0);
    // If the lookup fails, the zeroed types make the loop keep all characters beyond ASCII.
    if (!GetStringTypeW(CT_CTYPE1, w.data(), static_cast<int>(w.size()), types.data()))
        std::fill(types.begin(), types.end(), 0);
    std::wstring kept;
    kept.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        const wchar_t c = w[i];
        if (c < 0x80) {
            if (isAsciiAlnum(c)) kept.push_back(c);
            continue;
        }
        // Beyond ASCII the test lists what to drop, so letters of other scripts pass without being
        // named.
        if (types[i] & (C1_SPACE | C1_PUNCT | C1_CNTRL | C1_BLANK)) continue;
        kept.push_back(c);
    }
    return wideToUtf8(kept);
}

// --- ScanKeyMatcher ---

ScanKeyMatcher::ScanKeyMatcher(std::vector<GameEntry>& games, SliceTest inSlice) : games_(games), inSlice_(inSlice) {}

// Looks for a group by key first, then by sameGameText, and otherwise starts one. A joining item
// adds at most a key: the group's title, preferred id, rank and hue text stay those of its first
// item.
size_t ScanKeyMatcher::addItem(const GameEntry& probe, const std::string& preferredId, const ItemOptions& options) {
    const std::string key = foldScanKey(scanKeyOf(probe));
    const std::string sameGame = options.sameGameText.empty() ? std::string() : foldScanKey(options.sameGameText);
    size_t g = groups_.size();
    auto byKey = groupByKey_.find(key);
    auto byName = sameGame.empty() ? groupBySameGame_.end() : groupBySameGame_.find(sameGame);
    if (byKey != groupByKey_.end()) {
        g = byKey->second;
    } else if (byName != groupBySameGame_.end()) {
        g = byName->second;
        // The group now answers to this key too; resolve tries the keys in the order they were
        // added.
        groups_[g].keys.push_back(key);
        groupByKey_[key] = g;
    } else {
        Group group;
        group.keys.push_back(key);
        group.foldedName = tagOf(key) + "|" + foldScanName(scanNameOf(probe));
        group.preferredId = preferredId;
        // The fallback is the key as written, not its folded form.
        group.hueText = options.hueText.empty() ? scanKeyOf(probe) : options.hueText;
        group.rank = options.rank;
        group.title = probe.title;
        groups_.push_back(std::move(group));
        groupByKey_[key] = g;
        // Counted once per group, so two items of one game do not make its title look shared.
        // repairBorrowedTitle relies on this.
        titleCount_[probe.title] += 1;
    }
    // Also runs for a group found by key, so later items with this text join it. emplace leaves an
    // earlier link in place.
    if (!sameGame.empty()) groupBySameGame_.emplace(sameGame, g);
    itemGroup_.push_back(g);
    return itemGroup_.size() - 1;
}

void ScanKeyMatcher::resolve(const IdToIndex& idToIndex) {
    // Own entries by key; the first in list order holds a key.
    std::unordered_map<std::string, size_t> entryByKey;
    std::vector<size_t> own;
    for (size_t i = 0; i < games_.size(); ++i) {
        if (!inSlice_(games_[i])) continue;
        own.push_back(i);
        const std::string key = scanKeyOf(games_[i]);
        // An entry without a key is left out here and in the name step, so neither can match it. A
        // second entry with the same key stays unclaimed and may still be found by name.
        if (!key.empty()) entryByKey.emplace(foldScanKey(key), i);
    }
    // Indexed by position in games_, entries of other sources included, because step 3 may claim
    // those.
    std::vector<bool> claimed(games_.size(), false);

    // 1. Every key finds its own entry.
    for (Group& g : groups_) {
        for (const std::string& key : g.keys) {
            auto it = entryByKey.find(key);
            if (it == entryByKey.end() || claimed[it->second]) continue;
            g.entry = static_cast<long long>(it->second);
            claimed[it->second] = true;
            // One entry per group: an entry under another of its keys stays unclaimed for step 2.
            break;
        }
    }

    // The rest in an order of their own, not the listing's.
    std::vector<size_t> open;
    for (size_t g = 0; g < groups_.size(); ++g)
        if (groups_[g].entry < 0) open.push_back(g);
    // A folded key belongs to one group, so no two groups compare equal and the result does not
    // hang on the sort being stable.
    std::sort(open.begin(), open.end(), [&](size_t a, size_t b) {
        if (groups_[a].rank != groups_[b].rank) return groups_[a].rank < groups_[b].rank;
        return groups_[a].keys[0] < groups_[b].keys[0];
    });

    // 2. An entry no key found re-attaches to a new key of the same folded name.
    std::unordered_map<std::string, std::vector<size_t>> unclaimedByName;
    for (size_t i : own) {
        if (claimed[i]) continue;
        const std::string key = scanKeyOf(games_[i]);
        if (key.empty()) continue;
        // The tag keeps names of different sources apart. A folder renamed from "Star-Fall 2" to
        // "Star Fall 2" has a new key, but both give "GAMES|starfall2", so the entry is found
        // again.
        unclaimedByName[tagOf(foldScanKey(key)) + "|" + foldScanName(scanNameOf(games_[i]))].push_back(i);
    }
    for (size_t g : open) {
        auto it = unclaimedByName.find(groups_[g].foldedName);
        if (it == unclaimedByName.end()) continue;
        // Positions are in list order, so the earliest unclaimed entry goes to the first open
        // group.
        for (size_t i : it->second) {
            if (claimed[i]) continue;
            groups_[g].entry = static_cast<long long>(i);
            claimed[i] = true;
            break;
        }
    }

    // 3. New entries: the preferred id while free, else slug + "_" + hue (+ "_" + n).
    std::unordered_set<std::string> given;
    // idToIndex does not hold the ids handed out in this loop, so given stops two new entries from
    // getting the same one.
    auto taken = [&](const std::string& id) { return idToIndex.count(id) > 0 || given.count(id) > 0; };
    for (size_t g : open) {
        Group& group = groups_[g];
        if (group.entry >= 0) continue;
        if (adoptOtherSources_) {
            auto it = idToIndex.find(group.preferredId);
            // The holder must lie outside the slice: an entry of this scanner's own with that id
            // is a different game, and the item gets a suffix instead.
            if (it != idToIndex.end() && it->second < games_.size() && !inSlice_(games_[it->second]) &&
                !claimed[it->second]) {
                group.entry = static_cast<long long>(it->second);
                claimed[it->second] = true;
                continue;
            }
        }
        std::string id = group.preferredId;
        if (taken(id)) {
            // If "foo" is taken and the hue is 210, the tries are "foo_210", "foo_210_2",
            // "foo_210_3" and so on.
            const std::string base = group.preferredId + "_" + std::to_string(computeAccentHue(group.hueText));
            id = base;
            for (int n = 2; taken(id); ++n) id = base + "_" + std::to_string(n);
        }
        // Must come before the move below, which empties id.
        given.insert(id);
        group.newId = std::move(id);
    }
}

void ScanKeyMatcher::apply(ScanResult& result, const RefreshEntry& refresh, const MakeEntry& make,
                           std::stop_token stop) {
    IdToIndex idToIndex = buildIdToIndex(games_);
    resolve(idToIndex);
    for (size_t i = 0; i < itemGroup_.size(); ++i) {
        // Entries already refreshed or appended stay; the remaining items are left undone.
        if (stop.stop_requested()) return;
        // Read afresh for each item, because noteCreated may have set it for an earlier item of
        // the same game.
        const long long at = entryOf(i);
        if (at >= 0) {
            GameEntry& e = games_[static_cast<size_t>(at)];
            // Done first so that refresh sees the corrected title.
            repairBorrowedTitle(i, e);
            refresh(i, e);
            continue;
        }
        appendScannedEntry(games_, idToIndex, result, make(i, newIdOf(i)));
        // Relies on the new entry being last in games_. Without this call a second item of the
        // same game would append a duplicate.
        noteCreated(i, games_.size() - 1);
    }
}

long long ScanKeyMatcher::entryOf(size_t item) const { return groups_[itemGroup_[item]].entry; }

const std::string& ScanKeyMatcher::newIdOf(size_t item) const { return groups_[itemGroup_[item]].newId; }

void ScanKeyMatcher::noteCreated(size_t item, size_t position) {
    groups_[itemGroup_[item]].entry = static_cast<long long>(position);
}

// Acts only when the entry's title belongs to another group of this scan. If items "A" and "B"
// were found and A's entry is titled "B", it becomes "A"; a title no item carries, such as a
// user's own, is left alone.
bool ScanKeyMatcher::repairBorrowedTitle(size_t item, GameEntry& entry) const {
    const Group& own = groups_[itemGroup_[item]];
    if (entry.title == own.title || own.title.empty()) return false;
    auto it = titleCount_.find(entry.title);
    if (it == titleCount_.end() || it->second == 0) return false;
    entry.title = own.title;
    entry.metadataFetched = false;
    entry.metadataUpdatedEpoch = 0;
    return true;
}

}  // namespace ql
