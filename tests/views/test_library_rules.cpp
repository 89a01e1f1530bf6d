// Rules of the library screens that need no window, as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "views/library_rules.h"

namespace ql {
namespace {

// Sets just the id and title; the other fields keep the defaults of GameEntry, so each test states
// the fields its rule depends on and nothing else.
GameEntry entry(const std::string& id, const std::string& title) {
    GameEntry e;
    e.id = id;
    e.title = title;
    return e;
}

// Turns a short kind name into the flags and store text that the rules read, with the id doubling
// as the title. A name that no branch knows, such as "local", falls through and leaves a plain
// entry with no store and no flags.
GameEntry kind(const std::string& id, const std::string& k) {
    GameEntry e = entry(id, id);
    // The comma operator keeps both assignments in one statement, so they share the condition and
    // the else chain can follow without braces.
    if (k == "steam") e.isSteamGame = true, e.sourceStore = "steam";
    else if (k == "appimage") e.isAppImage = true, e.sourceStore = "appimage";
    else if (k == "flatpak") e.sourceStore = "flatpak";
    else if (k == "rom") e.sourceStore = "rom";
    else if (k == "epic") e.sourceStore = "epic";
    else if (k == "hostlinked") e.hostInstallDir = "D:\\Games\\X";
    return e;
}

// Maps indices back to ids in the order given, so a failed comparison prints names and a wrong
// order fails as well as a wrong set. Each index must be valid for the same vector the rule was
// called with, since nothing checks the range here.
std::vector<std::string> idsOf(const std::vector<GameEntry>& games, const std::vector<int>& idx) {
    std::vector<std::string> out;
    for (int i : idx) out.push_back(games[size_t(i)].id);
    return out;
}

// A fixture library of every kind, hidden, missing, favourite and played.
std::vector<GameEntry> fixture() {
    // The order of the push_back calls matters: the filter table below compares whole lists, and
    // the visible indices are expected in library order. Adding an entry here also changes the
    // sidebar totals.
    std::vector<GameEntry> g;
    g.push_back(kind("local", "local"));
    g.push_back(kind("steam", "steam"));
    g.push_back(kind("app", "appimage"));
    g.push_back(kind("flat", "flatpak"));
    g.push_back(kind("rom", "rom"));
    g.push_back(kind("epic", "epic"));
    GameEntry hidden = kind("hidden_local", "local");
    hidden.hidden = true;
    g.push_back(hidden);
    GameEntry hiddenApp = kind("hidden_app", "appimage");
    hiddenApp.hidden = true;
    g.push_back(hiddenApp);
    // A missing Steam game drops out of every expected list and every count, while the missing
    // local one further down stays in both. The pair pins that difference.
    GameEntry missingSteam = kind("missing_steam", "steam");
    missingSteam.missing = true;
    g.push_back(missingSteam);
    GameEntry missingLocal = kind("missing_local", "local");
    missingLocal.missing = true;
    g.push_back(missingLocal);
    // Has a host install folder and the AppImage flag but no store text. The filters leave it out,
    // even the apps filter, yet the sidebar counts it under "all" and under apps, so lists and
    // counts deliberately differ for this entry.
    GameEntry missingLinked = kind("missing_linked", "hostlinked");
    missingLinked.missing = true;
    missingLinked.isAppImage = true;
    g.push_back(missingLinked);
    // The one entry that is a favourite, has been played and belongs to a collection, so filters
    // 6, 7 and 9 each have exactly this answer.
    GameEntry fav = kind("fav", "local");
    fav.favorite = true;
    fav.lastPlayedEpoch = 100;
    fav.collections = {"Co-Op"};
    g.push_back(fav);
    return g;
}

// Runs each filter number over the fixture with the two show switches and compares complete id
// lists, so an extra entry fails the test just as a lost one does.
TEST(LibraryRules, FilterMembershipTable) {
    const auto games = fixture();
    struct Case {
        int32_t filter;
        bool showApps;
        bool showHidden;
        std::vector<std::string> expected;
    };
    // The first three rows isolate the switches: turning apps off removes "app" and "flat", and
    // turning hidden on adds both hidden entries at their library positions. Row 42 shows that an
    // unknown filter number behaves like filter 0 instead of giving an empty list.
    const Case cases[] = {
        {0, true, false, {"local", "steam", "app", "flat", "rom", "epic", "missing_local", "fav"}},
        {0, false, false, {"local", "steam", "rom", "epic", "missing_local", "fav"}},
        {0, true, true, {"local", "steam", "app", "flat", "rom", "epic", "hidden_local", "hidden_app", "missing_local", "fav"}},
        {1, true, false, {"local", "missing_local", "fav"}},
        {2, true, false, {"steam"}},
        {3, true, false, {"epic"}},
        {4, true, false, {"rom"}},
        {5, false, false, {"app", "flat"}},  // apps always show in their own filter
        {6, true, false, {"fav"}},
        {7, true, false, {"fav"}},
        {8, false, false, {"hidden_local", "hidden_app"}},  // hidden apps even with apps off
        {42, true, false, {"local", "steam", "app", "flat", "rom", "epic", "missing_local", "fav"}},
    };
    for (const Case& c : cases) {
        LibraryFilterState st;
        st.filter = c.filter;
        st.showAppImages = c.showApps;
        st.showHiddenTemporarily = c.showHidden;
        EXPECT_EQ(idsOf(games, visibleEntryIndices(games, st)), c.expected) << "filter " << c.filter;
    }
    // Filter 9 takes its members from the named collection. A name that differs just in case
    // matches nothing, unlike the text search, which ignores ASCII case.
    LibraryFilterState col;
    col.filter = 9;
    col.activeCollection = "Co-Op";
    EXPECT_EQ(idsOf(games, visibleEntryIndices(games, col)), std::vector<std::string>{"fav"});
    col.activeCollection = "co-op";  // byte-for-byte
    EXPECT_TRUE(visibleEntryIndices(games, col).empty());
}

// Each search word sits in a different field of the two entries (folder, platform tag, executable
// path, title, genre), so a field dropped from the searched text makes one row fail.
TEST(LibraryRules, SearchAndGenreMatchAcrossFieldsIgnoringAsciiCase) {
    GameEntry a = entry("gta", "Grand Theft Auto");
    a.folderRel = "gta-vice-city";
    a.genre = "Action, Adventure";
    GameEntry b = entry("tetris", "Tetris");
    b.platformTag = "GBA";
    b.exeRel = "bin/Tetris.exe";
    const std::vector<GameEntry> games = {a, b};
    struct Case {
        std::string search, genre;
        std::vector<std::string> expected;
    };
    // For "auto action" the searched text must run "...theft auto action, adventure": the title
    // comes directly before the genre with one blank between. Reordering the joined fields would
    // break that row. An empty search or genre restricts nothing, so the last row returns both
    // entries.
    const Case cases[] = {
        {"VICE", "", {"gta"}},
        {"gba", "", {"tetris"}},
        {"tetris.EXE", "", {"tetris"}},
        {"auto action", "", {"gta"}},  // spans title and genre through the blank
        {"", "adventure", {"gta"}},
        {"", "ADV", {"gta"}},
        {"zzz", "", {}},
        {"", "", {"gta", "tetris"}},
    };
    for (const Case& c : cases) {
        LibraryFilterState st;
        st.searchText = c.search;
        st.genreFilter = c.genre;
        EXPECT_EQ(idsOf(games, visibleEntryIndices(games, st)), c.expected) << c.search << "/" << c.genre;
    }
}

// std::sort has undefined behaviour when its comparison is not a strict weak order, so every pair
// and triple of seven entries is tried for irreflexivity, asymmetry and transitivity. Mode 9
// covers a number with no order of its own.
TEST(LibraryRules, SortModesAreStrictWeakOrders) {
    std::vector<GameEntry> games;
    // Holds titles that become equal once lower-cased ("Apple" and "apple", "B" and "b") and one
    // that is a prefix of another, which is where a comparison most easily contradicts itself.
    const char* titles[] = {"banana", "Apple", "apple pie", "Cherry", "apple", "B", "b"};
    for (int i = 0; i < 7; ++i) {
        GameEntry e = entry("g" + std::to_string(i), titles[i]);
        // The remainders create ties on purpose: last-played runs 0, 10, 20, 0, 10, 20, 0 and
        // playtime alternates 0 and 50. Tied keys force the comparison into its fallback, which
        // has to stay consistent with the main key.
        e.lastPlayedEpoch = (i % 3) * 10;
        e.playtimeSeconds = (i % 2) * 50;
        e.addedEpoch = i;
        games.push_back(e);
    }
    for (int32_t mode : {0, 1, 2, 3, 9}) {
        for (size_t a = 0; a < games.size(); ++a) {
            EXPECT_FALSE(sortsBefore(games[a], games[a], mode));
            for (size_t b = 0; b < games.size(); ++b) {
                if (sortsBefore(games[a], games[b], mode)) EXPECT_FALSE(sortsBefore(games[b], games[a], mode));
                for (size_t c = 0; c < games.size(); ++c)
                    if (sortsBefore(games[a], games[b], mode) && sortsBefore(games[b], games[c], mode))
                        EXPECT_TRUE(sortsBefore(games[a], games[c], mode));
            }
        }
    }
    // Never-played entries fall back to the lower-cased title: apple before Banana.
    GameEntry apple = entry("a", "apple"), banana = entry("b", "Banana");
    // Compared as raw bytes the result would be reversed, because 'B' is 66 and 'a' is 97.
    EXPECT_TRUE(sortsBefore(apple, banana, 1));
    EXPECT_FALSE(sortsBefore(banana, apple, 1));
    EXPECT_TRUE(sortsBefore(entry("x", "App"), entry("y", "apple"), 0));  // proper prefix first
    // Its title sorts last, so it can lead in mode 1 only through its play time; mode 0 ignores
    // that time and puts it after "apple".
    GameEntry recent = entry("r", "zzz");
    recent.lastPlayedEpoch = 5;
    EXPECT_TRUE(sortsBefore(recent, apple, 1));
    EXPECT_FALSE(sortsBefore(recent, apple, 0));
}

// The fingerprint condenses everything the sort depends on: the indices in their order, the mode
// and the entries' keys. Each step changes one input and expects another value, so a change that
// could reorder the list does not go unnoticed.
TEST(LibraryRules, SortFingerprintFollowsTitlesAndKeys) {
    std::vector<GameEntry> games = {entry("a", "Alpha"), entry("b", "Beta")};
    const std::vector<int> idx = {0, 1};
    const uint64_t base = sortInputFingerprint(idx, games, 0);
    EXPECT_EQ(base, sortInputFingerprint(idx, games, 0));
    EXPECT_NE(base, sortInputFingerprint(idx, games, 1));
    games[0].title = "Zeta";
    EXPECT_NE(base, sortInputFingerprint(idx, games, 0));
    // Restores the title first, so the next difference can come from the playtime alone.
    games[0].title = "Alpha";
    const uint64_t mostPlayed = sortInputFingerprint(idx, games, 2);
    games[0].playtimeSeconds = 9;
    EXPECT_NE(mostPlayed, sortInputFingerprint(idx, games, 2));
    // The same two entries in the other order count as different input.
    EXPECT_NE(base, sortInputFingerprint({1, 0}, games, 0));
    // The one-pass form gives the same fingerprint as the two passes.
    uint64_t onePass = 0;
    std::vector<int> visible = {7, 8, 9};  // stale contents are replaced
    // This overload filters and fingerprints in one walk and writes both results through its
    // reference arguments. A default filter state lets both entries through, which is why the
    // result must equal idx.
    visibleEntryIndices(games, LibraryFilterState{}, 2, visible, onePass);
    EXPECT_EQ(visible, idx);
    EXPECT_EQ(onePass, sortInputFingerprint(visible, games, 2));
}

// Checks the count beside each sidebar row, then which rows appear. The second argument of the
// count call says whether apps belong in the "all" total.
TEST(LibraryRules, SidebarCountsAndRows) {
    auto games = fixture();
    // The fixture holds 12 entries; taking off the two hidden ones and missing_steam leaves 9.
    SidebarCounts c = computeSidebarCounts(games, true);
    // missing_linked (an AppImage linked in place) still counts; missing_steam does not.
    EXPECT_EQ(c.all, 9);
    EXPECT_EQ(c.installed, 3);  // local, missing_local, fav
    EXPECT_EQ(c.steam, 1);
    EXPECT_EQ(c.otherLaunchers, 1);
    EXPECT_EQ(c.consoleRoms, 1);
    EXPECT_EQ(c.appsEmulators, 3);  // app, flat, missing_linked
    EXPECT_EQ(c.favorites, 1);
    EXPECT_EQ(c.recentlyPlayed, 1);
    EXPECT_EQ(c.hidden, 2);
    // Without apps, "all" loses app, flat and missing_linked: 9 - 3 = 6. The apps row keeps its
    // own 3, since its filter lists apps whatever the switch says.
    c = computeSidebarCounts(games, false);
    EXPECT_EQ(c.all, 6);
    EXPECT_EQ(c.appsEmulators, 3);
    EXPECT_EQ(c.hidden, 2);

    // With all counts at zero there are 7 rows, and the two flags together add 2. A nonzero ROM
    // count adds one more in the middle of the list, so a row's position is not a fixed number.
    SidebarCounts none;
    EXPECT_EQ(sidebarLibraryRows(none, false, false).size(), 7u);
    EXPECT_EQ(sidebarLibraryRows(none, true, true).size(), 9u);
    none.consoleRoms = 2;
    const auto rows = sidebarLibraryRows(none, false, false);
    // Must stop the test on failure, because the next line reads rows[3].
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_STREQ(rows[3].label, "  Console ROMs");
    EXPECT_EQ(sidebarRowTotal(9, 2), 1 + 9 + 2 + 4 + 2);
    EXPECT_EQ(collectionMemberCount(games, "Co-Op"), 1);
}

// Times run from 100 to 600. Hiding g5 and marking g4 missing removes the two latest, so the three
// slots go to g3 (400), g2 (300) and g1 (200). The slots are filled after the exclusions, not
// before. An entry without a play time gives no row at all.
TEST(LibraryRules, RecentEntriesLatestThreeVisibleOnly) {
    std::vector<GameEntry> games;
    for (int i = 0; i < 6; ++i) {
        GameEntry e = entry("g" + std::to_string(i), "G");
        e.lastPlayedEpoch = (i + 1) * 100;
        games.push_back(e);
    }
    games[5].hidden = true;
    games[4].missing = true;
    EXPECT_EQ(idsOf(games, recentEntryIndices(games, 3)), (std::vector<std::string>{"g3", "g2", "g1"}));
    EXPECT_TRUE(recentEntryIndices(std::vector<GameEntry>{entry("x", "X")}, 3).empty());
}

TEST(LibraryRules, ElapsedClockAndCuts) {
    // 3725 s is 62 * 60 + 5, so minutes run on past 59 instead of turning into hours. Negative
    // time, as after a clock change, is held at zero.
    EXPECT_EQ(elapsedClock(3725), "62:05");
    EXPECT_EQ(elapsedClock(-40), "00:00");
    EXPECT_EQ(elapsedClock(0), "00:00");
    struct Cut {
        std::string in;
        size_t keep, limit;
        std::string out;
    };
    // Two limits work together: text up to the limit is returned whole, even when longer than the
    // keep length, and longer text is cut to the keep length plus three dots. So 30 bytes stay as
    // they are, while 31 become 27 + 3 = 30. In the last row the cut at 23 falls inside a
    // three-byte character and moves back to 22.
    const Cut cuts[] = {
        {std::string(30, 'a'), 27, 30, std::string(30, 'a')},
        {std::string(31, 'a'), 27, 30, std::string(27, 'a') + "..."},
        // A cut never splits a character: 26 ASCII + "é" (2 bytes) cut at 27 keeps 26.
        {std::string(26, 'a') + "\xC3\xA9" + "bcd", 27, 30, std::string(26, 'a') + "..."},
        {std::string(22, 'x') + "\xE2\x82\xAC" + "yy", 23, 26, std::string(22, 'x') + "..."},
    };
    for (const Cut& c : cuts) EXPECT_EQ(cutWithEllipsis(c.in, c.keep, c.limit), c.out) << c.in;
    // A trailing separator is skipped before the last part is taken, and both slash styles count.
    // A bare root has no last part, so it comes back whole.
    EXPECT_EQ(lastPathComponentOrWhole("D:\\Games\\Steam Library\\"), "Steam Library");
    EXPECT_EQ(lastPathComponentOrWhole("/home/deck/Games"), "Games");
    EXPECT_EQ(lastPathComponentOrWhole("/"), "/");
}

TEST(LibraryRules, FitWithEllipsisByWidth) {
    // 10 px per byte stands in for a font.
    const auto measure = [](std::string_view t) { return float(t.size()) * 10.0f; };
    struct Fit {
        std::string in;
        float width;
        std::string out;
    };
    // "Ashen Crown" at 90 keeps "Ashen ", loses the blank and ends at 80 px. With the accented
    // letter, 70 px leaves four bytes for text and the letter fits; 60 px leaves three, which
    // would split it, so the cut goes back to two.
    const Fit fits[] = {
        {"Ashen Crown", 110, "Ashen Crown"},     // fits exactly
        {"Ashen Crown", 90, "Ashen..."},         // blank before the cut dropped
        {"Chrome Drift", 90, "Chrome..."},
        {"abc", 20, "..."},                      // no room for any character
        {"ab\xC3\xA9" "cdef", 70, "ab\xC3\xA9..."},  // a two-byte letter kept whole
        {"ab\xC3\xA9" "cdef", 60, "ab..."},          // ... or dropped whole
        {"", 0, ""},
    };
    for (const Fit& f : fits) {
        const std::string got = fitWithEllipsis(f.in, f.width, measure);
        EXPECT_EQ(got, f.out) << f.in << " in " << f.width;
        // A lone "..." is excluded because it is returned even where it does not fit: it measures
        // 30 px in the 20 px row.
        if (got != "...") EXPECT_LE(measure(got), f.width) << f.in;
    }
}

// An empty title falls back to "G", and a trailing blank starts no second word. A leading accented
// letter is copied with both its bytes and keeps its case, as upper-casing touches ASCII alone;
// taking one byte would give broken UTF-8.
TEST(LibraryRules, InitialsTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "G"}, {"half life", "HL"}, {"Portal ", "P"}, {"doom", "D"}, {"\xC3\xA9lan vital", "\xC3\xA9V"},
    };
    for (const auto& [title, want] : cases) EXPECT_EQ(titleInitials(title), want) << title;
}

