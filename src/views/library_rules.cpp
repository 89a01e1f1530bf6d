/*
 * Computes what the library screens show, without drawing: which entries pass the filter and
 * search, their order, the sidebar counts, badge and button texts, colours, image crops, column
 * and card sizes, and the controller prompts. Lists are passed around as indices into the games
 * vector, so they hold only as long as that vector is not reordered or resized. One path filters
 * entries and fingerprints the result in the same pass; a caller can compare fingerprints to learn
 * whether the sort input has changed before calling the sort. The sidebar counts repeat the
 * filter's tests in their own loop, so a change to one needs a look at the other. No function here
 * keeps state between calls.
 */
#include "views/library_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "library/utf8_text.h"
#include "stores/storefronts.h"

namespace ql {

namespace {

// The ids are shared by the filter switch, the sidebar rows and the spotlight rules. They travel
// as plain integers, so renumbering one here also changes what a filter value held elsewhere
// selects.
constexpr int32_t kAll = 0, kInstalled = 1, kSteam = 2, kOther = 3, kRoms = 4, kApps = 5, kFavorites = 6,
                  kRecent = 7, kHidden = 8, kCollection = 9;

inline char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline uint64_t mix(uint64_t h, uint64_t v) {
    // The shifted copies of h make the result depend on order, so the same values mixed in another
    // sequence normally give another hash.
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// std::hash promises equal results only within one run of the program, so fingerprints built on it
// must not be saved and compared later.
inline uint64_t textHash(std::string_view s) { return std::hash<std::string_view>{}(s); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// --- entry kinds ---

bool isAppEntry(const GameEntry& e) { return e.isAppImage || e.sourceStore == "flatpak"; }
bool isOtherLauncherEntry(const GameEntry& e) { return isOtherLauncherStore(e.sourceStore); }
bool isRomEntry(const GameEntry& e) { return e.sourceStore == "rom"; }
bool isOutsideEntry(const GameEntry& e) {
    return e.isSteamGame || !e.hostInstallDir.empty() || e.sourceStore == "flatpak" || isOtherLauncherEntry(e) ||
           isRomEntry(e);
}

int entryIndexIn(const std::vector<GameEntry>& games, const GameEntry& e) {
    // std::less orders pointers even when they belong to different arrays, where the plain <
    // operator would give an unspecified result. A copy of an entry lies outside the vector's
    // storage and gives -1; only a reference to the element itself finds its index.
    const std::less<const GameEntry*> before;
    if (games.empty() || before(&e, games.data()) || !before(&e, games.data() + games.size())) return -1;
    return int(&e - games.data());
}

// --- text ---

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = lowerByte(c);
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Only the haystack is lowered here, so the needle must arrive in lower case already: a needle
// "RPG" would never match. An empty needle matches everything.
bool containsIgnoreCase(std::string_view haystack, std::string_view needleLower) {
    if (needleLower.empty()) return true;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge value for
    // a needle longer than the text.
    if (needleLower.size() > haystack.size()) return false;
    const size_t last = haystack.size() - needleLower.size();
    for (size_t i = 0; i <= last; ++i) {
        size_t k = 0;
        while (k < needleLower.size() && lowerByte(haystack[i + k]) == needleLower[k]) ++k;
        if (k == needleLower.size()) return true;
    }
    return false;
}

bool lessIgnoreCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned so that UTF-8 bytes from 0x80 up sort after ASCII on every
        // platform, whether or not char is signed.
        const auto ca = static_cast<unsigned char>(lowerByte(a[i]));
        const auto cb = static_cast<unsigned char>(lowerByte(b[i]));
        if (ca != cb) return ca < cb;
    }
    // All shared bytes are equal here, so the shorter text goes first: "Portal" before "Portal 2".
    return a.size() < b.size();
}

std::string cutWithEllipsis(const std::string& text, size_t keepBytes, size_t limitBytes) {
    if (text.size() <= limitBytes) return text;
    // The dots come on top of keepBytes, so the result can be up to keepBytes + 3 bytes long,
    // whatever limitBytes is.
    return utf8Truncate(text, keepBytes) + "...";
}

std::string fitWithEllipsis(const std::string& text, float maxWidth,
                            const std::function<float(std::string_view)>& measure) {
    if (measure(text) <= maxWidth) return text;
    // Longest fitting start by bisection over byte counts, then back to a
    // character boundary (utf8Truncate never splits a sequence).
    size_t lo = 0, hi = text.size();
    // lo is the longest length known to fit and hi the longest still possible. If not even the
    // dots fit, lo stays 0 and the result is "..." alone.
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo 3 and hi 4 the middle is 4, whereas rounding
        // down would try 3 again forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (measure(utf8Truncate(text, mid) + "...") <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    std::string kept = utf8Truncate(text, lo);
    while (!kept.empty() && isBlank(kept.back())) kept.pop_back();
    return kept + "...";
}

std::string lastPathComponentOrWhole(const std::string& path) {
    const std::string last = lastPathName(path);
    // A path without a last name, such as a bare root, is shown whole rather than as empty text.
    return last.empty() ? path : last;
}

std::string titleInitials(const std::string& title) {
    if (title.empty()) return "G";
    // Whole characters: a non-ASCII letter is never cut to half a sequence.
    auto initialAt = [&](size_t pos) {
        const auto b = static_cast<unsigned char>(title[pos]);
        // The lead byte tells the sequence length: 0xC3 >> 5 is 6, so two bytes are taken. A stray
        // continuation byte counts as one and then fails the validity test, which drops the
        // initial.
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        std::string c = title.substr(pos, len);
        if (!isValidUtf8(c)) return std::string();
        return upperAscii(c);
    };
    std::string out = initialAt(0);
    const size_t sp = title.find(' ');
    // Only the first space counts, so "Dark Souls" gives "DS" and "The Long Dark" gives "TL". A
    // title ending in its only space keeps one initial.
    if (sp != std::string::npos && sp + 1 < title.size()) out += initialAt(sp + 1);
    return out.empty() ? "G" : out;
}

// --- library filter, search and sort ---

namespace {

// The filter test with lower-cased needles and a reused text buffer (no
// allocation per entry while a search is typed).
bool visibleWith(const GameEntry& e, const LibraryFilterState& st, std::string& joined) {
    // This test precedes the filter switch, so a missing entry from an outside source is left out
    // even under Hidden. A missing entry that is not from outside stays visible.
    if (e.missing && isOutsideEntry(e)) return false;
    // The hidden filter shows hidden entries of each kind, apps included, without looking at
    // showAppImages or showHiddenTemporarily.
    if (st.filter == kHidden) {
        if (!e.hidden) return false;
    } else {
        if (e.hidden && !st.showHiddenTemporarily) return false;
        const bool app = isAppEntry(e);
        // With apps turned off they vanish from every other filter, favorites and collections
        // included, but their own filter still lists them.
        if (app && !st.showAppImages && st.filter != kApps) return false;
        switch (st.filter) {
            case kInstalled:
                if (isOtherLauncherEntry(e) || app || isRomEntry(e) || e.isSteamGame) return false;
                break;
            case kSteam: if (!e.isSteamGame) return false; break;
            case kOther: if (!isOtherLauncherEntry(e)) return false; break;
            case kRoms: if (!isRomEntry(e)) return false; break;
            case kApps: if (!app) return false; break;
            case kFavorites: if (!e.favorite) return false; break;
            case kRecent: if (e.lastPlayedEpoch < 1) return false; break;
            case kCollection:
                if (std::find(e.collections.begin(), e.collections.end(), st.activeCollection) == e.collections.end())
                    return false;
                break;
            default: break;  // All, and values outside the table
        }
    }
    // The genre is matched as part of the entry's whole genre text, so "action" also accepts "RPG,
    // Action". Genre and search must both pass.
    if (!st.genreFilter.empty() && !containsIgnoreCase(e.genre, st.genreFilter)) return false;
    if (!st.searchText.empty()) {
        // Clearing keeps the buffer's capacity for the next entry. As the fields are joined by
        // spaces, a search may run across them: "halo shooter" finds title "Halo" with genre
        // "Shooter".
        joined.clear();
        joined.append(e.title).append(" ").append(e.genre).append(" ").append(e.platformTag).append(" ");
        joined.append(e.folderRel).append(" ").append(e.exeRel);
        if (!containsIgnoreCase(joined, st.searchText)) return false;
    }
    return true;
}

// Has to run before visibleWith, whose text matching relies on lowered needles. It works on a
// copy, so the caller's search field keeps its own case.
LibraryFilterState loweredNeedles(const LibraryFilterState& state) {
    LibraryFilterState st = state;
    st.genreFilter = lowerAscii(state.genreFilter);
    st.searchText = lowerAscii(state.searchText);
    return st;
}

}  // namespace

bool isEntryVisible(const GameEntry& e, const LibraryFilterState& state) {
    std::string joined;
    return visibleWith(e, loweredNeedles(state), joined);
}

std::vector<int> visibleEntryIndices(const std::vector<GameEntry>& games, const LibraryFilterState& state) {
    const LibraryFilterState st = loweredNeedles(state);
    std::string joined;
    std::vector<int> out;
    out.reserve(games.size());
    for (size_t i = 0; i < games.size(); ++i)
        if (visibleWith(games[i], st, joined)) out.push_back(int(i));
    return out;
}

namespace {

uint64_t sortKeyOf(const GameEntry& e, int32_t mode) {
    // Title order yields 0 for each entry, so a changed play time alters the fingerprint only in
    // the mode that sorts by it.
    return uint64_t(mode == 1 ? e.lastPlayedEpoch : mode == 2 ? e.playtimeSeconds : mode == 3 ? e.addedEpoch : 0);
}

uint64_t fingerprintStart(int32_t mode) { return mix(0x51ed27u, uint64_t(uint32_t(mode))); }

uint64_t fingerprintStep(uint64_t h, int index, const GameEntry& e, int32_t mode) {
    h = mix(h, uint64_t(index));
    h = mix(h, textHash(e.title));
    return mix(h, sortKeyOf(e, mode));
}

}  // namespace

// Same selection as the shorter overload, but reuses the caller's vector and fingerprints what it
// selects. The fingerprint equals sortInputFingerprint for this list as long as the list is still
// in ascending order and the mode is the same, since both go through the same start, step and
// closing size.
void visibleEntryIndices(const std::vector<GameEntry>& games, const LibraryFilterState& state, int32_t sortMode,
                         std::vector<int>& out, uint64_t& fingerprint) {
    const LibraryFilterState st = loweredNeedles(state);
    std::string joined;
    out.clear();
    out.reserve(games.size());
    uint64_t h = fingerprintStart(sortMode);
    for (size_t i = 0; i < games.size(); ++i) {
        if (!visibleWith(games[i], st, joined)) continue;
        out.push_back(int(i));
        h = fingerprintStep(h, int(i), games[i], sortMode);
    }
    fingerprint = mix(h, out.size());
}

bool sortsBefore(const GameEntry& a, const GameEntry& b, int32_t mode) {
    int64_t ka = 0, kb = 0;
    switch (mode) {
        case 1: ka = a.lastPlayedEpoch; kb = b.lastPlayedEpoch; break;
        case 2: ka = a.playtimeSeconds; kb = b.playtimeSeconds; break;
        case 3: ka = a.addedEpoch; kb = b.addedEpoch; break;
        default: break;
    }
    // Larger values go first, meaning latest played, longest played or latest added. Equal values,
    // and modes outside 1 to 3, fall back to the title.
    if (ka != kb) return ka > kb;
    return lessIgnoreCase(a.title, b.title);
}

void sortEntryIndices(std::vector<int>& indices, const std::vector<GameEntry>& games, int32_t mode) {
    // The indices must be valid for this games vector. std::sort is not stable, so entries that
    // tie on both key and title may come out in either order.
    std::sort(indices.begin(), indices.end(),
              [&](int a, int b) { return sortsBefore(games[size_t(a)], games[size_t(b)], mode); });
}

uint64_t sortInputFingerprint(const std::vector<int>& indices, const std::vector<GameEntry>& games, int32_t mode) {
    uint64_t h = fingerprintStart(mode);
    // Hashes the list in its current order, so it must be taken before sorting to compare with an
    // earlier unsorted one.
    for (int i : indices) h = fingerprintStep(h, i, games[size_t(i)], mode);
    return mix(h, indices.size());
}

// --- sidebar ---

SidebarCounts computeSidebarCounts(const std::vector<GameEntry>& games, bool showAppImages) {
    SidebarCounts c;
    for (const GameEntry& e : games) {
        const bool other = isOtherLauncherEntry(e);
        const bool rom = isRomEntry(e);
        const bool flatpak = e.sourceStore == "flatpak";
        if (e.missing && (e.isSteamGame || flatpak || other || rom)) continue;
        if (e.hidden) {
            // A hidden entry adds to this count alone and to none of the others.
            ++c.hidden;
            continue;
        }
        const bool app = e.isAppImage || flatpak;
        if (app) {
            // Counted before the switch is tested, so the apps row keeps its number while apps are
            // kept out of the other counts.
            ++c.appsEmulators;
            if (!showAppImages) continue;
        }
        // The chain puts an entry in one source group at most, with Steam first. An app that fits
        // none of them is not counted as installed, yet still adds to the totals below.
        if (e.isSteamGame) ++c.steam;
        else if (other) ++c.otherLaunchers;
        else if (rom) ++c.consoleRoms;
        else if (!app) ++c.installed;
        if (e.favorite) ++c.favorites;
        if (e.lastPlayedEpoch > 0) ++c.recentlyPlayed;
        ++c.all;
    }
    return c;
}

std::vector<SidebarLibraryRow> sidebarLibraryRows(const SidebarCounts& c, bool scanOtherStorefronts, bool scanRoms) {
    std::vector<SidebarLibraryRow> rows = {
        {"  All Games", kAll, c.all},
        {"  Installed Games", kInstalled, c.installed},
        {"  Steam Library", kSteam, c.steam},
    };
    // An optional row stays while it has entries even if its scan is off, and appears at zero when
    // the scan is on. A row's position is therefore no filter id: without both optional rows the
    // apps row is at index 3 but carries id 5.
    if (c.otherLaunchers > 0 || scanOtherStorefronts) rows.push_back({"  Other Launchers", kOther, c.otherLaunchers});
    if (c.consoleRoms > 0 || scanRoms) rows.push_back({"  Console ROMs", kRoms, c.consoleRoms});
    rows.push_back({"  Apps & Emulators", kApps, c.appsEmulators});
    rows.push_back({"  Favorites", kFavorites, c.favorites});
    rows.push_back({"  Recently Played", kRecent, c.recentlyPlayed});
    rows.push_back({"  Hidden Games", kHidden, c.hidden});
    return rows;
}

int sidebarRowTotal(int libraryRows, int collections) { return 1 + libraryRows + collections + 4 + 2; }

int collectionMemberCount(const std::vector<GameEntry>& games, const std::string& name) {
    int n = 0;
    for (const GameEntry& e : games)
        if (!e.hidden && !e.missing && std::find(e.collections.begin(), e.collections.end(), name) != e.collections.end())
            ++n;
    return n;
}

std::vector<int> recentEntryIndices(const std::vector<GameEntry>& games, size_t limit) {
    // A running top list: a few comparisons per entry, no sort of the library.
    std::vector<int> top;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& e = games[i];
        if (e.hidden || e.missing || e.lastPlayedEpoch <= 0) continue;
        // The list is kept newest first. With limit 2 and times 5, 9, 7 it grows from [5] to [9,
        // 5], then [9, 7, 5], and loses the 5. Passing over equal times keeps the earlier entry
        // ahead on a tie.
        auto pos = top.begin();
        while (pos != top.end() && games[size_t(*pos)].lastPlayedEpoch >= e.lastPlayedEpoch) ++pos;
        // Entries older than a full list end here, and a limit of 0 rejects everything.
        if (size_t(pos - top.begin()) >= limit) continue;
        top.insert(pos, int(i));
        if (top.size() > limit) top.pop_back();
    }
    return top;
}

std::string elapsedClock(int64_t seconds) {
    if (seconds < 1) seconds = 0;
    char buf[48];
    // Minutes run past 59 instead of turning into hours: 3725 seconds gives "62:05".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

// --- genre pills ---

std::string primaryGenre(const std::string& genre) {
    // Only the part before the first comma counts, with blanks trimmed: " Action , RPG" gives
    // "Action". Text that starts with a comma gives an empty genre, which genrePills drops.
    const size_t comma = genre.find(',');
    std::string_view g(genre.data(), comma == std::string::npos ? genre.size() : comma);
    size_t a = 0, b = g.size();
    while (a < b && isBlank(g[a])) ++a;
    while (b > a && isBlank(g[b - 1])) --b;
    return std::string(g.substr(a, b - a));
}

std::vector<std::pair<std::string, int>> genrePills(const std::vector<GameEntry>& games, size_t limit) {
    std::unordered_map<std::string, int> counts;
    for (const GameEntry& e : games) {
        if (e.hidden || e.missing || e.genre.empty()) continue;
        std::string g = primaryGenre(e.genre);
        // The length is in bytes, so accented letters use up the 22 sooner. Names are counted by
        // exact case.
        if (g.size() >= 1 && g.size() <= 22) ++counts[g];
    }
    std::vector<std::pair<std::string, int>> out;
    // Tests the distinct genres before the limit is applied; fewer than two give no pills at all.
    if (counts.size() < 2) return out;
    out.assign(counts.begin(), counts.end());
    // The map has no defined order, so ties are settled by name to keep the pills in the same
    // order for the same counts.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
    if (out.size() > limit) out.resize(limit);
    return out;
}

uint64_t genreInputFingerprint(const std::vector<GameEntry>& games) {
    uint64_t h = mix(0x9e11u, games.size());
    for (const GameEntry& e : games) {
        // Covers what genrePills reads, namely the two flags and the genre text, so a change in a
        // title or play time does not alter the result.
        h = mix(h, uint64_t(e.hidden) | uint64_t(e.missing) << 1);
        h = mix(h, e.genre.empty() ? 0 : textHash(e.genre));
    }
    return h;
}

// --- spotlight ---

bool spotlightAllowed(int32_t filter, bool showHeroSpotlight, bool searchEmpty, bool genreEmpty) {
    return (filter == kAll || filter == kInstalled || filter == kSteam) && showHeroSpotlight && searchEmpty &&
           genreEmpty;
}

// Prefers the latest played entry that has art, then the selected one, then the first that
// qualifies, and returns -1 if none does. An entry with art that was never played does not count
// for the first choice.
int spotlightEntryIndex(const std::vector<GameEntry>& games, int32_t filter, const std::string& selectedId) {
    auto qualifies = [&](const GameEntry& e) {
        if (e.hidden || e.missing) return false;
        if (filter == kSteam) return e.isSteamGame;
        if (filter == kInstalled) return !isAppEntry(e) && !isOtherLauncherEntry(e) && !isRomEntry(e) && !e.isSteamGame;
        return true;
    };
    int best = -1, selected = -1, first = -1;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& e = games[i];
        if (!qualifies(e)) continue;
        if (first < 0) first = int(i);
        if (selected < 0 && e.id == selectedId) selected = int(i);
        const bool art = !e.heroRel.empty() || !e.hostHeroPath.empty() || !e.coverRel.empty() || !e.hostCoverPath.empty();
        // The strict comparison keeps the lower index when two entries were played at the same
        // time.
        if (art && e.lastPlayedEpoch > 0 && (best < 0 || e.lastPlayedEpoch > games[size_t(best)].lastPlayedEpoch))
            best = int(i);
    }
    if (best >= 0) return best;
    if (selected >= 0) return selected;
    return first;
}

// --- badges and labels ---

bool hasSteamUpdateState(const GameEntry& e) { return e.isSteamGame && (e.steamUpdatePending || e.steamUpdating); }

CardBadge cardStatusBadge(const GameEntry& e, bool isRunning) {
    // The order sets the priority: a running game shows as running even if it is missing or
    // updating, and the plain source badges come only after the states.
    if (isRunning) return CardBadge::Running;
    if (e.missing) return CardBadge::Missing;
    if (e.isSteamGame && e.steamUpdating) return CardBadge::SteamUpdating;
    if (e.isSteamGame && e.steamUpdatePending) return CardBadge::SteamUpdate;
    if (e.isSteamGame) return CardBadge::Steam;
    if (e.isAppImage) return CardBadge::AppImage;
    if (e.sourceStore == "flatpak") return CardBadge::Flatpak;
    if (isRomEntry(e)) return CardBadge::Rom;
    if (isOtherLauncherEntry(e)) return CardBadge::Launcher;
    return CardBadge::None;
}

int downloadPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    // Returning early here caps the result at 100. Below that the division rounds down, so 999 of
    // 1000 gives 99 and 100 appears only at completion.
    if (done >= total) return 100;
    return int(done * 100 / total);
}

