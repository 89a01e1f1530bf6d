// What background work (scans, metadata lookups, the Steam poll) hands back:
// a list of changes to library entries, each carrying the value it started
// from, and the one rule that applies such a list to the library as it is
// now. The user may have edited, removed or added entries while the work ran;
// whatever the user changed meanwhile wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "library/records.h"

namespace ql {

// The entry fields background work may set.
enum class EntryField : uint8_t {
    Title,
    FolderRel,
    ExeRel,
    CandidateExes,
    CoverRel,
    HeroRel,
    Genre,
    ProtonId,
    SteamAppId,
    IsSteamGame,
    SteamStateFlags,
    SteamUpdatePending,
    SteamUpdating,
    SteamBytesDownloaded,
    SteamBytesToDownload,
    SteamManifestPath,
    IsAppImage,
    AppImageExtractAndRun,
    SourceStore,
    LaunchUri,
    EmulatorId,
    RomPath,
    PlatformTag,
    HostInstallDir,
    HostCoverPath,
    HostHeroPath,
    Missing,
    LastPlayedEpoch,
    // Looked-up metadata: no scanner reads these.
    Developer,
    Publisher,
    ReleaseDate,
    Description,
    MetadataSource,
    ProtonDbTier,
    MetacriticScore,
    MetadataFetched,
    MetadataUpdatedEpoch,
    Count
};

// The fields a metadata lookup may fill in.
inline constexpr EntryField kLookedUpFields[] = {
    EntryField::Genre,          EntryField::Developer,    EntryField::Publisher,   EntryField::ReleaseDate,
    EntryField::Description,    EntryField::MetadataSource, EntryField::ProtonDbTier, EntryField::SteamAppId,
    EntryField::MetacriticScore, EntryField::CoverRel,    EntryField::HeroRel};

// Fields up to this one are the ones the scanners read and write.
constexpr EntryField kLastScannedField = EntryField::LastPlayedEpoch;

using FieldValue = std::variant<bool, int32_t, int64_t, uint64_t, std::string, std::vector<std::string>>;

FieldValue readField(const GameEntry& e, EntryField field);
void writeField(GameEntry& e, EntryField field, const FieldValue& value);
bool fieldHolds(const GameEntry& e, EntryField field, const FieldValue& value);

struct FieldSet {
    EntryField field = EntryField::Title;
    FieldValue before;  // what the work started from
    FieldValue after;
};

// One entry's change. `key` names the entry (entryScanKey), or when empty
// `id` does; `hint` is where the entry stood when the work took its copy,
// looked at first.
struct EntryChange {
    std::string key;
    std::string id;
    size_t hint = SIZE_MAX;
    std::optional<GameEntry> added;  // a new entry; `sets` is then empty
    std::vector<FieldSet> sets;
};

struct ChangeList {
    std::vector<EntryChange> changes;
    // The copy the work started from: its size and libraryShape. While the
    // library still begins with those entries, an add is checked only
    // against the entries after them (the scan already saw the others).
    size_t baseSize = 0;
    uint64_t baseShape = 0;
};

// A hash of the ids and key fields of the first `count` entries.
uint64_t libraryShape(const std::vector<GameEntry>& games, size_t count);

// What identifies an entry across scans: its scan key in compared form
// (its id for an entry with no key).
std::string entryScanKey(const GameEntry& e);

// The part of the library a scanner needs: ids, keys and the scanned fields
// of every entry, in library order; the user's own fields stay out.
GameEntry scannedFieldsOf(const GameEntry& entry);
std::vector<GameEntry> copyScannedFields(const std::vector<GameEntry>& games);

// The changes that turn `before` into `after`, a scanner's result on that
// copy: scanners only append, so the first before.size() entries of `after`
// are the same entries and the rest are new.
ChangeList diffScannedEntries(const std::vector<GameEntry>& before, const std::vector<GameEntry>& after);

struct MergeOutcome {
    std::vector<size_t> added;    // positions of the entries appended
    std::vector<size_t> changed;  // positions of existing entries that took a value
    std::vector<size_t> nowMissing;  // positions of entries the merge marked missing
    size_t keptMeanwhile = 0;     // sets not applied: the library changed meanwhile
};

// Applies `changes` to `games`, in order:
// - a field is set only where the entry still holds the value the work
//   started from (a user edit meanwhile keeps the user's value);
// - a change to an entry no longer in the library is dropped (it stays removed);
// - an add whose key the library already holds fills that entry's empty
//   scanned fields and clears its missing flag instead of adding a second one;
// - an add whose id another entry took meanwhile gets an id of its own.
// The entries of adds are moved out of `changes`.
MergeOutcome mergeChanges(std::vector<GameEntry>& games, ChangeList& changes);

}  // namespace ql