// A pill counts entries by the genre before the first comma, trimmed. "RPG, Action" therefore
// counts for RPG and not for Action, which gives Action 2, RPG 2 and action 1. Higher counts come
// first.
TEST(LibraryRules, GenrePillsCountPrimaryGenres) {
    std::vector<GameEntry> games;
    // The id is built from the current size, so every added entry gets a different one.
    auto add = [&](const std::string& genre, bool hidden = false) {
        GameEntry e = entry("g" + std::to_string(games.size()), "T");
        e.genre = genre;
        e.hidden = hidden;
        games.push_back(e);
    };
    add("Action, Adventure");
    add("  RPG  ");
    add("RPG, Action");
    add("Action");
    add(std::string(23, 'x'));  // too long
    add("Puzzle", true);        // hidden
    add("action");              // case-sensitive
    const auto pills = genrePills(games, 8);
    ASSERT_EQ(pills.size(), 3u);
    EXPECT_EQ(pills[0], (std::pair<std::string, int>{"Action", 2}));
    EXPECT_EQ(pills[1], (std::pair<std::string, int>{"RPG", 2}));
    EXPECT_EQ(pills[2], (std::pair<std::string, int>{"action", 1}));
    EXPECT_EQ(primaryGenre("  Shooter ,Action"), "Shooter");

    // Both entries have Action as their primary genre; the second genre of games[0] does not count
    // as another pill.
    std::vector<GameEntry> one = {games[0], games[3]};
    EXPECT_TRUE(genrePills(one, 8).empty());  // a single genre gives no pills
    std::vector<GameEntry> nine;
    // Genre i gets i + 1 entries, from 1 for Genre0 up to 9 for Genre8. With a limit of 8 the
    // rarest, Genre0, is the one dropped.
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k <= i; ++k) {
            GameEntry e = entry("n", "T");
            e.genre = "Genre" + std::to_string(i);
            nine.push_back(e);
        }
    const auto top = genrePills(nine, 8);
    ASSERT_EQ(top.size(), 8u);
    EXPECT_EQ(top.front().first, "Genre8");
    EXPECT_EQ(top.back().first, "Genre1");
}