std::string cardStatusBadgeText(const GameEntry& e, CardBadge badge) {
    switch (badge) {
        case CardBadge::Running: return "RUNNING";
        case CardBadge::Missing: return "MISSING";
        case CardBadge::SteamUpdating:
            // With an unknown download size no percentage is shown, rather than a misleading 0%.
            if (e.steamBytesToDownload > 0)
                return "UPDATING " + std::to_string(downloadPercent(e.steamBytesDownloaded, e.steamBytesToDownload)) + "%";
            return "UPDATING";
        case CardBadge::SteamUpdate: return "UPDATE";
        case CardBadge::Steam: return "STEAM";
        case CardBadge::AppImage: return "APPIMAGE";
        case CardBadge::Flatpak: return "FLATPAK";
        case CardBadge::Rom: return e.platformTag.empty() ? "ROM" : e.platformTag;
        case CardBadge::Launcher: return e.platformTag.empty() ? "LAUNCHER" : e.platformTag;
        case CardBadge::None: break;
    }
    return {};
}

BadgeColors launcherBadgeColors(const std::string& store) {
    const Rgba8 text{245, 248, 255, 255};
    if (store == "gog") return {{76, 26, 108, 225}, {192, 112, 255, 195}, text};
    if (store == "xbox") return {{16, 88, 36, 228}, {72, 224, 114, 210}, text};
    if (store == "ea") return {{118, 26, 36, 225}, {246, 106, 118, 200}, text};
    if (store == "ubisoft" || store == "battlenet") return {{22, 54, 112, 225}, {96, 168, 252, 205}, text};
    // Stores without colours of their own share this neutral set.
    return {{34, 38, 48, 225}, {200, 210, 228, 180}, text};
}

