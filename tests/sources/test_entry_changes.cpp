// The merge of background results into the library: each case lets a worker
// change its copy, lets the user change the library meanwhile, merges, and
// looks at what the library holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "sources/entry_changes.h"

namespace ql {
namespace {

// The executable doubles as the sole candidate. The hue comes from the id, which the taken-id case
// relies on when it checks that a renamed entry's hue follows its new id.
GameEntry folderGame(const std::string& id, const std::string& folder, const std::string& exe) {
    GameEntry e;
    e.id = id;
    e.title = folder;
    e.folderRel = folder;
    e.exeRel = exe;
    e.candidateExes = {exe};
    e.accentHue = computeAccentHue(id);
    return e;
}

// Positions matter: alpha is 0, beta 1 and steam_10 2, and the cases index by them. Another entry
// here would shift the expected sizes and the index 3 of an added game.
std::vector<GameEntry> baseLibrary() {
    GameEntry steam;
    steam.id = "steam_10";
    steam.title = "Ten";
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    steam.steamAppId = 10;
    steam.notes = "mine";
    steam.playtimeSeconds = 3600;
    return {folderGame("alpha", "Alpha", "alpha.exe"), folderGame("beta", "Beta", "beta.exe"), steam};
}

const GameEntry* byId(const std::vector<GameEntry>& games, const std::string& id) {
    for (const GameEntry& e : games)
        if (e.id == id) return &e;
    return nullptr;
}

using Edit = std::function<void(std::vector<GameEntry>&)>;
using Check = std::function<void(const std::vector<GameEntry>&, const MergeOutcome&)>;

struct Case {
    const char* name;
    Edit work;       // what the scan did to its copy
    Edit meanwhile;  // what the user did to the library while it ran
    Check expect;
};

TEST(MergeChanges, AppliesWhatTheLibraryStillHoldsAndKeepsTheUsersEdits) {
    const Case cases[] = {
        {"add",
         [](auto& g) { g.push_back(folderGame("gamma", "Gamma", "gamma.exe")); },
         [](auto&) {},
         [](const auto& g, const MergeOutcome& out) {
             // A failed ASSERT leaves just this lambda, before g[3] is read past the end; the loop
             // then goes on to the next case.
             ASSERT_EQ(g.size(), 4u);
             EXPECT_EQ(g[3].id, "gamma");
             EXPECT_EQ(out.added, (std::vector<size_t>{3}));
         }},
        {"update",
         [](auto& g) {
             g[0].exeRel = "bin/alpha.exe";
             g[0].candidateExes = {"bin/alpha.exe"};
         },
         [](auto&) {},
         [](const auto& g, const MergeOutcome& out) {
             EXPECT_EQ(g[0].exeRel, "bin/alpha.exe");
             EXPECT_EQ(g[0].candidateExes, (std::vector<std::string>{"bin/alpha.exe"}));
             EXPECT_EQ(out.changed, (std::vector<size_t>{0}));
             EXPECT_EQ(out.keptMeanwhile, 0u);
         }},
        {"missing",
         [](auto& g) { g[1].missing = true; },
         [](auto&) {},
         [](const auto& g, const MergeOutcome& out) {
             EXPECT_TRUE(g[1].missing);
             EXPECT_EQ(out.nowMissing, (std::vector<size_t>{1}));
         }},
        {"a user edit to the same field meanwhile",
         [](auto& g) {
             g[0].exeRel = "bin/alpha.exe";
             g[0].coverRel = "Games/Alpha/cover.png";
         },
         [](auto& g) { g[0].exeRel = "tools/picked.exe"; },
         [](const auto& g, const MergeOutcome& out) {
             // The scan saw alpha.exe and wants bin/alpha.exe, but the library now holds
             // tools/picked.exe, so the value the scan started from is gone and the user's pick
             // stands. Conflicts are settled field by field: the cover of the same entry still
             // goes in.
             EXPECT_EQ(g[0].exeRel, "tools/picked.exe");
             EXPECT_EQ(g[0].coverRel, "Games/Alpha/cover.png");  // the field the user left is set
             EXPECT_EQ(out.keptMeanwhile, 1u);
         }},
        {"an entry removed meanwhile",
         [](auto& g) {
             g[1].missing = true;
             g[1].exeRel = "other.exe";
         },
         [](auto& g) { g.erase(g.begin() + 1); },
         [](const auto& g, const MergeOutcome& out) {
             // Both changes to beta are dropped, not applied to what now sits at its old position
             // 1, which is steam_10.
             ASSERT_EQ(g.size(), 2u);
             EXPECT_EQ(byId(g, "beta"), nullptr);
             EXPECT_TRUE(out.changed.empty());
             EXPECT_FALSE(g[0].missing);
         }},
        {"entries moved meanwhile: found by key, not by position",
         [](auto& g) { g[2].lastPlayedEpoch = 99; },
         [](auto& g) { g.insert(g.begin(), folderGame("first", "First", "first.exe")); },
         [](const auto& g, const MergeOutcome&) {
             // The insert pushes steam_10 from 2 to 3 and puts beta at 2, so writing by the old
             // position would date the wrong game.
             ASSERT_NE(byId(g, "steam_10"), nullptr);
             EXPECT_EQ(byId(g, "steam_10")->lastPlayedEpoch, 99);
             EXPECT_EQ(byId(g, "first")->lastPlayedEpoch, 0);
         }},
        {"an id taken meanwhile by another game",
         [](auto& g) { g.push_back(folderGame("portal", "Portal", "portal.exe")); },
         [](auto& g) {
             // The id is the same, but folder and executable differ ("." and Portal.exe against
             // Portal and portal.exe), so this is another game and the scan's entry must not be
             // folded into it.
             GameEntry loose = folderGame("portal", ".", "Portal.exe");
             loose.title = "Portal (loose)";
             g.push_back(loose);
         },
         [](const auto& g, const MergeOutcome& out) {
             ASSERT_EQ(g.size(), 5u);
             EXPECT_EQ(g[3].id, "portal");
             EXPECT_EQ(g[3].title, "Portal (loose)");
             // The entry already in the library keeps its id and the incoming one gets a new one
             // starting with portal_; rfind with position 0 is a starts-with test. The hue has to
             // be computed again, since the one folderGame gave belongs to the id portal.
             EXPECT_NE(g[4].id, "portal");
             EXPECT_EQ(g[4].id.rfind("portal_", 0), 0u) << g[4].id;
             EXPECT_EQ(g[4].accentHue, computeAccentHue(g[4].id));
             EXPECT_EQ(g[4].folderRel, "Portal");
             EXPECT_EQ(out.added, (std::vector<size_t>{4}));
         }},
        {"an add whose game came in meanwhile updates it",
         [](auto& g) {
             GameEntry n = folderGame("gamma", "Gamma", "gamma.exe");
             n.coverRel = "Games/Gamma/cover.jpg";
             g.push_back(n);
         },
         [](auto& g) {
             GameEntry mine = folderGame("gamma", "Gamma", "gamma.exe");
             mine.title = "Gamma (my title)";
             mine.missing = true;
             g.push_back(mine);
         },
         [](const auto& g, const MergeOutcome& out) {
             ASSERT_EQ(g.size(), 4u);
             // The add turns into an update: the user's title stays, the empty cover is filled,
             // and missing is cleared because the scan has the game as present. The index lands in
             // changed, not in added.
             EXPECT_EQ(g[3].title, "Gamma (my title)");
             EXPECT_EQ(g[3].coverRel, "Games/Gamma/cover.jpg");
             EXPECT_FALSE(g[3].missing);
             EXPECT_TRUE(out.added.empty());
             EXPECT_EQ(out.changed, (std::vector<size_t>{3}));
         }},
        {"an add whose game the user put in ahead of the others meanwhile",
         [](auto& g) { g.push_back(folderGame("gamma", "Gamma", "gamma.exe")); },
         [](auto& g) { g.insert(g.begin(), folderGame("gamma", "Gamma", "mine.exe")); },
         [](const auto& g, const MergeOutcome& out) {
             // Four is the base three plus one gamma, not two. The match is found at position 0
             // although its executable differs from the scan's, and mine.exe stays.
             ASSERT_EQ(g.size(), 4u);
             EXPECT_EQ(g[0].exeRel, "mine.exe");
             EXPECT_TRUE(out.added.empty());
         }},
        {"fields the scan does not own never travel",
         [](auto& g) { g[2].lastPlayedEpoch = 5; },
         [](auto& g) {
             g[2].notes = "typed meanwhile";
             g[2].favorite = true;
             g[2].playtimeSeconds = 7200;
         },
         [](const auto& g, const MergeOutcome&) {
             // The scan's copy has no notes and a playtime of 0, and these gaps must not be
             // written back over the user's values.
             EXPECT_EQ(g[2].notes, "typed meanwhile");
             EXPECT_TRUE(g[2].favorite);
             EXPECT_EQ(g[2].playtimeSeconds, 7200);
             EXPECT_EQ(g[2].lastPlayedEpoch, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GameEntry> live = baseLibrary();
        // This copy stays untouched as the baseline for the diff; the work changes a second one.
        const std::vector<GameEntry> copy = copyScannedFields(live);
        std::vector<GameEntry> scanned = copy;
        c.work(scanned);
        // The diff is taken before the user's edit, so the change list knows nothing of it and
        // mergeChanges has to notice it by looking at live.
        ChangeList changes = diffScannedEntries(copy, scanned);
        c.meanwhile(live);
        const MergeOutcome out = mergeChanges(live, changes);
        c.expect(live, out);
    }
}

TEST(MergeChanges, TwoResultsInFlightGiveOneEntryAndTheLaterSeesTheEarlier) {
    // Both scans took their copy before either came back.
    std::vector<GameEntry> live = baseLibrary();
    const std::vector<GameEntry> copy = copyScannedFields(live);
    std::vector<GameEntry> first = copy, second = copy;
    for (auto* s : {&first, &second}) {
        s->push_back(folderGame("gamma", "Gamma", "gamma.exe"));
        (*s)[0].exeRel = "bin/alpha.exe";
    }
    second[1].missing = true;  // the later scan also saw Beta go
    // Both diffs use the same baseline, so b again adds gamma and again moves alpha.exe to
    // bin/alpha.exe, although a will already have done both.
    ChangeList a = diffScannedEntries(copy, first);
    ChangeList b = diffScannedEntries(copy, second);

    const MergeOutcome outA = mergeChanges(live, a);
    EXPECT_EQ(outA.added.size(), 1u);
    // Alpha goes from alpha.exe to bin/alpha.exe to picked.exe. When b arrives, the value matches
    // neither its old nor its new one, so b leaves it alone.
    live[0].exeRel = "picked.exe";  // the user picks between the two results
    const MergeOutcome outB = mergeChanges(live, b);
    EXPECT_TRUE(outB.added.empty());
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(live[3].id, "gamma");
    EXPECT_EQ(live[0].exeRel, "picked.exe");
    EXPECT_TRUE(live[1].missing);
    EXPECT_EQ(outB.nowMissing, (std::vector<size_t>{1}));
}

// Results addressed by id (a lookup, the Steam poll) whose positions moved:
// an entry removed meanwhile shifts every later one.
TEST(MergeChanges, ChangesByIdFindTheirEntriesWhereverTheyMoved) {
    std::vector<GameEntry> live = baseLibrary();
    ChangeList changes;
    // The hints are the positions at the time of asking. The last row names an id the library
    // never held, with a hint one past its last entry.
    for (const auto& [id, hint, genre] : {std::tuple<std::string, size_t, std::string>{"beta", 1, "Puzzle"},
                                          {"steam_10", 2, "Racing"},
                                          {"alpha", 0, "Action"},
                                          {"gone", 3, "Lost"}}) {
        EntryChange c;
        c.id = id;
        c.hint = hint;
        c.sets.push_back({EntryField::Genre, std::string(), genre});
        changes.changes.push_back(std::move(c));
    }
    live.erase(live.begin());  // the user removed Alpha meanwhile: it stays removed
    // The order is now beta, delta, steam_10: beta's hint 1 points at delta and alpha's hint 0 at
    // beta, while steam_10's hint 2 is right again. A hint therefore has to be checked against the
    // id.
    live.insert(live.begin() + 1, folderGame("delta", "Delta", "delta.exe"));
    const MergeOutcome out = mergeChanges(live, changes);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(byId(live, "alpha"), nullptr);
    EXPECT_EQ(byId(live, "beta")->genre, "Puzzle");
    EXPECT_EQ(byId(live, "steam_10")->genre, "Racing");
    EXPECT_EQ(byId(live, "delta")->genre, "");
    EXPECT_EQ(out.changed.size(), 2u);
}

TEST(CopyScannedFields, CarriesWhatScannersReadAndNothingOfTheUsers) {
    GameEntry e = baseLibrary()[2];
    e.hostInstallDir = "C:\\Steam\\common\\Ten";
    e.coverRel = "covers/steam_10.png";
    e.description = "long text";
    e.collections = {"RPG"};
    e.launchArgs = "-windowed";
    // Copied by value, since front() refers into a temporary vector that dies at the end of this
    // statement.
    const GameEntry copy = copyScannedFields({e}).front();
    EXPECT_EQ(copy.id, e.id);
    EXPECT_EQ(copy.hostInstallDir, e.hostInstallDir);
    EXPECT_EQ(copy.coverRel, e.coverRel);
    EXPECT_EQ(copy.steamAppId, 10);
    EXPECT_EQ(copy.accentHue, e.accentHue);
    EXPECT_TRUE(copy.notes.empty());
    EXPECT_TRUE(copy.description.empty());
    EXPECT_TRUE(copy.collections.empty());
    EXPECT_TRUE(copy.launchArgs.empty());
    EXPECT_EQ(copy.playtimeSeconds, 0);
}

}  // namespace
}  // namespace ql