// The choice goes from the latest played entry with art, to the selected entry, to the first that
// qualifies. The filter and the hidden flag apply before all three, and -1 means nothing
// qualifies.
TEST(LibraryRules, SpotlightChoice) {
    std::vector<GameEntry> games = {kind("local_a", "local"), kind("steam_a", "steam"), kind("local_b", "local")};
    EXPECT_EQ(spotlightEntryIndex(games, 0, ""), 0);             // first qualifying
    EXPECT_EQ(spotlightEntryIndex(games, 0, "local_b"), 2);      // selected
    // The selected entry is local, so under the Steam filter the selection is ignored and the
    // first Steam game is taken.
    EXPECT_EQ(spotlightEntryIndex(games, 2, "local_b"), 1);      // Steam filter: Steam only
    games[2].lastPlayedEpoch = 50;
    EXPECT_EQ(spotlightEntryIndex(games, 0, "local_a"), 0);      // played but without art
    games[2].coverRel = "Covers/local_b.png";
    EXPECT_EQ(spotlightEntryIndex(games, 0, "local_a"), 2);      // played with art wins
    // Hero art counts as art just as a cover does. Both local games now have art and the same
    // time, 50, so only their position decides.
    games[0].heroRel = "Covers/Heroes/a.png";
    games[0].lastPlayedEpoch = 50;
    EXPECT_EQ(spotlightEntryIndex(games, 1, ""), 0);             // equal times: earlier entry
    // Hiding both local games leaves steam_a, which filter 1 does not admit.
    games[0].hidden = games[2].hidden = true;
    EXPECT_EQ(spotlightEntryIndex(games, 1, ""), -1);
    EXPECT_TRUE(spotlightAllowed(0, true, true, true));
    EXPECT_FALSE(spotlightAllowed(3, true, true, true));
    EXPECT_FALSE(spotlightAllowed(0, true, false, true));
}

