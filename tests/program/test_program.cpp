// The shipped program itself: a fresh portable folder per test, the smoke
// test under the display the test command provides, and the test modes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>

#include "fake_service.h"
#include "library/fs_path.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "test_steam_fixtures.h"

namespace ql::test {
namespace {

// The build passes this folder in as a macro. Tests copy the program out of it and run the copy,
// so what the program creates can be checked against a folder of known content.
const std::string kPortable = LUMARO_PORTABLE_DIR_WIN;
const std::vector<std::string> kProgramFiles = {"Lumaro.exe", "SDL2.dll", "gamecontrollerdb.txt", "README.txt"};
const std::vector<std::string> kAssets = {"lumaro-icon.png", "lumaro-steam-grid.png", "lumaro-steam-hero.png",
                                          "lumaro-steam-logo.png", "lumaro-steam-wide-banner.png", "lumaro.ico"};

// Paths go through UTF-16, so a temp folder with non-ASCII characters in its name works. FALSE
// lets an existing target be overwritten. CopyFileW does not create missing folders, so the
// target's parent must already exist.
bool copyOne(const std::string& from, const std::string& to) {
    return CopyFileW(utf8ToWide(from).c_str(), utf8ToWide(to).c_str(), FALSE) != 0;
}

// A fresh portable folder holding only the program files.
struct PortableCopy {
    // The program's folder sits one level inside this one, which lets a test list the level above
    // it and notice anything written beside it.
    TempDir dir;
    std::string root;
    PortableCopy() {
        root = dir.sub("Lumaro");
        // This also creates the root and has to come before the copies. The copies use EXPECT
        // because gtest's ASSERT macros cannot be used in a constructor; a failed copy is reported
        // by file name and the rest still go ahead.
        makeDirs(root + "\\assets");
        for (const auto& f : kProgramFiles) EXPECT_TRUE(copyOne(kPortable + "\\" + f, root + "\\" + f)) << f;
        for (const auto& f : kAssets)
            EXPECT_TRUE(copyOne(kPortable + "\\assets\\" + f, root + "\\assets\\" + f)) << f;
    }
    std::string exe() const { return root + "\\Lumaro.exe"; }
    // The default service base is a loopback address, so only a test that passes the fake
    // service's base gets prepared answers.
    ProgramRun run(const std::vector<std::string>& args, const std::string& serviceBase = "http://127.0.0.1:9") {
        return runProgram(exe(), args, root, 120000, {{"LUMARO_SERVICE_BASE", serviceBase}});
    }
};

// Only the direct entries are collected, by name. A set makes two listings comparable whatever
// order the folder is read in.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    std::vector<FsEntry> entries;
    listDirNoFollow(folder, entries);
    for (const auto& e : entries) names.insert(e.name);
    return names;
}

// Splits at line feeds and drops one carriage return before each. "A\r\n\r\nB\n" gives "A", "" and
// "B": blank lines inside are kept, while the final line feed adds no extra entry. Empty text
// gives no lines.
std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // For a last line without a line feed, end is the text's size, so start moves past it and
        // the loop stops.
        start = end + 1;
    }
    return lines;
}

TEST(Program, SmokeTestMakesThePortableFolderAndExitsCleanly) {
    PortableCopy p;
    // Taken after the copy is made and before the program runs, so it holds just the program's own
    // folder.
    const auto before = namesIn(p.dir.str());
    const ProgramRun run = p.run({"--smoke-test", "--fullscreen"});
    // These two are ASSERTs because the exit code and the files below mean nothing if the program
    // did not start or did not end.
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished) << "the smoke test did not end";
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, "");  // the program writes nothing but test-mode lines

    // The checks below search the raw text, so they depend on the exact spacing the program writes
    // after each colon.
    const std::string library = readFile(p.root + "\\lumaro.json");
    EXPECT_NE(library.find("\"version\": 1"), std::string::npos);
    EXPECT_NE(library.find("\"games\": []"), std::string::npos);
    const auto names = namesIn(p.root);
    for (const char* folder : {"Games", "Apps", "ROMs", "Prefixes"}) EXPECT_TRUE(names.count(folder)) << folder;
    // The listing above is one level deep, so nested folders are looked up by path, which also
    // proves they are folders and not files.
    for (const char* folder : {"Covers\\.icons", "Covers\\Heroes", "Saves\\Backups", "Saves\\Exports",
                               "Upscalers\\DLSS", "Upscalers\\FSR"})
        EXPECT_EQ(fsEntryKindNoFollow(p.root + "\\" + folder), FsEntryKind::Dir) << folder;
    EXPECT_FALSE(names.count("imgui.ini"));
    EXPECT_FALSE(names.count("lumaro.json.tmp"));
    // Nothing but the portable folder is touched beside it.
    EXPECT_EQ(namesIn(p.dir.str()), before);
}

