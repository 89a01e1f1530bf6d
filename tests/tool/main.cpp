/*
 * Runs one of several commands chosen by the first argument. Command objects in other source files
 * fill a shared name table while static objects are constructed; main then converts the wide
 * arguments to UTF-8, looks up the name and returns that command's exit code. Help walks the same
 * table, in name order.
 */
#include "tool/tool.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <string>

namespace ql::tool {
namespace {

struct Entry {
    const char* usage;
    CommandFn fn;
};

// Built on first use, because Command objects elsewhere may be constructed before this file's own
// static objects.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

std::string toUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // n includes the terminating zero: "ab" gives 3 and a string of 2. Empty text gives 1, a
    // failed conversion 0.
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

int printHelp() {
    printLine("usage: lumaro-cli <command> [arguments]");
    for (const auto& [name, entry] : registry()) printLine("  " + name + " " + entry.usage);
    return 0;
}

} // namespace

Command::Command(const char* name, const char* usage, CommandFn fn) {
    registry()[name] = Entry{usage, fn};
}

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace ql::tool

int main() {
    // Arguments come from the wide command line so non-ASCII paths survive.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(ql::tool::toUtf8(argv[i]));
    LocalFree(argv);

    if (args.empty() || args[0] == "help" || args[0] == "--help") return ql::tool::printHelp();
    auto it = ql::tool::registry().find(args[0]);
    if (it == ql::tool::registry().end()) {
        ql::tool::printLine("unknown command: " + args[0]);
        ql::tool::printHelp();
        return 2;
    }
    // Commands see only what follows their name.
    args.erase(args.begin());
    return it->second.fn(args);
}
