// Pure text rules of the store sources: ids, URI values, app ids, manifest
// paths, Lutris slugs, XML attributes, system folders and Battle.net addresses.
#include <gtest/gtest.h>

#include "stores/emulators.h"
#include "stores/flatpak.h"
#include "stores/roms.h"
#include "stores/store_common.h"
#include "stores/storefronts.h"

namespace ql {
namespace {

// One row: an input and the exact text expected back. EXPECT_EQ carries on after a mismatch, so
// one bad row does not hide the later ones.
struct TextCase {
    const char* in;
    const char* out;
};

// One character outside ASCII letters, digits, '_' and '-' sends the whole id through the slug
// rule, which lower-cases: "C:x" becomes "c_x", while "Abc_de-F9" keeps its capitals.
TEST(StoreText, StoreIdKeyKeepsSafeIdsAndSlugsTheRest) {
    const TextCase cases[] = {
        {"1207658924", "1207658924"},       // real numeric GOG ids stay as written
        {"Abc_de-F9", "Abc_de-F9"},         // letter case kept
        {"../../evil", "evil"},             // would climb out of Covers/ or Saves/
        {"a\\b", "a_b"},
        {"C:x", "c_x"},
        {"caf\xc3\xa9", "caf"},             // non-ASCII goes through makeSlug
        {"", "game"},
        {"a b", "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(storeIdKey(c.in), c.out) << c.in;
}

// Encoding works byte by byte, so one accented letter of two UTF-8 bytes gives "%C3%A9". With '&',
// '=' and '/' encoded, a value cannot add a parameter or path step to its URI.
TEST(StoreText, PercentEncodingLeavesRealIdsAlone) {
    const TextCase cases[] = {
        {"Fortnite", "Fortnite"},
        {"4fe75bbc5a674f4f9b356b5c90567da5", "4fe75bbc5a674f4f9b356b5c90567da5"},
        {"my-game_1.2~x", "my-game_1.2~x"},
        {"a b", "a%20b"},
        {"x?action=uninstall&y", "x%3Faction%3Duninstall%26y"},
        {"../..", "..%2F.."},
        {"\"quoted\"", "%22quoted%22"},
        {"\xc3\xa9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncodeUriValue(c.in), c.out) << c.in;
}

// A leading '-' is refused because a command line would read the id as an option, as with
// "--command=sh".
TEST(StoreText, FlatpakAppIdMustBeReverseDomain) {
    const struct {
        const char* id;
        bool ok;
    } cases[] = {
        {"net.pcsx2.PCSX2", true},  {"org.DolphinEmu.dolphin-emu", true}, {"com.heroicgameslauncher.hgl", true},
        {"io_x.y-z", true},         {"-v", false},                         {"--command=sh", false},
        {"a b", false},             {"a;rm", false},                       {"a/b", false},
        {"", false},                {"caf\xc3\xa9.app", false},            {"a$(x)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isReverseDomainAppId(c.id), c.ok) << c.id;
}

// ".." matters only as a whole step: "a..b.exe" passes, while "bin/../../x.exe" goes down one
// folder and up two. "...\x.exe" and ".. \x.exe" fail too, since Windows drops trailing dots and
// spaces from names. A colon can select a drive or a file stream.
TEST(StoreText, ManifestExecutableMustStayInsideItsFolder) {
    const struct {
        const char* rel;
        bool ok;
    } cases[] = {
        {"Game.exe", true},         {"bin\\x64\\Game.exe", true}, {"bin/Game.exe", true},
        {"./Game.exe", true},       {"a..b.exe", true},           {"..\\Game.exe", false},
        {"bin/../../x.exe", false}, {"C:\\Windows\\x.exe", false}, {"\\\\server\\share\\x.exe", false},
        {"/etc/x", false},          {"", false},                  {"...\\x.exe", false},
        {".. \\x.exe", false},      {"game.exe:stream", false},   {".", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isContainedRelativePath(c.rel), c.ok) << c.rel;
}

// The cut needs three characters before the dash as well as eight digits after it: "abc-12345678"
// has its dash at index 3 and becomes "abc". One trailing letter, as in "1234567a", keeps the stem
// whole.
TEST(StoreText, LutrisSlugCutsOnlyLongConfigNumbers) {
    const TextCase cases[] = {
        {"my-game-12345678", "my-game"},
        {"my-game-1234567", "my-game-1234567"},   // seven digits: not a config number
        {"ab-12345678", "ab-12345678"},           // dash at index 2
        {"abc-12345678", "abc"},
        {"my-game-1234567a", "my-game-1234567a"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lutrisSlugFromStem(c.in), c.out) << c.in;
}

// The value runs to the next quote with entities undecoded, so "&amp;" comes back as written. A
// missing attribute, a different letter case and a missing closing quote all give an empty string.
TEST(StoreText, XmlAttributeByPlainSearch) {
    const struct {
        const char* text;
        const char* attr;
        const char* out;
    } cases[] = {
        {"<Game DefaultDisplayName=\"Halo &amp; Co\"/>", "DefaultDisplayName", "Halo &amp; Co"},
        {"<Executable Name=\"bin\\Game.exe\" Id=\"x\">", "Name", "bin\\Game.exe"},
        {"<Executable Name=\"unterminated>", "Name", ""},
        {"<Executable name=\"lower\">", "Name", ""},
        {"", "Name", ""},
        {"AName=\"a\" Name=\"b\"", "Name", "a"},  // nothing checks what stands before
    };
    for (const auto& c : cases) EXPECT_EQ(xmlAttributeValue(c.text, c.attr), c.out) << c.text;
}

// Letter case, slash direction and a trailing slash make no difference, and an empty path or bare
// drive counts as a system folder.
TEST(StoreText, SystemFolders) {
    const struct {
        const char* path;
        bool sys;
    } cases[] = {
        {"", true},        {"C:", true},          {"D:\\", true},          {"C:\\Windows", true},
        {"C:\\Program Files", true},              {"C:\\Program Files (x86)\\", true},
        {"c:/program files/", true},              {"D:\\MyWindows", true},  // plain text ending
        {"C:\\Games", false},                     {"D:\\Games\\Far Cry 5", false},
        {"windows", false},  // no two characters before the ending
    };
    for (const auto& c : cases) EXPECT_EQ(isSystemFolderPath(c.path), c.sys) << c.path;
}

TEST(StoreText, BattlenetAddresses) {
    const TextCase cases[] = {
        {"Diablo IV", "battlenet://Fen"},
        {"Diablo III", ""},  // must not get Diablo II's address
        {"Diablo III: Reaper of Souls", ""},
        {"Diablo II: Resurrected", "battlenet://OSI"},
        {"Overwatch 2", "battlenet://Pro"},
        {"World of Warcraft", "battlenet://WoW"},
        {"Hearthstone", "battlenet://WTCG"},
        {"StarCraft II", "battlenet://S2"},
        {"Call of Duty: MW", "battlenet://AUKS"},
        {"Warcraft III: Reforged", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(battlenetLaunchUri(c.in), c.out) << c.in;
}

// The match is exact: upper case or a trailing space makes an id unknown.
TEST(StoreText, OtherLauncherStoreIds) {
    for (const char* s : {"ea", "gog", "epic", "heroic", "lutris", "ubisoft", "battlenet", "xbox", "amazon", "itch"})
        EXPECT_TRUE(isOtherLauncherStore(s)) << s;
    for (const char* s : {"EPIC", "epic ", "bnet_", "", "steam", "flatpak", "rom", "appimage"})
        EXPECT_FALSE(isOtherLauncherStore(s)) << s;
}

TEST(StoreText, DesktopEntryParsing) {
    // The text mixes CRLF and LF endings; a '\r' left on the line would make the name "PCSX2\r"
    // and fail the check.
    const std::string text =
        "# comment\r\n"
        "[Desktop Entry]\r\n"
        "Name=PCSX2\r\n"
        "Name[de]=PCSX2 DE\n"
        "Name=Second\n"
        "Categories=Game;Emulator;\n"
        "X-Flatpak=net.pcsx2.PCSX2\n"
        "NoDisplay=True\n"
        "[Desktop Action new]\n"
        "Name=Other group\n"
        "Hidden=true\n";
    DesktopEntryInfo info = parseDesktopEntry(text);
    // The first plain Name wins over "Second", and the localized Name[de] is a different key.
    EXPECT_EQ(info.name, "PCSX2");
    EXPECT_EQ(info.categories, "Game;Emulator;");
    EXPECT_EQ(info.appId, "net.pcsx2.PCSX2");
    EXPECT_FALSE(info.hidden);  // "True" does not hide, and the other group does not count

    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nName=x\nNoDisplay=true\n").hidden);
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nHidden=true").hidden);
    EXPECT_EQ(parseDesktopEntry("Name=outside\n[Desktop Entry]\n").name, "");
    EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\n Name=indented\n").name, "");
    // A repeated X-Flatpak takes the last value, the opposite of Name.
    EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nX-Flatpak=a.b\nX-Flatpak=c.d\n").appId, "c.d");
}

// Groups are removed by nesting depth: stopping at the first ')' in "Game (a (nested) b) End"
// would leave " b)" behind.
TEST(StoreText, RomTitlesAndExtensions) {
    const TextCase titles[] = {
        {"God of War (USA)", "God of War"},
        {"Zelda [!] (Europe) (Rev 1)", "Zelda"},
        {"[BIOS]", "[BIOS]"},                 // nothing left: the whole stem
        {"Game (a (nested) b) End", "Game End"},
        {"Stray) Paren", "Stray Paren"},      // a lone closing bracket is dropped
        {"Super_Mario_Bros", "Super Mario Bros"},
    };
    for (const auto& c : titles) EXPECT_EQ(romTitleFromStem(c.in), c.out) << c.in;

    // Pieces split at commas are trimmed, lower-cased and given a leading dot if they lack one;
    // blank pieces vanish and the order stays.
    EXPECT_EQ(normalizeRomExtensions(" ISO , chd,.Bin,, ,"), (std::vector<std::string>{".iso", ".chd", ".bin"}));
    EXPECT_TRUE(normalizeRomExtensions("").empty());
}

TEST(StoreText, EmulatorKeywordsByProfile) {
    // Vectors compare in order, so reordering a keyword list fails here.
    EXPECT_EQ(emulatorKeywords("3ds"), (std::vector<std::string>{"azahar", "citra", "lime3ds"}));
    EXPECT_EQ(emulatorKeywords("switch"), (std::vector<std::string>{"ryujinx", "eden", "sudachi", "yuzu"}));
    EXPECT_TRUE(emulatorKeywords("PS2").empty());
    EXPECT_TRUE(emulatorKeywords("n64").empty());
}

}  // namespace
}  // namespace ql