// The Steam folder is built up between runs, so the order of the steps matters: exit code 2 is
// expected while nothing is found, then 0 once a game or a matching shortcut exists.
TEST(Program, TestModes) {
    PortableCopy p;
    TempDir steam;
    makeDirs(steam.sub("steamapps"));

    // An empty Steam folder: no game, no shortcut.
    ProgramRun run = p.run({"--test-steam", steam.str()});
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    EXPECT_EQ(run.output, "");
    run = p.run({"--test-steam-artwork", steam.str()});
    EXPECT_EQ(run.exitCode, 2u);
    // rfind with position 0 is a starts-with test; the wording after MSG= is left open.
    EXPECT_EQ(run.output.rfind("ACCOUNTS=0 MATCHED=0 COPIED=0 MSG=", 0), 0u) << run.output;

    // One installed game.
    writeFile(steam.sub("steamapps/libraryfolders.vdf"),
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.str() + "\"\n\t}\n}\n");
    // The app id in the file name and in the text agree, and the install folder created next has
    // the name given here.
    writeFile(steam.sub("steamapps/appmanifest_620.acf"), manifestText(620, "Portal 2", "Portal 2"));
    makeDirs(steam.sub("steamapps/common/Portal 2"));
    run = p.run({"--test-steam", steam.str()});
    EXPECT_EQ(run.exitCode, 0u) << run.output;

    // An account with the launcher's own shortcut gets the five artwork files.
    TestShortcut shortcut;
    shortcut.appName = "Lumaro";
    // The shortcut names this test's own copy of the program, in quotes, since the path is
    // different for every temp folder.
    shortcut.exe = "\"" + p.exe() + "\"";
    writeFile(steam.sub("userdata/12345/config/shortcuts.vdf"), buildShortcutsVdf({shortcut}));
    run = p.run({"--test-steam-artwork", steam.str()});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.rfind("ACCOUNTS=1 MATCHED=1 COPIED=5 MSG=", 0), 0u) << run.output;
    EXPECT_EQ(run.output.back(), '\n');

    // Of several test modes only the first in the fixed order runs.
    run = p.run({"--test-steam", steam.str(), "--test-steam-artwork", steam.str()});
    EXPECT_EQ(run.output.rfind("ACCOUNTS=", 0), 0u) << run.output;
    // A metadata run would print its SUCCESS= lines. Empty output with exit code 0 is what the
    // Steam mode gave above for one installed game.
    run = p.run({"--test-metadata", "Portal 2", "--test-steam", steam.str()});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output, "");
    // A value option that is the last argument is ignored: the window opens.
    run = p.run({"--smoke-test", "--test-metadata"});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
}

TEST(Program, TestMetadataPrintsElevenLines) {
    PortableCopy p;
    resetSharedService();
    // The routes must be set before the program starts. The search answer gives id 620, and the
    // details answer is keyed by the same id, so the two have to be changed together.
    sharedService().setRoutes(
        Routes()
            .json("/steamstore/api/storesearch/",
                  R"({"total":1,"items":[{"type":"app","name":"Portal 2","id":620}]})")
            .json("/steamstore/api/appdetails",
                  R"({"620":{"success":true,"data":{"type":"game","name":"Portal 2","steam_appid":620,
                      "short_description":"A puzzle game \u2014 with portals.","developers":["Valve"],
                      "publishers":["Valve"],"genres":[{"id":"1","description":"Puzzle"}],
                      "release_date":{"date":"18 Apr, 2011"},"metacritic":{"score":95}}}})"));
    ProgramRun run = p.run({"--test-metadata", "Portal 2"}, sharedService().base());
    const auto lines = outputLines(run.output);
    // An ASSERT, because the checks below index up to lines[10].
    ASSERT_EQ(lines.size(), 11u) << run.output;
    EXPECT_EQ(lines[0], "SUCCESS=1");
    EXPECT_EQ(lines[1], "SOURCE=Steam Store");
    EXPECT_EQ(lines[2], "TITLE=Portal 2");
    EXPECT_EQ(lines[3], "GENRE=Puzzle");
    EXPECT_EQ(lines[4], "DEV=Valve");
    EXPECT_EQ(lines[7], "META=95");
    // The compared prefix stops before the dash, so the check does not depend on how that
    // character is encoded in the output.
    EXPECT_EQ(lines[9].rfind("DESC=A puzzle game", 0), 0u);
    EXPECT_EQ(lines[10], "ERR=");
    EXPECT_EQ(run.exitCode, 0u);

    // Nothing found: the same eleven lines, exit code 2.
    resetSharedService();
    run = p.run({"--test-metadata", "No Such Game"}, sharedService().base());
    EXPECT_EQ(outputLines(run.output).size(), 11u) << run.output;
    // Compared on the raw output, so a carriage return before the line feed would fail here,
    // although outputLines would hide it.
    EXPECT_EQ(run.output.rfind("SUCCESS=0\n", 0), 0u);
    EXPECT_EQ(run.exitCode, 2u);
}

}  // namespace
}  // namespace ql::test