BadgeColors protonTierColors(const std::string& tier) {
    const Rgba8 none{0, 0, 0, 0};
    // Tiers are matched in exact lower case; other text, including an empty tier, ends in the
    // neutral colours of the last line.
    if (tier == "platinum") return {{46, 92, 128, 228}, none, {224, 246, 255, 255}};
    if (tier == "gold") return {{138, 102, 18, 228}, none, {255, 242, 192, 255}};
    if (tier == "silver") return {{82, 88, 98, 225}, none, {236, 240, 246, 255}};
    if (tier == "bronze") return {{136, 66, 24, 225}, none, {255, 226, 200, 255}};
    if (tier == "native") return {{20, 110, 56, 225}, none, {220, 255, 232, 255}};
    if (tier == "borked") return {{148, 24, 28, 230}, none, {255, 215, 215, 255}};
    return {{38, 42, 52, 225}, none, {225, 232, 242, 255}};
}

std::string cardHintText(const GameEntry& e) {
    if (!e.genre.empty()) return e.genre;
    return e.metadataFetched ? "Right-click: Set Cover" : "Fetching box art...";
}

std::string cardPlayStripLabel(const GameEntry& e, bool isRunning) {
    if (isRunning) return "ACTIVE";
    if (e.isSteamGame && e.steamUpdating) return "UPDATING";
    if (e.isSteamGame && e.steamUpdatePending) return "UPDATE";
    return "> PLAY";
}

