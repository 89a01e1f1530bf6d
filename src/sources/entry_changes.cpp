/*
 * Turns the difference between two copies of the library into a list of field changes and applies
 * that list to a library that may have moved on. A scan's path runs from copyScannedFields,
 * through the scanner's work on the copy, to diffScannedEntries and then mergeChanges. The link
 * between the two ends is the entry key, with the old position as a quick first guess and a hash
 * of the copied entries to show whether they still stand unchanged. Field access goes through one
 * switch, so reading, writing and comparing agree on which member a field means.
 */
#include "sources/entry_changes.h"

#include <algorithm>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "sources/scan_keys.h"

namespace ql {

namespace {

// Calls fn(member) with the member `field` names.
template <class Entry, class Fn>
void withField(Entry& e, EntryField field, Fn&& fn) {
    // The callback is compiled for the type of every member listed here, so it must accept them
    // all even though one call runs it on a single member. Count calls nothing, which leaves the
    // caller's default result in place.
    switch (field) {
    case EntryField::Title: return fn(e.title);
    case EntryField::FolderRel: return fn(e.folderRel);
    case EntryField::ExeRel: return fn(e.exeRel);
    case EntryField::CandidateExes: return fn(e.candidateExes);
    case EntryField::CoverRel: return fn(e.coverRel);
    case EntryField::HeroRel: return fn(e.heroRel);
    case EntryField::Genre: return fn(e.genre);
    case EntryField::ProtonId: return fn(e.protonId);
    case EntryField::SteamAppId: return fn(e.steamAppId);
    case EntryField::IsSteamGame: return fn(e.isSteamGame);
    case EntryField::SteamStateFlags: return fn(e.steamStateFlags);
    case EntryField::SteamUpdatePending: return fn(e.steamUpdatePending);
    case EntryField::SteamUpdating: return fn(e.steamUpdating);
    case EntryField::SteamBytesDownloaded: return fn(e.steamBytesDownloaded);
    case EntryField::SteamBytesToDownload: return fn(e.steamBytesToDownload);
    case EntryField::SteamManifestPath: return fn(e.steamManifestPath);
    case EntryField::IsAppImage: return fn(e.isAppImage);
    case EntryField::AppImageExtractAndRun: return fn(e.appImageExtractAndRun);
    case EntryField::SourceStore: return fn(e.sourceStore);
    case EntryField::LaunchUri: return fn(e.launchUri);
    case EntryField::EmulatorId: return fn(e.emulatorId);
    case EntryField::RomPath: return fn(e.romPath);
    case EntryField::PlatformTag: return fn(e.platformTag);
    case EntryField::HostInstallDir: return fn(e.hostInstallDir);
    case EntryField::HostCoverPath: return fn(e.hostCoverPath);
    case EntryField::HostHeroPath: return fn(e.hostHeroPath);
    case EntryField::Missing: return fn(e.missing);
    case EntryField::LastPlayedEpoch: return fn(e.lastPlayedEpoch);
    case EntryField::Developer: return fn(e.developer);
    case EntryField::Publisher: return fn(e.publisher);
    case EntryField::ReleaseDate: return fn(e.releaseDate);
    case EntryField::Description: return fn(e.description);
    case EntryField::MetadataSource: return fn(e.metadataSource);
    case EntryField::ProtonDbTier: return fn(e.protonDbTier);
    case EntryField::MetacriticScore: return fn(e.metacriticScore);
    case EntryField::MetadataFetched: return fn(e.metadataFetched);
    case EntryField::MetadataUpdatedEpoch: return fn(e.metadataUpdatedEpoch);
    case EntryField::Count: return;
    }
}

// Relies on the enum order: the scanned fields are the values 0 to 27, so the count is 28. A
// scanned field placed after kLastScannedField would be neither copied nor compared.
constexpr size_t kScannedFieldCount = size_t(kLastScannedField) + 1;

EntryField fieldAt(size_t i) { return static_cast<EntryField>(i); }

// Both visits use the same field, so the types agree at run time. The compiler still builds every
// pairing of member types, and without the type test pairs such as string and bool would not
// compile.
bool sameField(const GameEntry& a, const GameEntry& b, EntryField field) {
    bool same = true;
    withField(a, field, [&](const auto& av) {
        withField(b, field, [&](const auto& bv) {
            if constexpr (std::is_same_v<std::decay_t<decltype(av)>, std::decay_t<decltype(bv)>>) same = av == bv;
        });
    });
    return same;
}

// Finds entries by key, first at the change's hint; the map over the whole
// library is built only when a hint misses.
class KeyFinder {
public:
    // Entries before `from` are known not to hold any key looked for by an add.
    KeyFinder(const std::vector<GameEntry>& games, size_t from) : games_(games), from_(from) {}

