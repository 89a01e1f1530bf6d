// The launcher's command line and its three test modes, which run before
// anything of SDL is touched.
#pragma once

#include <string>
#include <vector>

namespace ql {

struct ProgramOptions {
    bool smokeTest = false;
    bool bigPicture = false;
    // With the smoke test: run until the start-up scan is back and every
    // cover asked for is shown, then print the start-up steps and frame
    // times (for the benchmarks).
    bool printFrameTimes = false;
    std::string testMetadataTitle;
    std::string testSteamFolder;
    std::string testSteamArtworkFolder;
};

// Arguments from the second on, compared whole and case-sensitively; a value
// option takes the next argument, a later occurrence replaces an earlier one.
ProgramOptions parseProgramOptions(const std::vector<std::string>& args);

// The big-picture switch from the environment (SteamTenfoot / SteamDeck "1",
// or a non-empty GAMESCOPE_WAYLAND_DISPLAY).
bool bigPictureFromEnvironment();

// Runs the first test mode that applies and returns its exit code, writing its
// lines to `out`; -1 when no test mode was asked for.
int runProgramTestMode(const ProgramOptions& options, const std::string& root, std::string& out);

// The "--test-metadata" report (eleven lines) of one lookup result.
struct MetadataResult;
std::string formatMetadataReport(const MetadataResult& result);

}  // namespace ql
