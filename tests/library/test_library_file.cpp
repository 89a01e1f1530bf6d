/*
 * Tests how the launcher's library is read from and saved to disk, using real files in temporary
 * folders. The load tests write exact bytes, load them and compare the resulting config and game
 * entries; the save tests go the other way and inspect the written text, often loading it again.
 * Small helpers build one-member documents, so a table row can state a JSON value and the value it
 * must become. The last tests put obstacles in the way of a save, such as open handles, links and
 * taken names, and check that a complete library remains. The write hook is set outside any
 * object, so the test that installs it also removes it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>

#include "library/json.h"
#include "library/library_file.h"
#include "platform/host.h"
#include "support/held_file.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Takes UTF-8 and converts it, because a narrow fs::path is read in the system code page on
// Windows. An error counts as not existing instead of throwing.
bool exists(const std::string& utf8) {
    std::error_code ec;
    return fs::exists(fs::path(utf8ToWide(utf8)), ec);
}

// Sorting is needed because directory iteration has no defined order and callers compare whole
// lists. If the folder cannot be opened, the result is empty.
std::vector<std::string> namesIn(const test::TempDir& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path(), ec)) names.push_back(wideToUtf8(e.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

// A document with one game and one setting that differ from the defaults, so
// tests can tell which file was read.
std::string marked(const std::string& mark) {
    // The mark is pasted in without JSON escaping, so it must hold no quote, backslash or control
    // character. It ends up both as the API key and as the game id, which lets a test check that
    // config and games came from the same file.
    return R"({"version":1,"config":{"steamGridDbApiKey":")" + mark + R"("},"games":[{"id":")" + mark + R"(","title":"T"}]})";
}

// Bundles the outcome of one load. A test that needs to see what a load leaves alone fills config
// and games first and calls loadLibrary itself, as loadIn always starts from defaults.
struct Loaded {
    bool ok = false;
    LauncherConfig config;
    std::vector<GameEntry> games;
};

Loaded loadIn(const test::TempDir& dir) {
    Loaded l;
    l.ok = loadLibrary(dir.str(), l.config, l.games);
    return l;
}

// Uses EXPECT because the ASSERT macros return without a value and so only compile in void
// functions. The text goes under the current name, lumaro.json, in a folder of its own, so no
// earlier document can influence the result.
Loaded loadText(const std::string& text) {
    test::TempDir dir;
    EXPECT_TRUE(test::writeFile(dir.sub("lumaro.json"), text));
    return loadIn(dir);
}

// One game object holding `members` besides its id, loaded alone.
GameEntry loadGame(const std::string& members, const std::string& id = "g") {
    // The comma is added only when members follow the id. With members "steamAppId":570 the text
    // is {"games":[{"id":"g","steamAppId":570}]}; with none it ends right after the id, since a
    // trailing comma would not be valid JSON.
    Loaded l = loadText(R"({"games":[{"id":")" + id + "\"" + (members.empty() ? "" : ",") + members + "}]}");
    EXPECT_TRUE(l.ok) << members;
    // Returning a default entry avoids indexing an empty vector. The recorded failure still marks
    // the test as failed, and the caller's own comparisons may then fail too.
    if (l.games.size() != 1) {
        ADD_FAILURE() << "no entry for " << members;
        return GameEntry();
    }
    return l.games[0];
}

// An empty argument gives {"config":{}}, which is a present but empty config. That is a different
// case from a document without the key: missing settings are reset instead of kept.
LauncherConfig loadConfig(const std::string& members) {
    Loaded l = loadText(R"({"config":{)" + members + "}}");
    EXPECT_TRUE(l.ok) << members;
    return l.config;
}

// A whole-number member read from `"key":value` alone.
template <class Record>
struct NumberCase {
    const char* key;
    // Raw JSON text, not a C++ value. A JSON string must carry its own escaped quotes, as in
    // "\"1\"", and tokens such as -nan can be given as they are.
    const char* value;
    // A pointer to member lets one table cover many fields and both record types; expectNumbers
    // applies it to whatever record the load function returns.
    int32_t Record::*member;
    int32_t expected;
};

// Each row is loaded as its own document, so one member cannot affect another. N is deduced from
// the array, and Load can be any callable that takes the member text and returns a Record.
template <class Record, size_t N, class Load>
void expectNumbers(const NumberCase<Record> (&cases)[N], Load load) {
    for (const NumberCase<Record>& c : cases) {
        const std::string members = std::string("\"") + c.key + "\":" + c.value;
        EXPECT_EQ(load(members).*c.member, c.expected) << members;
    }
}

bool parseDocument(const std::string& text, JsonValue& doc) {
    // The parser holds a pointer to the text, so the text must outlive it. Only the first value is
    // parsed, and this helper does not check what comes after it.
    JsonParser p{&text, 0};
    return p.parseVal(doc);
}

// Saves into dir and parses the written file back as a JSON document.
bool saveAndParse(const test::TempDir& dir, const LauncherConfig& config, const std::vector<GameEntry>& games,
                  JsonValue& doc) {
    // The && stops before parsing when the save fails, so an older file in the folder is never
    // taken for the new result.
    return saveLibrary(dir.str(), config, games) && parseDocument(test::readFile(dir.sub("lumaro.json")), doc);
}

// The library in dir loads with its one entry: the new one when the save
// reported success, otherwise the old one.
void expectOneCompleteEntry(const test::TempDir& dir, bool saved) {
    // An ASSERT in a helper leaves only the helper. It stops the index below from reaching into an
    // empty list, while the calling test carries on.
    Loaded l = loadIn(dir);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.games.size(), 1u);
    EXPECT_EQ(l.games[0].id, saved ? "after" : "before");
}

// --- Load paths ---

TEST(LibraryLoad, ChoosesTheRightFile) {
    // The rows spell out the order of choice: lumaro.json first, then lumaro.json.tmp, then
    // quillon.json. A temporary file counts only if it parses to an Object; otherwise the search
    // moves on to the older name.
    struct Case {
        const char* what;
        const char* lumaro;   // contents, or null for no file
        const char* temp;
        const char* quillon;
        bool ok;
        const char* mark;     // which file's content ends up loaded
    };
    // These strings own the characters that the table's c_str() pointers refer to, so they must
    // stay alive and unchanged while the cases run.
    const std::string L = marked("from_lumaro"), T = marked("from_tmp"), Q = marked("from_quillon");
    const Case cases[] = {
        {"only lumaro.json", L.c_str(), nullptr, nullptr, true, "from_lumaro"},
        {"only quillon.json", nullptr, nullptr, Q.c_str(), true, "from_quillon"},
        {"both names: the new one wins", L.c_str(), nullptr, Q.c_str(), true, "from_lumaro"},
        {"interrupted save: tmp before quillon", nullptr, T.c_str(), Q.c_str(), true, "from_tmp"},
        {"interrupted save: tmp alone", nullptr, T.c_str(), nullptr, true, "from_tmp"},
        {"broken tmp falls back to quillon", nullptr, "{\"games\":[", Q.c_str(), true, "from_quillon"},
        {"tmp holding an Array is not a library", nullptr, "[1]", Q.c_str(), true, "from_quillon"},
        {"lumaro.json beats a newer tmp", L.c_str(), T.c_str(), nullptr, true, "from_lumaro"},
        {"nothing at all", nullptr, nullptr, nullptr, false, nullptr},
        {"broken tmp alone", nullptr, "{", nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        if (c.lumaro) { ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), c.lumaro)); }
        if (c.temp) { ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json.tmp"), c.temp)); }
        if (c.quillon) { ASSERT_TRUE(test::writeFile(dir.sub("quillon.json"), c.quillon)); }

        Loaded l;
        // Values that no document here contains are put in first. After a failed load they show
        // that neither the config nor the list was touched, and after a good one that the old
        // entry was replaced.
        l.config.sortMode = 2;
        l.games.emplace_back().id = "before";
        l.ok = loadLibrary(dir.str(), l.config, l.games);
        EXPECT_EQ(l.ok, c.ok);
        if (c.ok) {
            ASSERT_EQ(l.games.size(), 1u);
            EXPECT_EQ(l.games[0].id, c.mark);
            EXPECT_EQ(l.config.steamGridDbApiKey, c.mark);
            // The documents list no emulators, so all 13 built-in profiles are added as part of a
            // successful load. On failure the list stays empty, because that step is not reached.
            EXPECT_EQ(l.config.emulators.size(), 13u);
        } else {
            ASSERT_EQ(l.games.size(), 1u);  // untouched on failure
            EXPECT_EQ(l.games[0].id, "before");
            EXPECT_EQ(l.config.sortMode, 2);
            EXPECT_TRUE(l.config.emulators.empty());
        }
    }
}

// A file saved by an editor that writes a UTF-8 byte-order mark loads as
// the library it holds; the next save writes no mark.
TEST(LibraryLoad, LeadingByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"lumaro.json", bom + marked("with_mark")},
        {"lumaro.json", bom + "\r\n  " + marked("with_mark")},
        {"quillon.json", bom + marked("with_mark")},
        {"lumaro.json.tmp", bom + marked("with_mark")},
    };
    // The mark is accepted under each of the three names and may be followed by ordinary JSON
    // whitespace, such as the line break in the second row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub(c.file), c.bytes));
        Loaded l = loadIn(dir);
        ASSERT_TRUE(l.ok);
        ASSERT_EQ(l.games.size(), 1u);
        EXPECT_EQ(l.games[0].id, "with_mark");
        EXPECT_EQ(l.config.steamGridDbApiKey, "with_mark");
        // A document judged unparsable would leave a copy with ".unreadable-" in its name. Finding
        // none shows the mark was skipped as part of a normal read, not through recovery.
        for (const std::string& n : namesIn(dir)) EXPECT_EQ(n.find(".unreadable-"), std::string::npos) << n;
        ASSERT_TRUE(saveLibrary(dir.str(), l.config, l.games));
        std::string saved = test::readFile(dir.sub("lumaro.json"));
        // rfind with position 0 can only match at the very start, so this is a "starts with" test.
        // A mark written by the save would push the brace to offset 3.
        EXPECT_EQ(saved.rfind("{", 0), 0u);
    }
}

TEST(LibraryLoad, OldNameIsReadButNeverWritten) {
    test::TempDir dir;
    const std::string old = marked("old");
    ASSERT_TRUE(test::writeFile(dir.sub("quillon.json"), old));
    // The load takes quillon.json because it is the only file present. The save then creates
    // lumaro.json beside it, and from that point the new name wins, so the second load no longer
    // depends on the old file.
    Loaded l = loadIn(dir);
    ASSERT_TRUE(l.ok);
    ASSERT_TRUE(saveLibrary(dir.str(), l.config, l.games));
    EXPECT_EQ(test::readFile(dir.sub("quillon.json")), old);
    Loaded again = loadIn(dir);
    ASSERT_TRUE(again.ok);
    ASSERT_EQ(again.games.size(), 1u);
    EXPECT_EQ(again.games[0].id, "old");
    EXPECT_NE(test::readFile(dir.sub("lumaro.json")), old);  // rewritten in our own layout
}

// The library is read in place when it can be; held open for writing by
// another handle (an editor, a sync tool), it is still read, by a copy.
TEST(LibraryLoad, ReadsInPlaceOrByCopyWhenAnotherHandleWrites) {
    test::TempDir dir;
    std::vector<GameEntry> games(3);
    for (size_t i = 0; i < games.size(); ++i) games[i].id = "g" + std::to_string(i);
    games[1].title = "T\xC3\xADtulo";
    ASSERT_TRUE(saveLibrary(dir.str(), LauncherConfig(), games));
    // The same folder serves both rounds, and the save at the end of each writes the library anew.
    // The unheld round runs first, so the held one also reads a file produced from loaded data.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held for writing" : "alone");
        HANDLE writer = INVALID_HANDLE_VALUE;
        if (held) {
            // This handle shares everything, but it has write access itself. Windows therefore
            // refuses a reader that does not offer FILE_SHARE_WRITE, which is the condition that
            // rules out a plain read in place.
            writer = CreateFileW(fs::path(utf8ToWide(dir.sub("lumaro.json"))).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        }
        Loaded l = loadIn(dir);
        // Closed before the assertions, since a failing ASSERT returns from the test and would
        // leave the handle open.
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.games, games);
        // Nothing of the read is left open: the writer's road still works.
        ASSERT_TRUE(saveLibrary(dir.str(), l.config, l.games));
    }
}

TEST(LibraryLoad, UnusableLibraryIsKeptBeforeItCanBeOverwritten) {
    const std::string cases[] = {
        "{\"config\": {\"cardScale\": 1.2,",   // cut short
        "not json at all \xE6\x97\xA5",
        "[{\"id\":\"a\"}]",                     // root is not an Object
        "",                                     // empty file
        std::string("\xEF\xBB\xBF\xEF\xBB\xBF{}"),  // only one leading byte-order mark is skipped
        std::string(" \xEF\xBB\xBF{}"),         // and only at the very start
    };
    // The name is a local date and time down to the second, followed by an optional number. That
    // number tells copies apart when the plain name is already in use.
    const std::regex keptName(R"(lumaro\.json\.unreadable-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(-\d+)?)");
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), bytes));
        // A valid older library is placed next to the broken one. If the loader fell back to it,
        // ok would be true and the games list would hold "old".
        ASSERT_TRUE(test::writeFile(dir.sub("quillon.json"), marked("old")));
        Loaded l = loadIn(dir);
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(l.games.empty());  // the older name is not consulted either

        std::vector<std::string> kept;
        for (const std::string& n : namesIn(dir))
            if (n.rfind("lumaro.json.unreadable-", 0) == 0) kept.push_back(n);
        // Exactly one copy must exist per failed load. The index 0 used below depends on it.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(std::regex_match(kept[0], keptName)) << kept[0];
        EXPECT_EQ(test::readFile(dir.sub(kept[0])), bytes);

        // The launcher goes on with defaults and saves: the kept copy survives.
        l.games.emplace_back().id = "new";
        // Saving over the broken file is allowed now because its bytes already exist under another
        // name. The copy is read again afterwards to show that the save did not reuse or remove
        // it.
        ASSERT_TRUE(saveLibrary(dir.str(), l.config, l.games));
        EXPECT_EQ(test::readFile(dir.sub(kept[0])), bytes);
        EXPECT_TRUE(loadIn(dir).ok);
    }

    // A second failed load in the same second does not replace the first copy.
    test::TempDir dir;
    // Both loads normally fall in the same second and so ask for the same stamp. If the clock
    // ticks in between, the stamps differ and the check still holds, because it looks only at
    // contents.
    ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), "first"));
    EXPECT_FALSE(loadIn(dir).ok);
    ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), "second"));
    EXPECT_FALSE(loadIn(dir).ok);
    std::vector<std::string> contents;
    for (const std::string& n : namesIn(dir))
        if (n.rfind("lumaro.json.unreadable-", 0) == 0) contents.push_back(test::readFile(dir.sub(n)));
    // The texts were collected in order of file name, which need not match the order of writing,
    // so they are sorted before the comparison.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

// A library another program holds open with no sharing cannot be read now:
// that is not a broken file. Nothing is copied or moved, the caller is told
// not to save over it, and once the holder lets go it reads whole.
TEST(LibraryLoad, AHeldLibraryIsUnreadableNotBroken) {
    test::TempDir dir;
    const std::string library = marked("held");
    ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), library));
    // The handle stays open until release(). Every check that reads the library file itself has to
    // come after that call, or the test would be shut out as well.
    test::HeldFile held(dir.sub("lumaro.json"));
    ASSERT_TRUE(held.holding());
    LauncherConfig config;
    // A changed setting and a single default entry stand for the caller's current state, which an
    // unreadable library must leave alone.
    config.sortMode = 3;
    std::vector<GameEntry> games(1);
    // readLibrary returns a status, a message and whether saving is allowed, where loadLibrary
    // gives only true or false. A held file and a broken one both count as failures there, so the
    // difference has to be tested here.
    const LibraryRead read = readLibrary(dir.str(), config, games);
    EXPECT_EQ(read.status, LibraryReadStatus::Unreadable);
    EXPECT_FALSE(read.writable());
    EXPECT_NE(read.message.find("Nothing is saved until it has been read"), std::string::npos) << read.message;
    EXPECT_EQ(config.sortMode, 3);
    EXPECT_EQ(games.size(), 1u);
    held.release();
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"lumaro.json"});
    EXPECT_EQ(test::readFile(dir.sub("lumaro.json")), library);
    // The same config and list are passed again. The placeholder entry must be replaced, not
    // joined, by the one in the file, so the size is still 1.
    const LibraryRead again = readLibrary(dir.str(), config, games);
    EXPECT_EQ(again.status, LibraryReadStatus::Loaded);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].id, "held");
}

// A file read and found unparsable is kept as a copy and may then be saved
// over; when no copy can be made it must stay as it is.
TEST(LibraryLoad, AnUnparsableLibraryIsReplacedOnlyOnceACopyIsKept) {
    // Status and permission to save go together: a kept copy makes the library writable, and
    // without one it must not be overwritten.
    struct Case {
        const char* what;
        bool copyNamesTaken;
        LibraryReadStatus status;
        bool writable;
    } cases[] = {
        {"copy kept", false, LibraryReadStatus::KeptUnparsable, true},
        {"no copy possible", true, LibraryReadStatus::Unparsable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), "{\"games\": [ broken"));
        if (c.copyNamesTaken) {
            // Every name a copy could take in the next seconds is held by a folder.
            const std::time_t now = std::time(nullptr);
            // Covers seven seconds from just before now, with 100 names each: the bare stamp and
            // the suffixes -1 to -99, 700 folders in all. The read below must happen within this
            // window, or a free name would exist and the case would no longer test what it says.
            for (std::time_t t = now - 1; t <= now + 5; ++t) {
                std::tm tm{};
                // The Microsoft form takes the output first and the time second, the reverse of
                // the C11 function of the same name. Local time is used because the stamps must
                // equal those the loader builds.
                localtime_s(&tm, &t);
                char stamp[32];
                std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
                const std::string base = std::string("lumaro.json.unreadable-") + stamp;
                ASSERT_TRUE(test::makeDirs(dir.sub(base)));
                for (int n = 1; n < 100; ++n) ASSERT_TRUE(test::makeDirs(dir.sub(base + "-" + std::to_string(n))));
            }
        }
        LauncherConfig config;
        std::vector<GameEntry> games;
        const LibraryRead read = readLibrary(dir.str(), config, games);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.writable(), c.writable);
        EXPECT_EQ(read.message.rfind("lumaro.json could not be read;", 0), 0u) << read.message;
        // The read alone never alters the original, whether or not a copy was made. Replacing it
        // is left to a later save.
        EXPECT_EQ(test::readFile(dir.sub("lumaro.json")), "{\"games\": [ broken");
        int copies = 0;
        // The content is compared as well as the name, so the blocking folders, which carry the
        // same prefix, are not counted as copies.
        for (const std::string& n : namesIn(dir))
            if (n.rfind("lumaro.json.unreadable-", 0) == 0 && test::readFile(dir.sub(n)) == "{\"games\": [ broken")
                ++copies;
        EXPECT_EQ(copies, c.writable ? 1 : 0);
    }
}

TEST(LibraryLoad, AFolderNamedLikeTheLibraryFails) {
    test::TempDir dir;
    // The name exists but is not a file. The load fails without falling back to quillon.json, and
    // the unchanged listing shows that no copy was attempted under another name.
    ASSERT_TRUE(test::makeDirs(dir.sub("lumaro.json")));
    ASSERT_TRUE(test::writeFile(dir.sub("quillon.json"), marked("old")));
    Loaded l = loadIn(dir);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.games.empty());
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"lumaro.json", "quillon.json"}));
}

TEST(LibraryLoad, DocumentShapes) {
    // Neither "config" nor "games": settings kept, built-ins added, games emptied.
    test::TempDir dir;
    ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), "{\"version\": 7}"));
    Loaded l;
    // Set by hand before the load because a document without "config" must leave settings as they
    // are. The games list has no such rule: a missing "games" key still clears the stale entry.
    l.config.customProtonDirs = {"C:/proton"};
    l.config.themePreset = 2;
    l.games.emplace_back().id = "stale";
    l.ok = loadLibrary(dir.str(), l.config, l.games);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.config.customProtonDirs, std::vector<std::string>{"C:/proton"});
    EXPECT_EQ(l.config.themePreset, 2);
    EXPECT_EQ(l.config.emulators.size(), 13u);
    EXPECT_TRUE(l.games.empty());

    // A root Object followed by other text loads.
    Loaded trailing = loadText(marked("x") + "\n garbage ]]");
    // Parsing stops at the end of the root Object, so what follows does not make the library
    // unusable. The text before that point gets no such leniency.
    EXPECT_TRUE(trailing.ok);
    EXPECT_EQ(trailing.games.size(), 1u);

    // Items that are not Objects or have no id are skipped; repeated ids are kept.
    Loaded items = loadText(R"({"games":[1,"x",null,{"title":"no id"},{"id":""},{"id":"a","title":"1"},{"id":"a","title":"2"}]})");
    // Seven items go in and two come out. Both have the id "a" and keep their order, so code that
    // looks up games by id cannot assume it is unique.
    ASSERT_EQ(items.games.size(), 2u);
    EXPECT_EQ(items.games[0].title, "1");
    EXPECT_EQ(items.games[1].title, "2");

    // "games" of another kind empties the list.
    EXPECT_TRUE(loadText(R"({"games":{"id":"a"}})").games.empty());
}

// --- Reader rules ---

TEST(LibraryRead, ConfigNumbers) {
    // A Number is cut to a whole int64, reduced to its low 32 bits and only then checked against
    // the member's range. For example, 4294967297 is 2^32 + 1, which leaves 1, a valid preset; 7
    // survives the first two steps but is out of range and gives 0.
    const NumberCase<LauncherConfig> cases[] = {
        {"themePreset", "3", &LauncherConfig::themePreset, 3},
        {"themePreset", "7", &LauncherConfig::themePreset, 0},
        {"themePreset", "-1", &LauncherConfig::themePreset, 0},
        {"themePreset", "2.9", &LauncherConfig::themePreset, 2},
        {"themePreset", "\"1\"", &LauncherConfig::themePreset, 0},
        {"themePreset", "4294967297", &LauncherConfig::themePreset, 1},  // low 32 bits, then the range
        {"sortMode", "-5", &LauncherConfig::sortMode, -5},                // any value accepted
        {"sortMode", "4294967298", &LauncherConfig::sortMode, 2},
        {"sortMode", "1e300", &LauncherConfig::sortMode, 0},              // beyond int64: smallest int64, low bits 0
        {"sortMode", "-nan", &LauncherConfig::sortMode, 0},
        {"layoutMode", "1", &LauncherConfig::layoutMode, 1},
        {"layoutMode", "true", &LauncherConfig::layoutMode, 0},
    };
    expectNumbers(cases, loadConfig);
}

TEST(LibraryRead, FloatsAreClampedAndNonFiniteGiveTheDefault) {
    struct Case {
        const char* value;
        float cardScale;
        float sensitivity;
    };
    // cardScale is limited to 0.65 to 1.5 and padMouseSensitivity to 0.25 to 4, so 0.5 is raised
    // for the first and kept for the second. 1e300 is finite as a double and is clamped to the
    // top, while 1e400 overflows to infinity and gives the default 1.
    const Case cases[] = {
        {"0.5", 0.65f, 0.5f},  {"0.1", 0.65f, 0.25f}, {"2", 1.5f, 2.0f},    {"10", 1.5f, 4.0f},
        {"1.2", 1.2f, 1.2f},   {"-nan", 1.0f, 1.0f},  {"1e400", 1.0f, 1.0f}, {"-inf", 1.0f, 1.0f},
        {"1e300", 1.5f, 4.0f}, {"null", 1.0f, 1.0f},  {"\"2\"", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadConfig(std::string("\"cardScale\":") + c.value).cardScale, c.cardScale) << c.value;
        EXPECT_EQ(loadGame(std::string("\"padMouseSensitivity\":") + c.value).padMouseSensitivity, c.sensitivity) << c.value;
    }
}

TEST(LibraryRead, ConfigStringsListsAndSwitches) {
    // Every key is missing here, so these are the reader's defaults. Switches do not share one
    // default: some start on and others off, so a new one needs its own value.
    LauncherConfig none = loadConfig("");
    EXPECT_EQ(none.gamesFolderRel, "Games");
    EXPECT_TRUE(none.autoScanOnStartup);
    EXPECT_FALSE(none.minimizeOnLaunch);
    EXPECT_FALSE(none.autoSyncSavesOnExit);
    EXPECT_TRUE(none.controllerRumbleFeedback);

    // An empty or non-string folder name gives "Games", so the setting never ends up empty after a
    // load. Backslashes are left alone on reading; they are changed to forward slashes when
    // saving.
    EXPECT_EQ(loadConfig(R"("gamesFolderRel":"")").gamesFolderRel, "Games");
    EXPECT_EQ(loadConfig(R"("gamesFolderRel":"My\\Games")").gamesFolderRel, "My\\Games");  // read unchanged
    EXPECT_EQ(loadConfig(R"("gamesFolderRel":5)").gamesFolderRel, "Games");

    // The line break inside the raw string is plain whitespace between two JSON members. The
    // values mix valid items with empty strings and wrong kinds.
    LauncherConfig c = loadConfig(R"("customProtonDirs":["a","",3,"b\\c"],"customGamesDirs":"x",
        "collections":["RPG","","Co-op \u00e9"],"minimizeOnLaunch":true,"autoScanOnStartup":0,"showSidebar":false)");
    // Empty and non-string items are dropped one by one and the rest keep their order. A value
    // that is not an Array, such as "x", gives an empty list.
    EXPECT_EQ(c.customProtonDirs, (std::vector<std::string>{"a", "b\\c"}));
    EXPECT_TRUE(c.customGamesDirs.empty());
    EXPECT_EQ(c.collections, (std::vector<std::string>{"RPG", "Co-op \xC3\xA9"}));
    EXPECT_TRUE(c.minimizeOnLaunch);
    EXPECT_TRUE(c.autoScanOnStartup);  // a Number is not a Bool
    EXPECT_FALSE(c.showSidebar);

    // A present "config" empties the lists and resets missing keys, except the default Proton id.
    test::TempDir dir;
    ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), R"({"config":{}})"));
    Loaded l;
    // The values are set before loading to separate keeping from resetting. The Proton id is the
    // one that survives an empty "config"; the lists and the API key must not.
    l.config.defaultProtonId = "proton_9";
    l.config.customProtonDirs = {"kept?"};
    l.config.collections = {"kept?"};
    l.config.steamGridDbApiKey = "key";
    l.ok = loadLibrary(dir.str(), l.config, l.games);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.config.defaultProtonId, "proton_9");
    EXPECT_TRUE(l.config.customProtonDirs.empty());
    EXPECT_TRUE(l.config.collections.empty());
    EXPECT_EQ(l.config.steamGridDbApiKey, "");
}

TEST(LibraryRead, EmulatorProfiles) {
    LauncherConfig c = loadConfig(R"("emulators":[
        {"id":"ps2","name":"Mine","emulatorPath":"D:\\pcsx2.exe","argsTemplate":7},
        "not an object", {"name":"no id"}, {"id":"mame","extensions":".zip"}])");
    // Two of the four items are usable: the bare string and the Object without an id are skipped.
    // "ps2" is then already present, so 12 of the 13 built-ins follow, 14 in all.
    ASSERT_EQ(c.emulators.size(), 2u + 12u);
    EXPECT_EQ(c.emulators[0].id, "ps2");
    EXPECT_EQ(c.emulators[0].name, "Mine");
    EXPECT_EQ(c.emulators[0].emulatorPath, "D:\\pcsx2.exe");
    EXPECT_EQ(c.emulators[0].argsTemplate, "");  // wrong kind: empty, not the built-in template
    EXPECT_EQ(c.emulators[1].id, "mame");
    EXPECT_EQ(c.emulators[1].extensions, ".zip");
    EXPECT_EQ(c.emulators[2].id, "gc_wii");
}

TEST(LibraryRead, GameNumbers) {
    // Out-of-range values fall back to the member's own default, not to the nearest limit:
    // sharpness 6 becomes 2, although 5 is valid. NaN gives the default as well, whereas a huge
    // finite number such as 1e30 goes through the integer conversion and arrives as 0.
    const NumberCase<GameEntry> cases[] = {
        {"upscalerQuality", "3", &GameEntry::upscalerQuality, 3},
        {"upscalerQuality", "4", &GameEntry::upscalerQuality, 1},
        {"upscalerQuality", "-nan", &GameEntry::upscalerQuality, 1},  // not 0 from the smallest int64
        {"fsrSharpness", "6", &GameEntry::fsrSharpness, 2},
        {"fsrSharpness", "0", &GameEntry::fsrSharpness, 0},
        {"padLeftStickMode", "5", &GameEntry::padLeftStickMode, 1},
        {"padLeftStickMode", "4", &GameEntry::padLeftStickMode, 4},
        {"padRightStickMode", "-1", &GameEntry::padRightStickMode, 3},
        {"padRightStickMode", "1e30", &GameEntry::padRightStickMode, 0},  // beyond int64: smallest int64, low bits 0
        {"steamAppId", "4294967297", &GameEntry::steamAppId, 1},
        {"steamAppId", "570", &GameEntry::steamAppId, 570},
        {"steamAppId", "\"570\"", &GameEntry::steamAppId, 0},
        {"steamAppId", "1e400", &GameEntry::steamAppId, 0},
        {"metacriticScore", "96.7", &GameEntry::metacriticScore, 96},
        {"launchCount", "-3", &GameEntry::launchCount, -3},
        {"accentHue", "500", &GameEntry::accentHue, 500},  // no range test
    };
    // The lambda is needed because loadGame has a second parameter with a default, and default
    // arguments are lost when a function is passed as a value.
    expectNumbers(cases, [](const std::string& members) { return loadGame(members); });
    // Missing or of another kind: the hue of the id.
    EXPECT_EQ(loadGame("", "portal_2").accentHue, 36);
    // The hue depends on the id alone, so the expected numbers are tied to these exact ids.
    // Changing the hash would change the colour of every entry that has no stored hue.
    EXPECT_EQ(loadGame(R"("accentHue":"x")", "game").accentHue, 152);

    // These members are 64 bits wide: 12345678901 does not fit in 32 bits and must come through
    // whole. Exponent notation works for whole numbers too, and an infinity or a string gives 0.
    GameEntry big = loadGame(R"("playtimeSeconds":12345678901,"lastPlayedEpoch":-inf,"addedEpoch":1.7e9,"metadataUpdatedEpoch":"1")");
    EXPECT_EQ(big.playtimeSeconds, 12345678901);
    EXPECT_EQ(big.lastPlayedEpoch, 0);
    EXPECT_EQ(big.addedEpoch, 1700000000);
    EXPECT_EQ(big.metadataUpdatedEpoch, 0);
}

TEST(LibraryRead, GameTextRules) {
    GameEntry e = loadGame(R"("folderRel":"Games\\Half Life","exeRel":"bin\\hl.exe","coverRel":"Covers\\g.png",
        "heroRel":"Covers\\Heroes\\g.jpg","customUpscalerPack":"DLSS\\3.7","candidateExes":["a\\b.exe","",1,"c.exe"],
        "launchArgs":"-dx11 C:\\x","savePathOverride":"C:\\Saves","upscalerMode":"","controllerProfile":"",
        "collections":["","RPG"],"title":"Caf\u00e9 \ud83c\udfae")");
    EXPECT_EQ(e.folderRel, "Games/Half Life");
    EXPECT_EQ(e.exeRel, "bin/hl.exe");
    EXPECT_EQ(e.coverRel, "Covers/g.png");
    EXPECT_EQ(e.heroRel, "Covers/Heroes/g.jpg");
    EXPECT_EQ(e.customUpscalerPack, "DLSS/3.7");
    // List items follow the same slash rule as the single paths. The empty string and the Number
    // are dropped, so "c.exe" moves up to index 1.
    EXPECT_EQ(e.candidateExes, (std::vector<std::string>{"a/b.exe", "c.exe"}));
    EXPECT_EQ(e.launchArgs, "-dx11 C:\\x");  // not a slash member
    EXPECT_EQ(e.savePathOverride, "C:\\Saves");
    // For these two members an empty string means "not set" and is replaced by the default, unlike
    // sourceStore, where an explicit empty string is kept.
    EXPECT_EQ(e.upscalerMode, "auto");
    EXPECT_EQ(e.controllerProfile, "native");
    EXPECT_EQ(e.collections, std::vector<std::string>{"RPG"});
    EXPECT_EQ(e.title, "Caf\xC3\xA9 \xF0\x9F\x8E\xAE");
    EXPECT_EQ(loadGame(R"("upscalerMode":3)").upscalerMode, "auto");
}

TEST(LibraryRead, PadBindings) {
    struct Case {
        const char* value;
        std::vector<std::pair<size_t, const char*>> slots;  // slot -> expected action
    };
    // There are 16 slots, filled by position. An empty, non-string or missing item leaves that
    // slot's default: in the first row slot 1 stays "ctrl" and slot 3 stays "e". Of the 20 items
    // in the third row the last four are ignored, so slot 15 is "p".
    const Case cases[] = {
        {R"(["jump","","x"])", {{0, "jump"}, {1, "ctrl"}, {2, "x"}, {3, "e"}}},
        {R"([1,"a",null])", {{0, "space"}, {1, "a"}, {2, "r"}}},
        {R"(["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o","p","q","r","s","t"])", {{0, "a"}, {15, "p"}}},
        {R"("space")", {{0, "space"}, {15, "4"}}},
    };
    for (const Case& c : cases) {
        GameEntry e = loadGame(std::string("\"padBindings\":") + c.value);
        for (const auto& [slot, action] : c.slots) EXPECT_EQ(e.padBindings[slot], action) << c.value << " slot " << slot;
    }
}

TEST(LibraryRead, SourceAndHostFolderFollowTheEntryKind) {
    struct Case {
        const char* members;
        const char* sourceStore;
        const char* hostInstallDir;
    };
    // A missing sourceStore is derived from the flags, with Steam ahead of AppImage, but a stored
    // one always wins, even when empty. The host folder comes from appImageHostPath for an
    // AppImage and from hostInstallDir otherwise; the key of the other kind is ignored.
    const Case cases[] = {
        {R"("isSteamGame":true)", "steam", ""},
        {R"("isAppImage":true)", "appimage", ""},
        {R"("isSteamGame":true,"isAppImage":true)", "steam", ""},
        {R"("isSteamGame":true,"sourceStore":"epic")", "epic", ""},
        {R"("sourceStore":"")", "", ""},
        {R"("isAppImage":true,"appImageHostPath":"/home/u/a.AppImage","hostInstallDir":"C:\\x")", "appimage", "/home/u/a.AppImage"},
        {R"("appImageHostPath":"/home/u/a.AppImage","hostInstallDir":"C:\\Games\\X")", "", "C:\\Games\\X"},
        {R"("isAppImage":true,"hostInstallDir":"C:\\x")", "appimage", ""},
        {R"("isSteamGame":true,"hostInstallDir":"D:\\Steam\\common\\X")", "steam", "D:\\Steam\\common\\X"},
    };
    for (const Case& c : cases) {
        GameEntry e = loadGame(c.members);
        EXPECT_EQ(e.sourceStore, c.sourceStore) << c.members;
        EXPECT_EQ(e.hostInstallDir, c.hostInstallDir) << c.members;
    }
}

// --- Writer ---

// The fixture of the golden file: few entries, each rule of the writer visible.
void goldenLibrary(LauncherConfig& config, std::vector<GameEntry>& games) {
    // The config is reset but the games are appended, so the caller must pass an empty list.
    // Changing any stored value here changes the output and needs a matching change in the golden
    // file.
    config = LauncherConfig();
    config.defaultProtonId = "proton_9";
    config.customProtonDirs = {"D:\\Proton"};
    config.gamesFolderRel = "My\\Games";
    config.customGamesDirs = {"E:\\More Games"};
    config.layoutMode = 1;
    config.cardScale = 0.65f;
    config.collections = {"Co-op", "\xC3\x89pico"};
    config.emulators.push_back({"ps2", "PCSX2 (PlayStation 2)", "PS2", "C:\\Emu\\pcsx2.exe", "-fullscreen -batch \"{rom}\"", "", ".iso,.chd"});

    // The reference is good only until the next emplace_back, which may move the whole vector.
    // Each entry is therefore completed before another one is added.
    GameEntry& a = games.emplace_back();
    a.id = "caf_racer";
    a.title = "Caf\xC3\xA9 Racer \xE6\x97\xA5\xE6\x9C\xAC";
    a.folderRel = "Caf\xC3\xA9 Racer";
    a.exeRel = "bin\\racer.exe";
    a.candidateExes = {"bin\\racer.exe", "launcher.exe"};
    a.coverRel = "Covers\\caf_racer.png";
    // The line break, the quotes and the tab each need an escape sequence in JSON, so the golden
    // file fixes how they are written.
    a.description = "Line one\nLine \"two\"\ttabbed";
    a.padMouseSensitivity = 1.5f;
    // One slot differs from its default while the others stay as they are, so the full list of
    // bindings appears in the output.
    a.padBindings[0] = "jump";
    a.hostInstallDir = "C:\\Games\\Racer";
    a.collections = {"Co-op"};
    a.playtimeSeconds = 3600;
    a.addedEpoch = 1700000000;
    a.accentHue = computeAccentHue(a.id);
    a.missing = true;                  // runtime members are never written
    a.hostCoverPath = "C:\\host.png";

    GameEntry& s = games.emplace_back();
    s.id = "steam_570";
    s.title = "Dota 2";
    s.isSteamGame = true;
    s.sourceStore = "steam";
    s.steamAppId = 570;
    s.hostInstallDir = "D:\\Steam\\steamapps\\common\\dota 2 beta";  // never written for Steam
    s.steamUpdating = true;
    s.accentHue = computeAccentHue(s.id);

    GameEntry& app = games.emplace_back();
    app.id = "app_tool";
    app.isAppImage = true;
    app.sourceStore = "appimage";
    // For an AppImage this member holds the path of the image itself and is stored under the key
    // appImageHostPath.
    app.hostInstallDir = "/home/user/Apps/tool.AppImage";
    app.upscalerMode = "fsr";
    app.accentHue = computeAccentHue(app.id);
}

TEST(LibraryWrite, MatchesTheGoldenFileByteForByte) {
    LauncherConfig config;
    std::vector<GameEntry> games;
    goldenLibrary(config, games);
    test::TempDir dir;
    ASSERT_TRUE(saveLibrary(dir.str(), config, games));
    const std::string written = test::readFile(dir.sub("lumaro.json"));
    const std::string golden = test::readFile(std::string(LUMARO_TEST_SOURCE_DIR) + "/golden/library_small.json");
    // Stops with a clear message if the golden file gave no text, before the byte comparison
    // prints the whole written document.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden);
    // A stream opened in text mode on Windows would turn each line feed into a CR LF pair. This
    // check names that cause directly, where the comparison above would only report a difference.
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_EQ(written.back(), '\n');
    EXPECT_FALSE(exists(dir.sub("lumaro.json.tmp")));
}

TEST(LibraryWrite, NonFiniteFloatsAreWrittenAsNullAndReadAsDefaults) {
    LauncherConfig config;
    // JSON has no way to write NaN or infinity, so both are stored as null. Null is not a Number,
    // so the reader falls back to 1.0, and the broken value is gone after one save and load.
    config.cardScale = std::nanf("");
    std::vector<GameEntry> games(1);
    games[0].id = "g";
    games[0].padMouseSensitivity = -std::numeric_limits<float>::infinity();
    test::TempDir dir;
    ASSERT_TRUE(saveLibrary(dir.str(), config, games));
    const std::string text = test::readFile(dir.sub("lumaro.json"));
    // The space after the colon is part of the writer's layout, so these searches depend on it as
    // well as on the value.
    EXPECT_NE(text.find("\"cardScale\": null"), std::string::npos);
    EXPECT_NE(text.find("\"padMouseSensitivity\": null"), std::string::npos);
    Loaded l = loadIn(dir);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.config.cardScale, 1.0f);
    ASSERT_EQ(l.games.size(), 1u);
    EXPECT_EQ(l.games[0].padMouseSensitivity, 1.0f);
}

// Every stored member away from its default, so a member the reader or the
// writer forgets shows up as a difference.
GameEntry everyFieldSet(int i) {
    // The index goes into the id, the title, the folder and the app id, so entries that were
    // swapped or mixed up would differ.
    GameEntry e;
    e.id = "entry_" + std::to_string(i);
    e.title = "T\xC3\xADtulo " + std::to_string(i);
    e.folderRel = "f" + std::to_string(i);
    e.exeRel = "x.exe";
    e.candidateExes = {"x.exe", "y/z.exe"};
    e.coverRel = "Covers/c.png";
    e.heroRel = "Covers/Heroes/h.png";
    e.launchArgs = "-a";
    e.envVars = "A=1;B=2";
    e.notes = "n";
    e.genre = "g";
    e.developer = "d";
    e.publisher = "p";
    e.releaseDate = "2020";
    e.description = "desc";
    e.metadataSource = "Steam";
    e.protonDbTier = "gold";
    e.steamAppId = 100 + i;
    e.metacriticScore = 90;
    e.metadataFetched = true;
    e.metadataUpdatedEpoch = 1700000001;
    e.savePathOverride = "C:\\s";
    // A display text, not a time value, so it has to come back exactly as it was, including the
    // two spaces.
    e.lastSaveImport = "Jan 01, 2024  10:00";
    e.lastSaveSync = "Jan 02, 2024  10:00";
    e.protonId = "proton_9";
    e.useGameMode = true;
    e.useMangoHud = true;
    e.enableEsync = false;
    e.enableFsync = false;
    e.upscalerEnabled = true;
    e.upscalerMode = "custom";
    e.upscalerQuality = 3;
    e.fsrSharpness = 5;
    e.customUpscalerPack = "DLSS/pack";
    e.controllerProfile = "wasd_mouse";
    e.controllerAutoFix = false;
    e.padLeftStickMode = 0;
    e.padRightStickMode = 4;
    e.padMouseSensitivity = 2.5f;
    e.padInvertY = true;
    for (size_t s = 0; s < e.padBindings.size(); ++s) e.padBindings[s] = "k" + std::to_string(s);
    // Even entries are AppImages and odd ones are not, so both keys for the host folder are used
    // in a single round trip.
    e.isAppImage = (i % 2) == 0;
    // With this set, the odd entries would lose hostInstallDir on saving, since that member is not
    // written for a Steam game that is no AppImage.
    e.isSteamGame = false;
    e.appImageExtractAndRun = true;
    // An explicit store name must survive even on the AppImage entries, where a missing one would
    // be filled in as "appimage".
    e.sourceStore = "itch";
    e.launchUri = "itch://x";
    e.emulatorId = "ps2";
    e.romPath = "E:\\r.iso";
    e.platformTag = "PS2";
    e.hostInstallDir = "C:\\host";
    e.collections = {"RPG"};
    e.favorite = true;
    e.hidden = true;
    e.playtimeSeconds = 99;
    e.lastPlayedEpoch = 1700000002;
    e.addedEpoch = 1700000003;
    e.launchCount = 7;
    e.accentHue = 123;
    return e;
}

TEST(LibraryWrite, RoundTripLosesNothing) {
    LauncherConfig config;
    config.defaultProtonId = "ge";
    config.customProtonDirs = {"a", "b"};
    config.gamesFolderRel = "G";
    config.customGamesDirs = {"C:\\c"};
    config.sortMode = 3;
    config.layoutMode = 1;
    config.themePreset = 2;
    config.autoScanOnStartup = config.autoWatchGamesDir = config.scanHostSteamGames = false;
    config.scanFlatpaks = config.scanOtherStorefronts = config.scanRoms = config.showAppImages = false;
    config.showHeroBanners = config.showSidebar = config.showInspector = config.showHeroSpotlight = false;
    config.fetchProtonDb = config.checkUpdatesOnStartup = config.autoBackupBeforeSaveImport = false;
    config.autoFetchMetadata = config.preferSteamGridDB = false;
    config.enableControllerNav = config.controllerRumbleFeedback = false;
    config.minimizeOnLaunch = config.autoSyncSavesOnExit = true;
    config.steamGridDbApiKey = "k";
    config.saveSyncDir = "S";
    // 1.25 and the 2.5 used for the sensitivity are exact in binary, so the equality checks at the
    // end do not depend on rounding.
    config.cardScale = 1.25f;
    config.collections = {"RPG", "Co-op"};
    config.emulators.push_back({"own", "Own", "SYS", "C:\\e.exe", "{rom}", "D:\\roms", ".x"});
    std::vector<GameEntry> games;
    for (int i = 0; i < 4; ++i) games.push_back(everyFieldSet(i));

    test::TempDir dir;
    ASSERT_TRUE(saveLibrary(dir.str(), config, games));
    const std::string first = test::readFile(dir.sub("lumaro.json"));
    // The entries are streamed into the text: it must be exactly what the
    // general writer makes of the same document.
    {
        JsonValue doc;
        ASSERT_TRUE(parseDocument(first, doc));
        std::string again;
        // Dumped from depth 0, as a root value. The general writer adds no final line break, so
        // one is appended before comparing with the file.
        jsonDumpImpl(doc, again, 0);
        EXPECT_EQ(again + "\n", first);
    }
    Loaded l = loadIn(dir);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.games.size(), games.size());
    // Loading added the built-ins; without them the document is the same bytes.
    EXPECT_EQ(l.config.emulators.size(), 1u + 13u);
    // The user's profile is first and the built-ins are appended behind it, so cutting the list to
    // one element restores what was saved.
    l.config.emulators.resize(1);
    ASSERT_TRUE(saveLibrary(dir.str(), l.config, l.games));
    // Comparing bytes covers all stored members at once: one that the reader dropped would return
    // as its default and change the second file.
    EXPECT_EQ(test::readFile(dir.sub("lumaro.json")), first);

    EXPECT_EQ(l.games[0].hostInstallDir, "C:\\host");  // AppImage: stored as appImageHostPath
    EXPECT_EQ(l.games[1].hostInstallDir, "C:\\host");
    EXPECT_EQ(l.games[2].padBindings[15], "k15");
    EXPECT_EQ(l.config.cardScale, 1.25f);
    EXPECT_EQ(l.games[3].padMouseSensitivity, 2.5f);
}

TEST(LibraryWrite, HostFolderKeyFollowsTheEntryKind) {
    struct Case {
        bool steam;
        bool appImage;
        const char* dir;
        const char* key;  // key expected in the file, null for none
    };
    // The AppImage flag decides first, so an entry with both flags set still stores its path. A
    // plain Steam entry stores none, and an empty folder writes no key at all.
    const Case cases[] = {
        {false, false, "C:\\G", "hostInstallDir"},
        {false, true, "/home/a.AppImage", "appImageHostPath"},
        {true, false, "D:\\Steam\\X", nullptr},
        {true, true, "/home/a.AppImage", "appImageHostPath"},
        {false, false, "", nullptr},
        {false, true, "", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<GameEntry> games(1);
        games[0].id = "g";
        games[0].isSteamGame = c.steam;
        games[0].isAppImage = c.appImage;
        games[0].hostInstallDir = c.dir;
        test::TempDir dir;
        JsonValue doc;
        ASSERT_TRUE(saveAndParse(dir, LauncherConfig(), games, doc));
        // at() throws when a key or an index is missing, and the test framework reports that as a
        // failure, so no separate check for the structure is needed.
        const JsonValue& g = doc.objectMembers.at("games").arrayItems.at(0);
        // Both keys are checked in every row. Looking only for the expected one would miss a
        // writer that stores the path under both names.
        EXPECT_EQ(g.has("hostInstallDir"), c.key && std::string(c.key) == "hostInstallDir") << c.dir;
        EXPECT_EQ(g.has("appImageHostPath"), c.key && std::string(c.key) == "appImageHostPath") << c.dir;
        if (c.key) { EXPECT_EQ(g.getStr(c.key, ""), c.dir); }
    }
}

TEST(LibraryWrite, OnlyTheRelativePathsGetForwardSlashes) {
    struct Case {
        const char* key;
        std::string GameEntry::*member;
        bool slashes;
    };
    const Case cases[] = {
        {"folderRel", &GameEntry::folderRel, true},
        {"exeRel", &GameEntry::exeRel, true},
        {"coverRel", &GameEntry::coverRel, true},
        {"heroRel", &GameEntry::heroRel, true},
        {"customUpscalerPack", &GameEntry::customUpscalerPack, true},
        {"title", &GameEntry::title, false},
        {"launchArgs", &GameEntry::launchArgs, false},
        {"envVars", &GameEntry::envVars, false},
        {"notes", &GameEntry::notes, false},
        {"savePathOverride", &GameEntry::savePathOverride, false},
        {"protonId", &GameEntry::protonId, false},
        {"launchUri", &GameEntry::launchUri, false},
        {"romPath", &GameEntry::romPath, false},
        {"platformTag", &GameEntry::platformTag, false},
        {"hostInstallDir", &GameEntry::hostInstallDir, false},
    };
    const std::string value = "C:\\a\\b";
    std::vector<GameEntry> games(1);
    games[0].id = "g";
    // Every listed member gets the same text, so a difference in the output can only come from the
    // rule for that key.
    for (const Case& c : cases) games[0].*c.member = value;
    games[0].candidateExes = {"bin\\x.exe"};
    games[0].collections = {"A\\B"};
    LauncherConfig config;
    config.gamesFolderRel = "My\\Games";
    config.customProtonDirs = {"D:\\p"};
    config.customGamesDirs = {"E:\\g"};
    config.saveSyncDir = "F:\\sync";
    config.emulators.push_back({"e", "E", "S", "C:\\emu.exe", "-x C:\\y", "D:\\roms", ".iso"});

    test::TempDir dir;
    JsonValue doc;
    ASSERT_TRUE(saveAndParse(dir, config, games, doc));
    const JsonValue& g = doc.objectMembers.at("games").arrayItems.at(0);
    // The "?" fallback matches neither expected form, so a key missing from the file fails here
    // too. A slash member turns C:\a\b into C:/a/b; the others must keep their backslashes.
    for (const Case& c : cases) EXPECT_EQ(g.getStr(c.key, "?"), c.slashes ? "C:/a/b" : value) << c.key;
    EXPECT_EQ(g.objectMembers.at("candidateExes").arrayItems.at(0).stringValue, "bin/x.exe");
    EXPECT_EQ(g.objectMembers.at("collections").arrayItems.at(0).stringValue, "A\\B");

    const JsonValue& c = doc.objectMembers.at("config");
    EXPECT_EQ(c.getStr("gamesFolderRel", "?"), "My/Games");
    EXPECT_EQ(c.getStr("saveSyncDir", "?"), "F:\\sync");
    EXPECT_EQ(c.objectMembers.at("customProtonDirs").arrayItems.at(0).stringValue, "D:\\p");
    EXPECT_EQ(c.objectMembers.at("customGamesDirs").arrayItems.at(0).stringValue, "E:\\g");
    const JsonValue& emu = c.objectMembers.at("emulators").arrayItems.at(0);
    EXPECT_EQ(emu.getStr("emulatorPath", "?"), "C:\\emu.exe");
    EXPECT_EQ(emu.getStr("argsTemplate", "?"), "-x C:\\y");
    EXPECT_EQ(emu.getStr("romsDir", "?"), "D:\\roms");

    // The records themselves are not changed by a save.
    EXPECT_EQ(games[0].folderRel, value);
    EXPECT_EQ(config.gamesFolderRel, "My\\Games");
}

// --- Failed saves ---

TEST(LibrarySave, AFailedSaveKeepsTheLibraryReadable) {
    const std::string before = marked("before");
    std::vector<GameEntry> games(1);
    games[0].id = "after";

    // The temporary file cannot be created: nothing changes.
    {
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), before));
        // A folder under the temporary name cannot be replaced by a file, so the save has to give
        // up before it touches the library.
        ASSERT_TRUE(test::makeDirs(dir.sub("lumaro.json.tmp")));
        EXPECT_FALSE(saveLibrary(dir.str(), LauncherConfig(), games));
        EXPECT_EQ(test::readFile(dir.sub("lumaro.json")), before);
    }
    // The library is held open by another program (a sync client, a virus
    // scanner): whether or not the move succeeds, a complete library remains.
    struct Share {
        const char* what;
        DWORD mode;
    };
    // Windows lets an open file be renamed over or deleted only if its handle shares deletion. The
    // rows go from blocking everything to allowing everything, and the test accepts either result
    // as long as the return value matches what is on disk.
    const Share shares[] = {
        {"no sharing", 0},
        {"read sharing", FILE_SHARE_READ},
        {"full sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const Share& s : shares) {
        SCOPED_TRACE(s.what);
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), before));
        HANDLE h = CreateFileW(utf8ToWide(dir.sub("lumaro.json")).c_str(), GENERIC_READ, s.mode, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const bool saved = saveLibrary(dir.str(), LauncherConfig(), games);
        // The handle is closed before the check, because a handle with no sharing would also keep
        // the library from being loaded.
        CloseHandle(h);
        expectOneCompleteEntry(dir, saved);
    }
    // A read-only library cannot be replaced: the save reports failure and the
    // old file stays.
    {
        test::TempDir dir;
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), before));
        const std::wstring path = utf8ToWide(dir.sub("lumaro.json"));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        const bool saved = saveLibrary(dir.str(), LauncherConfig(), games);
        // The attribute is removed whatever the result, since Windows does not delete read-only
        // files and the temporary folder has to be cleaned up.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        expectOneCompleteEntry(dir, saved);
    }
}

// The document reaches the disk before it is moved over the library, and
// the library is untouched until the move.
TEST(LibrarySave, TheDataIsOnTheDiskBeforeTheMove) {
    for (const bool tempTaken : {false, true}) {
        SCOPED_TRACE(tempTaken ? "temporary name taken" : "temporary name free");
        test::TempDir dir;
        const std::string before = marked("before");
        ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json"), before));
        // A leftover under the temporary name forces the save to write under another one,
        // lumaro.json.tmp.1.
        if (tempTaken) ASSERT_TRUE(test::writeFile(dir.sub("lumaro.json.tmp"), "{\"half\": "));
        std::vector<std::string> steps;
        // The lambda captures steps, dir and before by reference, so it must not stay installed
        // once this round of the loop ends.
        setLibraryWriteHook([&](LibraryWriteStep step, const fs::path& path) {
            // Indexed by the numeric value of the step, so the order must follow the enum.
            // Inserting or moving a step there means changing this array too.
            const char* names[] = {"begun", "written", "flushed", "moved"};
            std::string line = names[static_cast<int>(step)] + std::string(" ") + wideToUtf8(path.filename().wstring());
            // Until the move is reported, the library must still hold its old bytes. A violation
            // is added to the step's text, so it shows up in the list comparison and points to the
            // step concerned.
            if (step != LibraryWriteStep::Moved && test::readFile(dir.sub("lumaro.json")) != before) line += " (library changed)";
            steps.push_back(line);
        });
        std::vector<GameEntry> games(1);
        games[0].id = "after";
        const bool saved = saveLibrary(dir.str(), LauncherConfig(), games);
        // Removed before the assertion, because a failing ASSERT returns at once and would leave a
        // hook that refers to destroyed locals.
        setLibraryWriteHook(nullptr);
        ASSERT_TRUE(saved);
        const std::vector<std::string> want =
            tempTaken ? std::vector<std::string>{"begun lumaro.json.tmp.1", "written lumaro.json.tmp.1",
                                                 "flushed lumaro.json.tmp.1", "moved lumaro.json.tmp"}
                      : std::vector<std::string>{"begun lumaro.json.tmp", "written lumaro.json.tmp",
                                                 "flushed lumaro.json.tmp", "moved lumaro.json.tmp"};
        // Comparing the whole list checks order and count together: a missing flush, a repeated
        // step or a flush after the move would all differ.
        EXPECT_EQ(steps, want);
        expectOneCompleteEntry(dir, true);
    }
}

// Whatever holds the temporary name is never written through. A file left
// by an interrupted save or a link to a file is replaced and the save goes on
// ("lumaro.json" a real file of its own); a link to a folder counts as a
// folder there: the save fails and nothing changes.
TEST(LibrarySave, TheTemporaryNameIsReplacedNeverWrittenThrough) {
    enum class Holder { StaleFile, FileLink, FolderLink };
    for (Holder holder : {Holder::StaleFile, Holder::FileLink, Holder::FolderLink}) {
        SCOPED_TRACE(static_cast<int>(holder));
        test::TempDir dir;
        // The portable root and the "outside" folder are neighbours in one temporary directory, so
        // a write that follows a link leaves the root and can be noticed.
        const std::string root = dir.sub("root");
        const std::string precious = dir.sub("outside\\precious.txt");
        ASSERT_TRUE(test::writeFile(precious, "keep me"));
        const std::string before = marked("before");
        ASSERT_TRUE(test::writeFile(root + "\\lumaro.json", before));
        const std::string temp = root + "\\lumaro.json.tmp";
        if (holder == Holder::StaleFile) {
            ASSERT_TRUE(test::writeFile(temp, "{\"half\": "));
        } else {
            const bool toDir = holder == Holder::FolderLink;
            // Windows has separate symbolic links for files and for folders, so the kind has to be
            // stated when the link is made.
            ASSERT_TRUE(test::makeSymlink(toDir ? dir.sub("outside") : precious, temp, toDir));
        }
        std::vector<GameEntry> games(1);
        games[0].id = "after";
        const bool replaced = holder != Holder::FolderLink;
        // The return value is part of the rule: a stale file or a file link gives way and the save
        // succeeds, while a folder link makes it fail.
        EXPECT_EQ(saveLibrary(root, LauncherConfig(), games), replaced);

        EXPECT_EQ(test::readFile(precious), "keep me");
        std::error_code ec;
        std::vector<std::string> outside;
        for (const auto& e : fs::directory_iterator(fs::path(utf8ToWide(dir.sub("outside"))), ec))
            outside.push_back(wideToUtf8(e.path().filename().wstring()));
        // A save that wrote through the folder link would not change precious.txt but would leave
        // a new file beside it, so the listing is checked as well as the content.
        EXPECT_EQ(outside, std::vector<std::string>{"precious.txt"});
        std::vector<std::string> inRoot;
        for (const auto& e : fs::directory_iterator(fs::path(utf8ToWide(root)), ec))
            inRoot.push_back(wideToUtf8(e.path().filename().wstring()));
        std::sort(inRoot.begin(), inRoot.end());
        if (!replaced) {
            EXPECT_EQ(test::readFile(root + "\\lumaro.json"), before);
            // After a failed save the link is still in place and no extra temporary file is left
            // next to it.
            EXPECT_EQ(inRoot, (std::vector<std::string>{"lumaro.json", "lumaro.json.tmp"}));
            continue;
        }
        // The temporary name is gone after success, and so is any numbered alternative used while
        // it was taken.
        EXPECT_EQ(inRoot, std::vector<std::string>{"lumaro.json"});
        // The library is a real file of its own: writing it again cannot reach outside.
        HANDLE h = CreateFileW(utf8ToWide(root + "\\lumaro.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        wchar_t buf[1024] = {};
        // Returns the path of the file the handle really refers to, with links resolved. If
        // lumaro.json were the moved link, the result would point to precious.txt in the other
        // folder.
        DWORD n = GetFinalPathNameByHandleW(h, buf, 1024, FILE_NAME_NORMALIZED);
        CloseHandle(h);
        ASSERT_GT(n, 0u);
        EXPECT_NE(std::wstring(buf).find(L"\\root\\lumaro.json"), std::wstring::npos) << wideToUtf8(buf);
        LauncherConfig config;
        std::vector<GameEntry> loaded;
        ASSERT_TRUE(loadLibrary(root, config, loaded));
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].id, "after");
    }
}

TEST(LibrarySave, NonAsciiPortableRoot) {
    test::TempDir dir;
    // Mixes two-byte and three-byte characters with a four-byte one, which becomes a surrogate
    // pair in the UTF-16 paths of Windows.
    const std::string root = dir.sub("Jeux \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE");
    ASSERT_TRUE(test::makeDirs(root));
    std::vector<GameEntry> games(1);
    games[0].id = "g";
    ASSERT_TRUE(saveLibrary(root, LauncherConfig(), games));
    std::error_code ec;
    // Asks the file system directly through a wide path. A load alone would not notice if saving
    // and loading both garbled the folder name in the same way.
    EXPECT_TRUE(fs::is_regular_file(fs::path(utf8ToWide(root)) / L"lumaro.json", ec));
    LauncherConfig config;
    std::vector<GameEntry> loaded;
    ASSERT_TRUE(loadLibrary(root, config, loaded));
    ASSERT_EQ(loaded.size(), 1u);
}

}  // namespace
}  // namespace ql
