// The program's two Steam test modes, runnable on any folder:
//   lumaro-cli test-steam <steam folder> [--root <portable root>]
//   lumaro-cli test-steam-artwork <steam folder> [--root <portable root>]
// They run the same checks as "--test-steam" and "--test-steam-artwork" and
// print the same lines (the scan check prints nothing; its exit code is 2 when
// no app was found). The portable root defaults to the tool's own folder.
#include "tool/tool.h"

#include "platform/host.h"
#include "sources/steam_library.h"
#include "sources/steam_shortcuts.h"

namespace {

bool parseArgs(const std::vector<std::string>& args, std::string& folder, std::string& root) {
    root = ql::getPortableRoot();
    folder.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--root" && i + 1 < args.size()) {
            root = args[++i];
        } else if (folder.empty()) {
            folder = args[i];
        } else {
            return false;
        }
    }
    return !folder.empty();
}

int runTestSteam(const std::vector<std::string>& args) {
    std::string folder, root;
    if (!parseArgs(args, folder, root)) {
        ql::tool::printLine("usage: test-steam <steam folder> [--root <portable root>]");
        return 1;
    }
    return ql::runSteamScanCheck(root, folder);
}

int runTestSteamArtwork(const std::vector<std::string>& args) {
    std::string folder, root;
    if (!parseArgs(args, folder, root)) {
        ql::tool::printLine("usage: test-steam-artwork <steam folder> [--root <portable root>]");
        return 1;
    }
    std::string line;
    int code = ql::runSteamArtworkCheck(root, folder, line);
    ql::tool::printLine(line);
    return code;
}

ql::tool::Command regSteam("test-steam", "<steam folder> [--root <portable root>]", &runTestSteam);
ql::tool::Command regArtwork("test-steam-artwork", "<steam folder> [--root <portable root>]",
                             &runTestSteamArtwork);

}  // namespace