std::string cardSecondLine(const GameEntry& e, const std::string& playtimeText) {
    if (e.isSteamGame && e.steamUpdating) return "Updating via Steam...";
    if (e.isSteamGame && e.steamUpdatePending) return "Steam update available";
    if (e.playtimeSeconds > 0) return playtimeText + " played";
    return "Click PLAY to launch";
}

std::string listActionLabel(const GameEntry& e) {
    if (e.steamUpdating) return "UPDATING";
    if (e.steamUpdatePending) return "UPDATE";
    return "PLAY";
}

std::string listSourceLabel(const GameEntry& e) {
    if (!e.genre.empty()) return {};
    if (e.isAppImage) return "AppImage";
    if (e.isSteamGame) return "Steam Library";
    return "Portable";
}

std::string heroPlayLabel(const GameEntry& e) {
    if (e.isSteamGame && e.steamUpdating) return "Updating...";
    if (e.isSteamGame && e.steamUpdatePending) return "Update";
    return ">  Play";
}

std::string heroSubtitle(const GameEntry& e, const std::string& playtimeText) {
    // Falls back from developer to genre to a fixed phrase, so the line is never empty.
    std::string s = !e.developer.empty() ? e.developer : !e.genre.empty() ? e.genre : "Ready in your library";
    if (e.playtimeSeconds > 0) s += "  |  " + playtimeText + " played";
    return s;
}