    long long find(const EntryChange& c) {
        if (c.key.empty()) {
            // Addressed by id (a lookup or a poll of one entry).
            if (c.hint < games_.size() && games_[c.hint].id == c.id) return static_cast<long long>(c.hint);
            // Hints miss for every entry past one removed meanwhile: a walk
            // of the library each would cost changes x entries.
            if (!idsBuilt_) buildIds();
            auto it = byId_.find(c.id);
            return it == byId_.end() ? -1 : static_cast<long long>(it->second);
        }
        // The hint is only a guess, so the key is checked again before it is used. An add from
        // diffScannedEntries keeps the default SIZE_MAX, fails the bounds test and goes to the
        // map.
        if (c.hint < games_.size() && entryScanKey(games_[c.hint]) == c.key) return static_cast<long long>(c.hint);
        if (!built_) build();
        auto it = byKey_.find(c.key);
        return it == byKey_.end() ? -1 : static_cast<long long>(it->second);
    }
    // Call this after the entry is in games_, because the id is read from there. A map not built
    // yet needs no update, since building it later walks the appended entry too.
    void appended(const std::string& key, size_t index) {
        if (built_) byKey_.emplace(key, index);
        if (idsBuilt_) byId_.emplace(games_[index].id, index);
    }

private:
    // Entries before from_ are left out, so a key held only by one of them can be found through
    // its hint alone.
    void build() {
        built_ = true;
        byKey_.reserve((games_.size() - from_) * 2 + 16);
        for (size_t i = from_; i < games_.size(); ++i) byKey_.emplace(entryScanKey(games_[i]), i);  // first holder wins
    }
    // Unlike build(), this starts at 0: changes addressed by id may mean any entry.
    void buildIds() {
        idsBuilt_ = true;
        byId_.reserve(games_.size() * 2 + 16);
        for (size_t i = 0; i < games_.size(); ++i) byId_.emplace(games_[i].id, i);  // first holder wins
    }
    const std::vector<GameEntry>& games_;
    size_t from_ = 0;
    std::unordered_map<std::string, size_t> byKey_;
    std::unordered_map<std::string, size_t> byId_;
    bool built_ = false;
    bool idsBuilt_ = false;
};

// Tries the wanted id, then adds a hue taken from the key, then a counter. If "app_x" is taken and
// the hue is 210, the result is "app_x_210", or "app_x_210_2" if that is taken as well.
std::string freeEntryId(const std::unordered_set<std::string>& taken, const std::string& wanted,
                        const std::string& key) {
    if (!taken.count(wanted)) return wanted;
    const std::string base = wanted + "_" + std::to_string(computeAccentHue(key));
    std::string id = base;
    for (int n = 2; taken.count(id); ++n) id = base + "_" + std::to_string(n);
    return id;
}

}  // namespace

FieldValue readField(const GameEntry& e, EntryField field) {
    FieldValue v;
    withField(e, field, [&](const auto& member) { v = member; });
    return v;
}

void writeField(GameEntry& e, EntryField field, const FieldValue& value) {
    withField(e, field, [&](auto& member) {
        using T = std::decay_t<decltype(member)>;
        // A value of another type than the member is ignored and the member stays as it was.
        if (const T* p = std::get_if<T>(&value)) member = *p;
    });
}

bool fieldHolds(const GameEntry& e, EntryField field, const FieldValue& value) {
    bool holds = false;
    withField(e, field, [&](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        const T* p = std::get_if<T>(&value);
        // A value of another type counts as not held, so mergeChanges will not overwrite the field
        // on the strength of it.
        holds = p && *p == member;
    });
    return holds;
}

std::string entryScanKey(const GameEntry& e) {
    const std::string key = scanKeyOf(e);
    // The prefix marks keys made from an id; an entry "app_x" without a scan key becomes
    // "id|app_x". The id is not folded, so its letter case counts.
    return key.empty() ? "id|" + e.id : foldScanKey(key);
}

GameEntry scannedFieldsOf(const GameEntry& from) {
    GameEntry to;
    // These three have no EntryField value, so the loop below would not carry them over.
    to.id = from.id;
    to.addedEpoch = from.addedEpoch;
    to.accentHue = from.accentHue;
    for (size_t f = 0; f < kScannedFieldCount; ++f)
        withField(to, fieldAt(f), [&](auto& member) {
            withField(from, fieldAt(f), [&](const auto& src) {
                if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::decay_t<decltype(src)>>)
                    if (!(member == src)) member = src;  // most fields hold their default
            });
        });
    return to;
}

