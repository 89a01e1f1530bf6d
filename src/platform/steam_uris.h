#pragma once
// Steam installation folders of the host, and the "steam://" and other
// launchers' addresses handed to the system. No URI call waits for its client:
// success means only that the system accepted the address.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux_bridge.h"

namespace ql {

// What the Steam root search reads besides the registry. fromSystem() reads
// the real host; tests fill it by hand.
struct SteamRootProbe {
    bool underWine = false;
    std::string user;                          // USER
    std::string linuxHomeParent = "Z:\\home";  // where the Linux homes are
    std::vector<std::string> fixedCandidates;  // the Windows default folders, in order

    static SteamRootProbe fromSystem();
};

// Steam roots in order of discovery (registry, fixed folders, the Linux home
// under Wine), each in weakly canonical form, without byte-equal duplicates.
std::vector<std::string> findHostSteamRoots();
std::vector<std::string> findHostSteamRoots(const SteamRootProbe& probe);

// The Linux home seen from Wine ("Z:\home\<user>" or the first real folder
// of linuxHomeParent); empty when there is none.
std::string findLinuxHomeDir(const SteamRootProbe& probe);

bool openSteamUriRaw(const std::string& uri, std::string& error);
bool launchSteamGameUri(int32_t appId, std::string& error);
bool triggerSteamGameUpdate(int32_t appId, bool downloadsOnly, std::string& error);
bool validateSteamGameFiles(int32_t appId, std::string& error);
bool openSteamControllerConfig(int32_t appId, std::string& error);

// Another launcher's address ("heroic://", "lutris:", store schemes). Only
// URIs with a real scheme are opened; under Wine "heroic://" and "lutris:"
// go to the desktop's xdg-open through the host bash.
bool launchExternalUri(const std::string& uri, std::string& error);
bool launchExternalUri(const LinuxHost& host, const std::string& uri, std::string& error);

// True for "scheme:" with two or more characters of letters, digits, '+',
// '-' or '.', beginning with a letter, and not "file".
bool hasLaunchableUriScheme(const std::string& uri);
// The URI with spaces, quotes and control characters percent-encoded, so the
// shell's handler command line cannot be split or broken by them.
std::string encodeUriForShell(const std::string& uri);

}  // namespace ql