std::string heroStatusText(const GameEntry& e) {
    std::string s = "READY";
    if (!e.protonDbTier.empty()) s += "  |  PROTONDB " + upperAscii(e.protonDbTier);
    return s;
}

// --- colours ---

Rgbf hsvToRgb(float h, float s, float v) {
    // fmod keeps the sign, so negative hues need the added turn: -10 becomes 350. Saturation and
    // value are expected between 0 and 1.
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360.0f;
    const float c = v * s;
    const float hp = h / 60.0f;
    // x is the second strongest channel and rises and falls within each pair of 60 degree sectors.
    // For hue 120 at full s and v, hp is 2, x is 0 and the result is pure green.
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    // Lifts the three channels equally so that the strongest one ends at v.
    const float m = v - c;
    return {r + m, g + m, b + m};
}

void placeholderCorners(int32_t hue, bool card, Rgbf out[4]) {
    struct Row { float off, s, v; };
    static const Row thumb[4] = {{0, 0.58f, 0.36f}, {24, 0.50f, 0.24f}, {-10, 0.55f, 0.18f}, {14, 0.62f, 0.13f}};
    static const Row cardRows[4] = {{0, 0.56f, 0.34f}, {22, 0.48f, 0.20f}, {-10, 0.55f, 0.14f}, {14, 0.62f, 0.10f}};
    const Row* rows = card ? cardRows : thumb;
    // A row's offset may push the hue below 0 or above 360; hsvToRgb wraps it, so hue 5 with
    // offset -10 becomes 355.
    for (int i = 0; i < 4; ++i) out[i] = hsvToRgb(float(hue) + rows[i].off, rows[i].s, rows[i].v);
}