// Flags are added to one entry without clearing the earlier ones, so each expectation shows which
// state outranks the others: running before updating, and missing before updating.
TEST(LibraryRules, BadgePriorityAndTexts) {
    GameEntry s = kind("s", "steam");
    s.steamUpdating = true;
    s.steamUpdatePending = true;
    EXPECT_EQ(cardStatusBadge(s, true), CardBadge::Running);
    EXPECT_EQ(cardStatusBadge(s, false), CardBadge::SteamUpdating);
    // With no download size known the text has no percentage, which also avoids dividing by zero.
    EXPECT_EQ(cardStatusBadgeText(s, CardBadge::SteamUpdating), "UPDATING");
    s.steamBytesToDownload = 200;
    s.steamBytesDownloaded = 50;
    EXPECT_EQ(cardStatusBadgeText(s, CardBadge::SteamUpdating), "UPDATING 25%");
    // 900 of 200 bytes would be 450 %, so the figure is capped at 100.
    s.steamBytesDownloaded = 900;
    EXPECT_EQ(cardStatusBadgeText(s, CardBadge::SteamUpdating), "UPDATING 100%");
    s.missing = true;
    EXPECT_EQ(cardStatusBadge(s, false), CardBadge::Missing);
    // The platform tag replaces the plain "ROM" text when there is one.
    GameEntry rom = kind("r", "rom");
    EXPECT_EQ(cardStatusBadgeText(rom, cardStatusBadge(rom, false)), "ROM");
    rom.platformTag = "SNES";
    EXPECT_EQ(cardStatusBadgeText(rom, cardStatusBadge(rom, false)), "SNES");
    GameEntry epic = kind("e", "epic");
    EXPECT_EQ(cardStatusBadgeText(epic, cardStatusBadge(epic, false)), "LAUNCHER");
    EXPECT_EQ(cardStatusBadge(kind("l", "local"), false), CardBadge::None);
    EXPECT_EQ(cardStatusBadge(kind("f", "flatpak"), false), CardBadge::Flatpak);
    // Tier colours by exact stored text; shown upper-cased.
    EXPECT_EQ(protonTierColors("gold").fill.r, 138);
    EXPECT_EQ(protonTierColors("Gold").fill.r, 38);
    EXPECT_EQ(upperAscii("Gold"), "GOLD");
    EXPECT_EQ(launcherBadgeColors("battlenet").fill.b, 112);
    EXPECT_EQ(launcherBadgeColors("itch").fill.r, 34);
}