std::vector<GameEntry> copyScannedFields(const std::vector<GameEntry>& games) {
    std::vector<GameEntry> out;
    out.reserve(games.size());
    // Order and count must match the library, because a position in this copy later serves as the
    // change's hint.
    for (const GameEntry& e : games) out.push_back(scannedFieldsOf(e));
    return out;
}

ChangeList diffScannedEntries(const std::vector<GameEntry>& before, const std::vector<GameEntry>& after) {
    ChangeList list;
    list.baseSize = before.size();
    list.baseShape = libraryShape(before, before.size());
    // Only positions present in both are compared. An entry absent from the end of `after`
    // produces no change, so a diff never removes anything.
    const size_t kept = std::min(before.size(), after.size());
    for (size_t i = 0; i < kept; ++i) {
        EntryChange change;
        for (size_t f = 0; f < kScannedFieldCount; ++f) {
            if (sameField(before[i], after[i], fieldAt(f))) continue;
            change.sets.push_back({fieldAt(f), readField(before[i], fieldAt(f)), readField(after[i], fieldAt(f))});
        }
        if (change.sets.empty()) continue;
        // The key comes from the old state, which is what the library still holds at merge time.
        // If the scan changed a key field, the new key would not find the entry.
        change.key = entryScanKey(before[i]);
        change.hint = i;
        list.changes.push_back(std::move(change));
    }
    for (size_t i = kept; i < after.size(); ++i) {
        EntryChange change;
        change.key = entryScanKey(after[i]);
        change.added = after[i];
        list.changes.push_back(std::move(change));
    }
    return list;
}

uint64_t libraryShape(const std::vector<GameEntry>& games, size_t count) {
    uint64_t h = 0xcbf29ce484222325ULL;
    auto fold = [&h](const std::string& s) {
        for (unsigned char b : s) h = (h ^ b) * 0x100000001b3ULL;
        // Ends each string with a byte that UTF-8 text never contains, so "ab" followed by "c"
        // does not feed the same bytes as "a" followed by "bc".
        h = (h ^ 0xFFu) * 0x100000001b3ULL;
    };
    for (size_t i = 0; i < count && i < games.size(); ++i) {
        const GameEntry& e = games[i];
        for (const std::string* s : {&e.id, &e.folderRel, &e.exeRel, &e.hostInstallDir, &e.romPath, &e.emulatorId,
                                     &e.launchUri, &e.sourceStore})
            fold(*s);
        // The flags are letters after the number: app id 440 gives "440", or "440s" for a Steam
        // entry.
        fold(std::to_string(e.steamAppId) + (e.isSteamGame ? "s" : "") + (e.isAppImage ? "a" : ""));
    }
    return h;
}