// --- art cropping ---

UvRect coverCropUv(float boxW, float boxH, float texW, float texH) {
    const float box = boxH > 0 ? boxW / boxH : 1.0f;
    // An image without a usable height takes the box's own ratio, which makes the margin 0 and
    // shows it uncut.
    const float tex = texH < 1.0f ? box : texW / texH;
    if (tex > box) {
        // A square image in a 200 x 300 box keeps 0.667 of its width, so m is about 0.167 and u
        // runs from 0.167 to 0.833.
        const float m = (1.0f - box / tex) / 2.0f;
        return {m, 0.0f, 1.0f - m, 1.0f};
    }
    const float m = (1.0f - tex / box) / 2.0f;
    return {0.0f, m, 1.0f, 1.0f - m};
}

UvRect heroCropUv(float boxW, float boxH, float texW, float texH) {
    const float a = boxH > 0 ? boxW / boxH : 1.0f;
    const float r = texH < 1.0f ? a : texW / texH;
    if (r > a) {
        const float m = (1.0f - a / r) / 2.0f;
        return {m, 0.0f, 1.0f - m, 1.0f};
    }
    // Three times as much is cut at the bottom as at the top. With box ratio 4 and image ratio 2,
    // t is 0.2, so 0.1 goes at the top and 0.3 at the bottom.
    const float t = (1.0f - r / a) * 0.4f;
    return {0.0f, 0.5f * t, 1.0f, 1.0f - 1.5f * t};
}

// --- layout ---

float frameBodyHeight(float workHeight, bool controllerBar) {
    // The floor of 120 keeps the body height positive when the bars take up the whole window.
    return std::max(workHeight - kTopBarHeight - kFooterHeight - (controllerBar ? kControllerBarHeight : 0.0f), 120.0f);
}
float sidebarWidthFor(float workWidth) { return workWidth <= 1320.0f ? 226.0f : 244.0f; }
float mainAreaPaddingX(bool sidebarShown) { return sidebarShown ? 22.0f : 38.0f; }