// Each label picks the first piece of information it has. The steps fill in one field at a time,
// so each line shows the new field taking over from the previous text.
TEST(LibraryRules, LabelsTable) {
    GameEntry e = entry("x", "X");
    EXPECT_EQ(cardHintText(e), "Fetching box art...");
    e.metadataFetched = true;
    EXPECT_EQ(cardHintText(e), "Right-click: Set Cover");
    e.genre = "RPG";
    EXPECT_EQ(cardHintText(e), "RPG");
    // The caller passes the playtime already formatted, but it is used only when playtimeSeconds
    // is above zero; here it is still 0.
    EXPECT_EQ(cardSecondLine(e, "2h 0m"), "Click PLAY to launch");
    e.playtimeSeconds = 7200;
    EXPECT_EQ(cardSecondLine(e, "2h 0m"), "2h 0m played");
    EXPECT_EQ(heroSubtitle(e, "2h 0m"), "RPG  |  2h 0m played");
    // The developer takes the place of the genre in the subtitle; the two are not shown together.
    e.developer = "Dev";
    EXPECT_EQ(heroSubtitle(e, "2h 0m"), "Dev  |  2h 0m played");
    e.protonDbTier = "platinum";
    EXPECT_EQ(heroStatusText(e), "READY  |  PROTONDB PLATINUM");
    EXPECT_EQ(cardPlayStripLabel(e, true), "ACTIVE");
    GameEntry s = kind("s", "steam");
    // A pending update changes the label in the card, the hero and the list, so all three must
    // agree on it.
    s.steamUpdatePending = true;
    EXPECT_EQ(cardPlayStripLabel(s, false), "UPDATE");
    EXPECT_EQ(heroPlayLabel(s), "Update");
    EXPECT_EQ(listActionLabel(s), "UPDATE");
    EXPECT_EQ(listSourceLabel(s), "Steam Library");
    EXPECT_EQ(listSourceLabel(kind("a", "appimage")), "AppImage");
    EXPECT_EQ(listSourceLabel(kind("l", "local")), "Portable");
}