MergeOutcome mergeChanges(std::vector<GameEntry>& games, ChangeList& changes) {
    MergeOutcome out;
    size_t adds = 0;
    for (const EntryChange& c : changes.changes) adds += c.added ? 1 : 0;
    if (adds > 0) games.reserve(games.size() + adds);
    // The entries the scan saw, unchanged in keys and ids: adds need not be
    // looked for among them.
    const size_t known = adds > 0 && changes.baseSize <= games.size() &&
                                 libraryShape(games, changes.baseSize) == changes.baseShape
                             ? changes.baseSize
                             : 0;
    // Nothing came in since the copy: the scan's adds are new to the library
    // as it stands, and their ids are free.
    const bool nothingSince = adds > 0 && known == games.size();
    KeyFinder finder(games, known);
    std::unordered_set<std::string> ids;
    bool idsBuilt = false;
    auto markChanged = [&](size_t index) {
        // Drops a repeat only when it directly follows the same position; changes to entries 3, 5
        // and 3 list 3 twice.
        if (out.changed.empty() || out.changed.back() != index) out.changed.push_back(index);
    };
    for (EntryChange& c : changes.changes) {
        if (c.added && nothingSince) {
            games.push_back(std::move(*c.added));
            // A moved-from optional still reports a value, so it is emptied explicitly.
            c.added.reset();
            out.added.push_back(games.size() - 1);
            continue;
        }
        const long long found = finder.find(c);
        if (c.added) {
            if (found >= 0) {
                // Already there (another result, or the user, brought it in).
                GameEntry& e = games[static_cast<size_t>(found)];
                // A default entry defines what "empty" means below. A false flag or a zero number
                // therefore counts as empty and can be filled by the scan.
                const GameEntry blank;
                bool took = false;
                for (size_t f = 0; f < kScannedFieldCount; ++f) {
                    const EntryField field = fieldAt(f);
                    if (field == EntryField::Missing || !sameField(e, blank, field) ||
                        sameField(*c.added, blank, field))
                        continue;
                    writeField(e, field, readField(*c.added, field));
                    took = true;
                }
                if (e.missing) {
                    e.missing = false;
                    took = true;
                }
                if (took) markChanged(static_cast<size_t>(found));
                continue;
            }
            if (!idsBuilt) {
                idsBuilt = true;
                ids.reserve((games.size() - known + adds) * 2 + 16);
                // Ids of the first `known` entries are left out; the scan had them in its copy and
                // is relied on not to reuse them.
                for (size_t i = known; i < games.size(); ++i) ids.insert(games[i].id);
            }
            GameEntry entry = std::move(*c.added);
            c.added.reset();
            const std::string id = freeEntryId(ids, entry.id, c.key);
            if (id != entry.id) {
                entry.id = id;
                // The hue is derived from the id, so a renamed entry needs a new one.
                entry.accentHue = computeAccentHue(id);
            }
            ids.insert(entry.id);
            games.push_back(std::move(entry));
            out.added.push_back(games.size() - 1);
            // Lets a later add in this list with the same key find this entry and fill it instead
            // of appending a second one.
            finder.appended(c.key, games.size() - 1);
            continue;
        }
        if (found < 0) continue;  // removed meanwhile: it stays removed
        GameEntry& e = games[static_cast<size_t>(found)];
        bool took = false;
        for (const FieldSet& s : c.sets) {
            // Tested before the old value, so a field that already arrived at the result is not
            // counted as kept. With before "A" and after "B", a library value "A" becomes "B", "B"
            // is skipped, and "C" stays and raises keptMeanwhile.
            if (fieldHolds(e, s.field, s.after)) continue;
            if (!fieldHolds(e, s.field, s.before)) {
                ++out.keptMeanwhile;
                continue;
            }
            writeField(e, s.field, s.after);
            took = true;
            // Reached only when this merge itself switched the flag, so entries that were already
            // missing are not reported again.
            if (s.field == EntryField::Missing && e.missing) out.nowMissing.push_back(static_cast<size_t>(found));
        }
        if (took) markChanged(static_cast<size_t>(found));
    }
    return out;
}

}  // namespace ql