TopBarLayout topBarLayout(float w, bool busy, float viewLabel, float metadataLabel, float leftEnd) {
    TopBarLayout l;
    l.search = std::clamp(0.24f * w, 180.0f, 320.0f);
    l.view = std::max(80.0f, viewLabel);
    l.metadata = std::max(busy ? 114.0f : 96.0f, metadataLabel);
    l.messages = std::clamp(0.16f * w, 148.0f, 230.0f);
    // Must add up the same gaps and widths as the bar is drawn with, because the centring and the
    // overrun below both rest on this sum.
    l.cluster = l.search + 10 + 90 + 8 + l.view + 8 + l.metadata + 8 + l.messages;
    // Centred in the window unless the left group reaches in; then the cluster starts 8 after that
    // group.
    l.start = std::max((w - l.cluster) / 2.0f, leftEnd + 8.0f);
    // On a narrow window (or one whose left group is long) the search field
    // gives up what the cluster would otherwise take of the Info Panel
    // button's place.
    const float overrun = l.start + l.cluster - (w - 104.0f - 14.0f - 8.0f);
    if (overrun > 0.0f) {
        // At w 1000 with short labels, not busy and leftEnd 200, the cluster is 700 wide and
        // starts at 208. It overruns 874 by 34, so the search field shrinks from 240 to 206. It
        // never goes below 120.
        const float give = std::min(overrun, l.search - 120.0f);
        l.search -= give;
        l.cluster -= give;
        // Then the messages pill, whose text ends in "...", down to 100.
        const float more = std::clamp(overrun - give, 0.0f, l.messages - 100.0f);
        // start is not moved after shrinking, so the room is gained at the right end. Once both
        // fields are at their floors, any overrun that is left remains.
        l.messages -= more;
        l.cluster -= more;
    }
    return l;
}

float updateButtonX(float width, float buttonWidth, const TopBarLayout& l) {
    const float r = width - 104.0f - 14.0f;
    const float x = r - buttonWidth - 8.0f;
    // A result of -1 means there is no room between the cluster and the Info Panel button. Needs
    // the layout after its shrinking.
    return x > l.start + l.cluster + 8.0f ? x : -1.0f;
}

int unreadBadgeNumber(int unread) { return std::min(unread, 99); }
int importPercent(uint64_t done, uint64_t total) { return downloadPercent(done, total); }

float footerSlotWidth(float available) { return std::clamp(available - 16.0f, 280.0f, 840.0f); }
bool footerShowsSitePill(float slotWidth) { return slotWidth >= 460.0f; }

// width holds the fixed width of a plain column and the least width of a stretching one. width and
// stretch must be equally long, since both are read by the same index.
std::vector<bool> listColumnsShown(float available, const std::vector<float>& width,
                                   const std::vector<float>& stretch, float pad, const std::vector<int>& dropOrder) {
    const size_t n = width.size();
    std::vector<bool> shown(n, true);
    auto gameFits = [&] {
        float fixed = 0.0f, weights = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            if (!shown[i]) continue;
            // Padding is charged for each shown column, so dropping one frees its padding as well
            // as its width.
            fixed += pad;
            if (stretch[i] > 0.0f) weights += stretch[i];
            else fixed += width[i];
        }
        const float room = available - fixed;
        if (weights <= 0.0f) return room >= 0.0f;
        // Every stretching column gets its share of the room by weight.
        for (size_t i = 0; i < n; ++i)
            if (shown[i] && stretch[i] > 0.0f && room * stretch[i] / weights < width[i]) return false;
        return true;
    };
    for (int drop : dropOrder) {
        // Checked before each drop, so no more columns go than needed. With 400 available, widths
        // 200, 100, 120, pad 10 and only the first stretching, the room is 150. Dropping the last
        // column raises it to 280, which fits.
        if (gameFits()) break;
        // Column 0 is never dropped, and indices out of range are ignored. If the list runs out
        // first, the remaining columns stay shown even if they do not fit.
        if (drop > 0 && size_t(drop) < n) shown[size_t(drop)] = false;
    }
    return shown;
}

float inspectorPanelWidth(float available, bool hasSelection, bool showInspector) {
    if (!hasSelection || !showInspector || available <= 740.0f) return 0.0f;
    return available < 1080.0f ? 352.0f : 394.0f;
}

float libraryPaneWidth(float workWidth, bool sidebarShown) {
    // A work width of 1280 with the sidebar leaves 1280 - 226 - 44 = 1010.
    return workWidth - (sidebarShown ? sidebarWidthFor(workWidth) : 0.0f) - 2.0f * mainAreaPaddingX(sidebarShown);
}

CardSize cardSizeFor(float cardScale) {
    const float w = std::floor(146.0f * cardScale);
    return {w, std::floor(1.5f * w)};
}