// A crop returns the part of the texture to draw, as fractions from 0 to 1, so that the picture
// fills its box without being stretched.
TEST(LibraryRules, ArtCrops) {
    // A wide texture in a poster box is cut left and right.
    UvRect uv = coverCropUv(100, 150, 200, 100);
    EXPECT_NEAR(uv.u0, (1 - (100.0f / 150) / 2.0f) / 2, 1e-5);
    EXPECT_NEAR(uv.v0, 0, 1e-6);
    EXPECT_NEAR(uv.u1, 1 - uv.u0, 1e-5);
    // A tall texture in a wide box is cut top and bottom, evenly.
    uv = coverCropUv(200, 100, 100, 200);
    EXPECT_NEAR(uv.v0, (1 - 0.5f / 2) / 2, 1e-5);
    EXPECT_NEAR(uv.v1, 1 - uv.v0, 1e-5);
    // A texture with zero height has no ratio to divide by.
    uv = coverCropUv(50, 50, 10, 0);  // no height: whole image
    EXPECT_NEAR(uv.u0, 0, 1e-6);
    EXPECT_NEAR(uv.v1, 1, 1e-6);
    // The banner keeps more of the top of tall art.
    uv = heroCropUv(940, 188, 600, 900);
    const float a = 940.0f / 188, r = 600.0f / 900, t = (1 - r / a) * 0.4f;
    EXPECT_NEAR(uv.v0, 0.5f * t, 1e-5);
    EXPECT_NEAR(uv.v1, 1 - 1.5f * t, 1e-5);
    // The texture ratio 9.6 is above the banner's 5, so the cut moves to the sides and the height
    // stays whole.
    uv = heroCropUv(940, 188, 3840, 400);
    EXPECT_GT(uv.u0, 0.0f);
    EXPECT_NEAR(uv.v0, 0, 1e-6);
}

