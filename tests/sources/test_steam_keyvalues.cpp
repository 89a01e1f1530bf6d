// Text and binary KeyValues readers.
#include <gtest/gtest.h>

#include <random>

#include "sources/keyvalues.h"
#include "sources/test_steam_fixtures.h"

namespace ql {
namespace {

using test::BinaryVdfWriter;
using test::TestShortcut;

// Bytes of a literal, embedded zeros included.
template <size_t N>
std::string bin(const char (&s)[N]) {
    // N counts the terminator the compiler adds, so one is taken off. Building the string from the
    // pointer alone would stop at the first embedded zero.
    return std::string(s, N - 1);
}

// The key and value are compared only when ok is true.
struct LineCase {
    const char* line;
    bool ok;
    const char* key;
    const char* value;
};

TEST(SteamTextKeyValues, ExtractsKeyAndValueFromOneLine) {
    // Keys come back in lower case and values keep their case. An empty key and value still count
    // as a pair, whereas a lone quoted word, a brace or a third quote without its partner does
    // not.
    const LineCase cases[] = {
        {"\t\"LastPlayed\"\t\t\"1700000000\"", true, "lastplayed", "1700000000"},
        {"\"path\"\t\t\"D:\\\\SteamLibrary\"", true, "path", "D:\\SteamLibrary"},
        // A lone backslash is kept; three become two.
        {"\"k\" \"a\\b\\\\\\c\"", true, "k", "a\\b\\\\c"},
        // An escaped quote ends the value: no other escape is interpreted.
        {"\"name\" \"Say \\\"Hi\\\"\"", true, "name", "Say \\"},
        {"\"\" \"\"", true, "", ""},
        {"\"AppState\"", false, "", ""},
        {"{", false, "", ""},
        {"// \"a comment\" only \"three", false, "", ""},
        {"", false, "", ""},
    };
    for (const LineCase& c : cases) {
        // The marker text shows that a rejected line leaves both output strings alone.
        std::string key = "untouched", value = "untouched";
        EXPECT_EQ(extractVdfKeyValue(c.line, key, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        } else {
            EXPECT_EQ(key, "untouched");
            EXPECT_EQ(value, "untouched");
        }
    }
}

// Block names and braces yield no call, so only three of the quoted lines are reported. The
// carriage returns must not end up in the values, and the last line counts although no line end
// follows it.
TEST(SteamTextKeyValues, WalksEveryKeyValueLineIgnoringBlocksAndLineEnds) {
    std::string text = "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"C:\\\\Steam\"\r\n"
                       "\t\t\"label\"\t\t\"\"\r\n\t}\r\n}\r\n\"last\" \"no newline\"";
    std::vector<std::pair<std::string, std::string>> seen;
    forEachVdfKeyValue(text, [&](const std::string& k, const std::string& v) { seen.emplace_back(k, v); });
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("path"), std::string("C:\\Steam")));
    EXPECT_EQ(seen[1], std::make_pair(std::string("label"), std::string("")));
    EXPECT_EQ(seen[2], std::make_pair(std::string("last"), std::string("no newline")));
}

// --- Binary ---

TEST(SteamBinaryKeyValues, ReadsShortcutsWithTheirFieldsInFileOrder) {
    // The first id has its top bit set, which would turn negative in a signed 32-bit field. The
    // second shortcut has no id field, and hasAppId is what tells that apart from an id of 0.
    std::string data = test::buildShortcutsVdf({
        {"Lumaro", "\"C:\\Lumaro\\Lumaro.exe\"", 0x80001234u},
        {"Other Game", "\"D:\\Other\\game.exe\"", std::nullopt},
    });
    std::vector<ParsedSteamShortcut> list = parseSteamShortcuts(data);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].hasAppId);
    EXPECT_EQ(list[0].appId, 0x80001234u);
    EXPECT_EQ(list[0].appName, "Lumaro");
    // The quotes around the path are part of the stored value and are not stripped.
    EXPECT_EQ(list[0].exe, "\"C:\\Lumaro\\Lumaro.exe\"");
    EXPECT_EQ(list[0].startDir, "\"C:\\Games\\\"");
    EXPECT_FALSE(list[1].hasAppId);
    EXPECT_EQ(list[1].appName, "Other Game");
}

