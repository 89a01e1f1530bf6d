// Windows argument quoting: what we build must parse back to the same argv.

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/host.h"

using namespace ql;

namespace {
// Lets Windows' own parser judge the quoting. The returned array and its strings are one block, so
// a single LocalFree releases them. If parsing fails the result is empty, which matches no
// expected argv. Callers pass at least a program name, because for an empty line Windows returns
// the path of the running program instead.
std::vector<std::string> parseBack(const std::string& commandLine) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(utf8ToWide(commandLine).c_str(), &argc);
    std::vector<std::string> out;
    for (int i = 0; argv && i < argc; ++i) out.push_back(wideToUtf8(argv[i]));
    if (argv) LocalFree(argv);
    return out;
}
}  // namespace

TEST(CommandLine, QuotingTable) {
    struct Case {
        std::string in;
        bool force;
        std::string out;
    } cases[] = {
        {"plain", false, "plain"},
        {"plain", true, "\"plain\""},
        {"", false, "\"\""},
        {"a b", false, "\"a b\""},
        {"E:\\", true, "\"E:\\\\\""},                      // trailing backslash doubled before the quote
        {"E:\\", false, "E:\\"},                           // bare: backslashes stay as they are
        {"C:\\Program Files\\Game\\", false, "\"C:\\Program Files\\Game\\\\\""},
        {"say \"hi\"", false, "\"say \\\"hi\\\"\""},
        {"a\\\"b", false, "\"a\\\\\\\"b\""},               // a\"b: the backslash before a quote doubled, quote escaped
        {"tab\there", false, "\"tab\there\""},
        {"\\\\server\\share\\dir", false, "\\\\server\\share\\dir"},
        {"mid\\\\dle x", false, "\"mid\\\\dle x\""},      // backslashes not before a quote stay single
    };
    // Quotes are added for an empty argument, a space, a tab, a quote character or on force. A run
    // of n backslashes becomes 2n + 1 before an inner quote and 2n before the closing one, so one
    // backslash and a quote turn into three backslashes and a quote.
    for (const Case& c : cases) EXPECT_EQ(quoteWindowsArgument(c.in, c.force), c.out) << c.in;
}

TEST(CommandLine, BuiltLineParsesBackToTheSameArguments) {
    const std::vector<std::string> argv = {
        "C:\\windows\\system32\\tar.exe",
        "-xf",
        "D:\\Downloads\\My Game (v1.2).zip",
        "-C",
        "E:\\",
        "",
        "He said \"hello\\\"",
        "trailing\\\\",
        "\\\\server\\share\\",
        "ünïcödé name",
        "a\"b\"c",
        "x\\\\\"y",
    };
    std::string line = buildWindowsCommandLine(argv);
    EXPECT_EQ(line.rfind("\"C:\\windows\\system32\\tar.exe\" -xf ", 0), 0u) << line;
    EXPECT_EQ(parseBack(line), argv) << line;
    // Forced quoting parses back the same way.
    for (const std::string& a : argv) {
        // The leading x.exe is needed because Windows reads the first word by other rules, without
        // backslash escapes; the argument under test must come second.
        EXPECT_EQ(parseBack("x.exe " + quoteWindowsArgument(a, true)), (std::vector<std::string>{"x.exe", a})) << a;
    }
}

// Within a quoted program name Windows simply reads up to the next quote, so backslashes there are
// not doubled. An empty list gives an empty line, not a pair of quotes.
TEST(CommandLine, ProgramNameIsAlwaysQuotedWithoutEscapes) {
    EXPECT_EQ(buildWindowsCommandLine({"C:\\Program Files\\App\\app.exe"}), "\"C:\\Program Files\\App\\app.exe\"");
    EXPECT_EQ(buildWindowsCommandLine({"app.exe", "x"}), "\"app.exe\" x");
    EXPECT_EQ(buildWindowsCommandLine({}), "");
    auto back = parseBack(buildWindowsCommandLine({"C:\\Program Files\\App\\app.exe", "a b"}));
    EXPECT_EQ(back, (std::vector<std::string>{"C:\\Program Files\\App\\app.exe", "a b"}));
}