int gridColumnCount(float available, float cardWidth) {
    // n cards need n widths and n - 1 gaps of 14 within available - 8; adding one gap to both
    // sides gives this division. For 1010 and cards of 146 it is 1016 / 160, so 6. Very small or
    // negative room still gives one column.
    const int c = int(std::floor((available - 8.0f + 14.0f) / (14.0f + cardWidth)));
    return c < 2 ? 1 : c;
}

GridLayout gridLayoutFor(float available, CardSize base) {
    GridLayout g;
    g.columns = gridColumnCount(available, base.w);
    const float room = available - 8.0f;
    const float n = float(g.columns);
    const float spare = room - n * base.w - (n - 1.0f) * 14.0f;
    // Spare room widens the cards by a quarter at most, and never shrinks them. At 1010 with six
    // cards of 146 the spare is 56, so each grows by 9.3 and is floored to 155.
    const float grow = std::fmax(0.0f, std::fmin(spare / n, 0.25f * base.w));
    g.card.w = std::floor(base.w + grow);
    g.card.h = std::floor(1.5f * g.card.w);
    // Whatever the capped growth leaves over goes into the gaps. A single column has no gap to
    // compute, and skipping it avoids dividing by zero.
    if (g.columns > 1) g.gap = std::fmax(14.0f, std::floor((room - n * g.card.w) / (n - 1.0f)));
    return g;
}

// --- controller prompts ---

PromptContext promptContextFor(const PromptContextInputs& in) {
    // The first match wins, so sidebar focus hides the prompts of a dialog or page that is open at
    // the same time.
    if (in.sidebarPadFocus) return PromptContext::Sidebar;
    if (in.addGameModalOpen) return PromptContext::AddGameModal;
    if (in.libraryView && !in.detailPageOpen && in.installedBarFocus) return PromptContext::InstalledBar;
    // The detail page only exists in the Library view.
    if (in.libraryView && in.detailPageOpen) {
        if (in.moreMenuOpen) return PromptContext::MoreMenu;
        if (in.detailFocusZone == 1) return PromptContext::DetailTabs;
        if (in.detailFocusZone == 2) return PromptContext::DetailContent;
        return PromptContext::DetailHeader;
    }
    if (!in.libraryView) return PromptContext::OtherView;
    return PromptContext::Library;
}

// Pairs each button text with its action, in display order. Face and shoulder button names come
// from the labels passed in, so they follow the pad in use, while directions are fixed text.
std::vector<std::pair<std::string, std::string>> controllerPrompts(PromptContext c, const ButtonLabels& l) {
    const std::string lbrb = l.lb + "/" + l.rb;
    switch (c) {
        case PromptContext::Sidebar:
            return {{"Up/Down", "Choose Heading"}, {l.a, "Open Heading"}, {"Right/" + l.b, "Back to Games"},
                    {l.ls, "Hide Explorer"}};
        case PromptContext::AddGameModal:
            return {{"D-Pad/Stick", "Navigate"}, {l.a, "Click / Browse"}, {lbrb, "Modal Tab"}, {l.b, "Close"}};
        case PromptContext::InstalledBar:
            return {{"Left/Right", "Select Action"}, {l.a, "Open / Browse"}, {"Down", "Games"}, {"Left", "Explorer"}};
        case PromptContext::MoreMenu:
            return {{"Up/Down", "Choose Action"}, {l.a, "Select"}, {l.b, "Close Menu"}};
        case PromptContext::DetailTabs:
            return {{"Left/Right", "Switch Tab"}, {"Down/" + l.a, "Edit Tab Options"}, {"Up", "Play / Header"},
                    {l.b, "Library"}};
        case PromptContext::DetailContent:
            return {{"D-Pad/Stick", "Navigate Options"}, {l.a, "Toggle / Select"}, {l.b, "Back to Tabs"},
                    {lbrb, "Switch Tab"}, {"R-Stick", "Scroll"}};
        case PromptContext::DetailHeader:
            return {{"Left/Right", "FSR / Play / Fav / More"}, {l.a, "Activate"}, {"Down", "Tabs & Settings"},
                    {l.b, "Library"}, {l.x, "FSR/DLSS"}, {l.y, "Favorite"}};
        case PromptContext::OtherView:
            return {{"D-Pad/Stick", "Navigate Controls"}, {l.a, "Click / Browse"}, {l.view, "Explorer"},
                    {l.b, "Back to Library"}};
        case PromptContext::Library:
            return {{"D-Pad/Stick", "Browse"}, {l.a, "Details"}, {l.x, "Quick Play"}, {l.y, "Favorite"},
                    {lbrb, "Category"}, {l.ls, "Explorer"}, {l.rs, "Info"}, {l.view, "Grid/List"}};
    }
    // Reached only by a value outside the enumeration, which then shows no prompts.
    return {};
}

bool isWebLink(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

}  // namespace ql