TEST(SteamBinaryKeyValues, SkipsOtherTopLevelObjectsAndUnusedFieldTypes) {
    BinaryVdfWriter w;
    // The nested object has its own end byte; a reader that stopped skipping at the first one
    // would lose its place before the shortcuts.
    w.object("header").text("version", "2").object("inner").int32("x", 1).end().end();
    w.object("Shortcuts");  // keys compare lower-cased
    // These three sit directly under the shortcuts object but are not objects themselves, so they
    // must not be taken for entries.
    w.text("note", "a string child");
    w.int32("count", 7);
    w.uint64("stamp", 5);
    // The name and id come last on purpose: they are read correctly only if each field before them
    // is skipped by its exact width. The raw literals are split after the type byte because f and
    // c are hex digits and would otherwise join the escape.
    w.object("0")
        .wide("wideName", u"ignored")
        .uint64("big", 1)
        .raw(bin("\x03" "f\0\0\0\0\0"))   // float
        .raw(bin("\x06" "c\0\1\2\3\4"))   // colour
        .text("APPNAME", "Named")
        .int32("APPID", 42)
        .end();
    w.end();
    // Whatever follows "shortcuts" is not read.
    w.object("trailing").object("0").text("appname", "never").end().end();
    std::vector<ParsedSteamShortcut> list = parseSteamShortcuts(w.bytes());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].appName, "Named");
    EXPECT_EQ(list[0].appId, 42u);
}

TEST(SteamBinaryKeyValues, DropsShortcutsWithoutExeAndName) {
    BinaryVdfWriter w;
    // The first entry has only an id and is dropped; the second shows that an exe without a name
    // is enough.
    w.object("shortcuts").object("0").int32("appid", 9).end().object("1").text("exe", "x.exe").end().end();
    std::vector<ParsedSteamShortcut> list = parseSteamShortcuts(w.bytes());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].exe, "x.exe");
}

TEST(SteamBinaryKeyValues, NestingIsCappedAtSixteenLevels) {
    // skipBinaryVdfObject refuses depth 17 without moving.
    std::string data(1, '\x08');
    // The data is a single end byte, so at an allowed depth the skip succeeds at once and moves on
    // by one.
    size_t pos = 0;
    EXPECT_FALSE(skipBinaryVdfObject(data, pos, 17));
    EXPECT_EQ(pos, 0u);
    EXPECT_TRUE(skipBinaryVdfObject(data, pos, 16));
    EXPECT_EQ(pos, 1u);

    // A shortcut's object field (depth 2) may hold 14 more levels; 15 break it.
    auto fileWithNesting = [](int levelsBelowField) {
        BinaryVdfWriter w;
        w.object("shortcuts");
        w.object("0").text("appname", "first").end();
        w.object("1").text("appname", "deep").object("tags");
        for (int i = 0; i < levelsBelowField; ++i) w.object("n");
        for (int i = 0; i < levelsBelowField; ++i) w.end();
        // With the inner levels closed, these two close the tags and the shortcut.
        w.end().end();
        w.object("2").text("appname", "after").end();
        w.end().end();
        return w.bytes();
    };
    EXPECT_EQ(parseSteamShortcuts(fileWithNesting(14)).size(), 3u);
    std::vector<ParsedSteamShortcut> broken = parseSteamShortcuts(fileWithNesting(15));
    ASSERT_EQ(broken.size(), 1u);  // the damaged one and everything after it are dropped
    EXPECT_EQ(broken[0].appName, "first");
}