// A hue above 360 has to wrap before conversion, or corner 1 would get a colour that does not
// match its hue of 14.
TEST(LibraryRules, PlaceholderColoursWrapHue) {
    Rgbf c[4];
    placeholderCorners(350, false, c);
    const Rgbf tr = hsvToRgb(14, 0.50f, 0.24f);  // 350 + 24 wraps to 14
    EXPECT_NEAR(c[1].r, tr.r, 1e-5);
    EXPECT_NEAR(c[1].g, tr.g, 1e-5);
    const Rgbf red = hsvToRgb(0, 1, 1);
    EXPECT_NEAR(red.r, 1, 1e-6);
    EXPECT_NEAR(red.g, 0, 1e-6);
}

// Values are taken on both sides of each breakpoint, so moving a limit by one pixel fails here.
TEST(LibraryRules, FrameLayoutTable) {
    EXPECT_EQ(sidebarWidthFor(1320), 226);
    EXPECT_EQ(sidebarWidthFor(1321), 244);
    EXPECT_EQ(frameBodyHeight(200, false), 120);
    // 270 - 48 - 68 - 34 is exactly 120, the smallest body height; the 200 px window above it is
    // held at that minimum.
    EXPECT_EQ(frameBodyHeight(236 + 34, true), 120);
    EXPECT_EQ(frameBodyHeight(800, true), 800 - 48 - 68 - 34);
    EXPECT_EQ(mainAreaPaddingX(true), 22);
    EXPECT_EQ(mainAreaPaddingX(false), 38);
    // Search takes 24 % and messages 16 % of the 1280 px. With the fixed buttons and gaps the
    // cluster is 812 px wide, so centring starts it at 234.
    TopBarLayout l = topBarLayout(1280, false);
    EXPECT_FLOAT_EQ(l.search, 307.2f);
    EXPECT_FLOAT_EQ(l.messages, 204.8f);
    EXPECT_FLOAT_EQ(l.cluster, 307.2f + 10 + 90 + 8 + 80 + 8 + 96 + 8 + 204.8f);
    EXPECT_FLOAT_EQ(l.start, (1280 - l.cluster) / 2);
    // At the minimum width the cluster stops before the Info Panel button.
    l = topBarLayout(900, false);
    EXPECT_LE(l.start + l.cluster, 900 - 104 - 14 - 8);
    l = topBarLayout(700, true);
    EXPECT_FLOAT_EQ(l.start, 130);  // never further left than 130
    // Nor over the left group: the import progress button after the toggle.
    l = topBarLayout(900, false, 0, 0, 234);
    EXPECT_GE(l.start, 242);
    EXPECT_LE(l.start + l.cluster, 900 - 104 - 14 - 8);
    // A negative x means there is no room for the button, so it has to be tested before the value
    // is used as a position.
    EXPECT_LT(updateButtonX(700, 80, l), 0);
    EXPECT_GT(updateButtonX(1900, 80, topBarLayout(1900, false)), 0);
    EXPECT_EQ(unreadBadgeNumber(150), 99);
    // A total of zero gives 0 instead of a division by zero. 300 of 200 is capped at 100, and a
    // third is rounded down to 33.
    EXPECT_EQ(importPercent(5, 0), 0);
    EXPECT_EQ(importPercent(300, 200), 100);
    EXPECT_EQ(importPercent(1, 3), 33);
    EXPECT_EQ(footerSlotWidth(100), 280);
    EXPECT_EQ(footerSlotWidth(2000), 840);
    EXPECT_FALSE(footerShowsSitePill(459));
    EXPECT_TRUE(footerShowsSitePill(460));
    // The panel disappears completely at 740 px and below, and also when either flag is off,
    // however wide the area is.
    EXPECT_EQ(inspectorPanelWidth(740, true, true), 0);
    EXPECT_EQ(inspectorPanelWidth(741, true, true), 352);
    EXPECT_EQ(inspectorPanelWidth(1080, true, true), 394);
    EXPECT_EQ(inspectorPanelWidth(1200, false, true), 0);
    EXPECT_EQ(inspectorPanelWidth(1200, true, false), 0);
    // 146 by 219 is the 2:3 shape of a poster.
    const CardSize card = cardSizeFor(1.0f);
    EXPECT_EQ(card.w, 146);
    EXPECT_EQ(card.h, 219);
    EXPECT_EQ(gridColumnCount(1000, 146), 6);
    EXPECT_EQ(gridColumnCount(159, 146), 1);
    EXPECT_EQ(gridColumnCount(310, 146), 1);  // (310 - 8 + 14) / 160 = 1.97 -> 1
    // (314 - 8 + 14) / 160 is exactly 2, so this is the narrowest width with two columns.
    EXPECT_EQ(gridColumnCount(314, 146), 2);
}

