/*
 * Turns the command line and environment into start-up choices and runs the command-line checks.
 * parseProgramOptions fills the options, and runProgramTestMode then acts on the test values in
 * them. A result of -1 tells the caller to carry on with a normal start.
 */
#include "app/program_options.h"

#include <cstdio>

#include "library/utf8_text.h"
#include "metadata/metadata.h"
#include "platform/host.h"
#include "sources/steam_library.h"
#include "sources/steam_shortcuts.h"

namespace ql {

ProgramOptions parseProgramOptions(const std::vector<std::string>& args) {
    ProgramOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A value option at the very end is ignored. Otherwise its value is consumed unread:
        // "--test-steam --fullscreen" makes "--fullscreen" the folder and leaves bigPicture off.
        const bool hasValue = i + 1 < args.size();
        if (a == "--smoke-test") o.smokeTest = true;
        else if (a == "--fullscreen" || a == "--bigpicture") o.bigPicture = true;
        else if (a == "--print-frame-times") o.printFrameTimes = true;
        else if (a == "--test-metadata") { if (hasValue) o.testMetadataTitle = args[++i]; }
        else if (a == "--test-steam") { if (hasValue) o.testSteamFolder = args[++i]; }
        else if (a == "--test-steam-artwork") { if (hasValue) o.testSteamArtworkFolder = args[++i]; }
    }
    return o;
}

bool bigPictureFromEnvironment() {
    std::string v;
    if (readEnvironmentVariable("SteamTenfoot", v) && v == "1") return true;
    if (readEnvironmentVariable("SteamDeck", v) && v == "1") return true;
    return readEnvironmentVariable("GAMESCOPE_WAYLAND_DISPLAY", v) && !v.empty();
}

std::string formatMetadataReport(const MetadataResult& r) {
    std::string s;
    s += "SUCCESS=" + std::to_string(r.success ? 1 : 0) + "\n";
    s += "SOURCE=" + r.metadataSource + "\n";
    s += "TITLE=" + r.title + "\n";
    s += "GENRE=" + r.genre + "\n";
    s += "DEV=" + r.developer + "\n";
    s += "PUB=" + r.publisher + "\n";
    s += "RELEASE=" + r.releaseDate + "\n";
    s += "META=" + std::to_string(r.metacriticScore) + "\n";
    s += "COVER=" + r.coverRel + "\n";
    s += "DESC=" + utf8Truncate(r.description, 180) + "\n";
    s += "ERR=" + r.error + "\n";
    return s;
}

int runProgramTestMode(const ProgramOptions& o, const std::string& root, std::string& out) {
    out.clear();
    // The order decides when several tests are given: artwork, then Steam scan, then metadata.
    if (!o.testSteamArtworkFolder.empty()) {
        std::string line;
        const int code = runSteamArtworkCheck(root, o.testSteamArtworkFolder, line);
        out = line + "\n";
        return code;
    }
    // The scan check is not handed `out`, which therefore stays empty.
    if (!o.testSteamFolder.empty()) return runSteamScanCheck(root, o.testSteamFolder);
    if (!o.testMetadataTitle.empty()) {
        MetadataRequest req;
        req.gameId = "cli_test";
        req.title = o.testMetadataTitle;
        req.rootDir = root;
        req.force = true;
        const MetadataResult r = fetchGameMetadataSync(req);
        out = formatMetadataReport(r);
        // A failed lookup gives 2, distinct from the -1 for no test, and its report is still
        // written.
        return r.success ? 0 : 2;
    }
    return -1;
}

}  // namespace ql