TEST(SteamBinaryKeyValues, TruncatedFilesKeepWhatWasReadBeforeTheCut) {
    std::string data = test::buildShortcutsVdf({{"Lumaro", "lumaro.exe", 5u}, {"Second", "b.exe", 6u}});
    // Finds the object byte and key "1" that open the second shortcut. A prefix of this length
    // therefore ends exactly with the first shortcut's end byte. The literal is split so that the
    // digit does not join the hex escape.
    const size_t secondStart = data.find(bin("\x00" "1\x00"));
    ASSERT_NE(secondStart, std::string::npos);
    // Tries every prefix, from the empty file to the whole one, so each possible cut inside a type
    // byte, key or value is met once.
    for (size_t len = 0; len <= data.size(); ++len) {
        std::vector<ParsedSteamShortcut> list = parseSteamShortcuts(data.substr(0, len));
        ASSERT_LE(list.size(), 2u) << len;
        for (const ParsedSteamShortcut& s : list) {
            EXPECT_TRUE(s.appName.empty() || s.appName == "Lumaro" || s.appName == "Second") << len;
        }
        // Once the first shortcut's end byte is in, it is never lost again.
        if (len >= secondStart) {
            ASSERT_GE(list.size(), 1u) << len;
            EXPECT_EQ(list[0].exe, "lumaro.exe") << len;
        }
    }
    EXPECT_EQ(parseSteamShortcuts(data).size(), 2u);
    // Cut between two fields: the shortcut stays with the fields read so far.
    BinaryVdfWriter w;
    // No end is written at all, so the data stops right after a complete field.
    w.object("shortcuts").object("0").int32("appid", 77).text("AppName", "Half");
    std::vector<ParsedSteamShortcut> half = parseSteamShortcuts(w.bytes());
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].appId, 77u);
    // Cut inside a value: dropped.
    std::string cut = w.bytes() + bin("\x01" "exe\0C:\\Lum");
    EXPECT_TRUE(parseSteamShortcuts(cut).empty());
}

TEST(SteamBinaryKeyValues, HostileBytesNeverCrashOrLoop) {
    // Short files, wrong first byte, unknown types, a wide string running off the end.
    const std::string cases[] = {
        bin("\x00\x08\x08"),
        bin("\x01shortcuts\x00"),
        bin("\x00shortcuts\x00\x00" "0\x00\x09k\x00"),
        bin("\x00shortcuts\x00\x00" "0\x00\x01" "appname\x00" "A\x00\x05w\x00\x41"),
        bin("\x00shortcuts\x00\x00" "0\x00\x02" "appid\x00\x01\x02"),
        bin("\x00shortcuts"),
    };
    // Some of these inputs may still yield one partly read shortcut, so only the upper bound is
    // checked.
    for (const std::string& c : cases) EXPECT_TRUE(parseSteamShortcuts(c).size() <= 1u);

    // Random mutations of a real file: every parse ends, and what comes back
    // is bounded by the input.
    std::string base = test::buildShortcutsVdf({{"Lumaro", "lumaro.exe", 1u}, {"B", "b.exe", {}}});
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string d = base;
        // Overwrites one to eight bytes, and about one round in three also cuts the file, possibly
        // down to nothing.
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) d[rng() % d.size()] = static_cast<char>(rng() & 0xFF);
        if (rng() % 3 == 0) d.resize(rng() % d.size());
        std::vector<ParsedSteamShortcut> list = parseSteamShortcuts(d);
        size_t total = 0;
        for (const ParsedSteamShortcut& s : list) total += s.appName.size() + s.exe.size() + s.startDir.size();
        // Every returned character has to come from the input, so a larger total would mean bytes
        // read twice or past the end.
        ASSERT_LE(total, d.size());
        // A shortcut needs an object byte, a key terminator and at least a name or exe field,
        // which is more than four bytes: 400 bytes of input allow at most 101 entries.
        ASSERT_LE(list.size(), d.size() / 4 + 1);
    }
    // Pure noise and a long run of nested objects (deeper than any stack limit).
    std::string noise(1 << 16, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng() & 0xFF);
    // The result is ignored; returning at all is what counts.
    parseSteamShortcuts(noise);
    std::string deep = bin("\x00shortcuts\x00\x00" "0\x00");
    // Each round opens one more level and none is ever closed. The nesting cap has to stop the
    // reader early, and with no name or exe read the list stays empty.
    for (int i = 0; i < 200000; ++i) deep += bin("\x00k\x00");
    EXPECT_TRUE(parseSteamShortcuts(deep).empty());
}

}  // namespace
}  // namespace ql