// The flags pile up on one input and are not reset, so each new context is shown to win over those
// set before it. The sidebar comes out on top, then the add dialog, then the view itself.
TEST(LibraryRules, ControllerPromptContexts) {
    // The labels are filled by position, so their order must match the fields. Prompts such as
    // "LB/RB" are put together from these texts.
    const ButtonLabels l{"A", "B", "X", "Y", "LB", "RB", "View", "LS", "RS"};
    PromptContextInputs in;
    EXPECT_EQ(promptContextFor(in), PromptContext::Library);
    EXPECT_EQ(controllerPrompts(PromptContext::Library, l).size(), 8u);
    EXPECT_EQ(controllerPrompts(PromptContext::Library, l)[4].first, "LB/RB");
    in.detailPageOpen = true;
    EXPECT_EQ(promptContextFor(in), PromptContext::DetailHeader);
    in.detailFocusZone = 1;
    EXPECT_EQ(promptContextFor(in), PromptContext::DetailTabs);
    EXPECT_EQ(controllerPrompts(PromptContext::DetailTabs, l)[1].first, "Down/A");
    in.moreMenuOpen = true;
    EXPECT_EQ(promptContextFor(in), PromptContext::MoreMenu);
    in.libraryView = false;  // the detail page only exists in the Library view
    EXPECT_EQ(promptContextFor(in), PromptContext::OtherView);
    in.addGameModalOpen = true;
    EXPECT_EQ(promptContextFor(in), PromptContext::AddGameModal);
    in.sidebarPadFocus = true;
    EXPECT_EQ(promptContextFor(in), PromptContext::Sidebar);
    EXPECT_EQ(controllerPrompts(PromptContext::Sidebar, l)[2].first, "Right/B");
}

TEST(LibraryRules, WebLinksOnlyHttp) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/x", true}, {"http://example.org", true}, {"file:///C:/Windows/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false}, {"javascript:alert(1)", false}, {"HTTPS://x", false},
        {"", false}, {" https://x", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(isWebLink(url), ok) << url;
}

}  // namespace
}  // namespace ql

namespace ql::test {
namespace {

// Drops columns one by one until the stretch columns reach their minimum widths in the room that
// is left. Columns absent from the drop order, here 0 and 4, stay even when they do not fit.
TEST(LibraryRules, ListColumnsDropLeastUsefulFirst) {
    // Game stretch 2, Genre stretch 1, three fixed columns; 10 px padding each.
    const std::vector<float> width = {100, 40, 60, 80, 50}, stretch = {2, 1, 0, 0, 0};
    // Column 3 goes first, then 2, then 1. At 200 px, with 3 and 2 gone, Game would still get just
    // 80, so Genre goes too.
    const std::vector<int> order = {3, 2, 1};
    struct Case {
        float available;
        std::vector<bool> want;
    } cases[] = {
        {500, {true, true, true, true, true}},     // 240 fixed, 260 room: Game 173
        {380, {true, true, true, false, true}},    // Game would get 93
        {280, {true, true, false, false, true}},
        {200, {true, false, false, false, true}},  // Game alone with the last fixed one
        {50, {true, false, false, false, true}},   // Game and what the order keeps never drop
    };
    for (const Case& c : cases)
        EXPECT_EQ(listColumnsShown(c.available, width, stretch, 10, order), c.want) << c.available;
}

}  // namespace
}  // namespace ql::test
