// Proton runtime list (see proton.h).

#include "platform/proton.h"

#include <algorithm>
#include <filesystem>

#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace ql {

namespace {

// "Exists" means a status that is neither "not found" nor an error.
bool protonMarkerExists(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(folder / L"proton", ec);
    if (ec) return false;
    return st.type() != std::filesystem::file_type::not_found && st.type() != std::filesystem::file_type::none;
}

std::string displayNameOf(const std::string& text, const std::filesystem::path& p) {
    std::string name = wideToUtf8(p.filename().wstring());
    return name.empty() ? text : name;
}

}  // namespace

ProtonEntry nativeProtonEntry() {
    return ProtonEntry{"native", "Native Linux Executable (No Proton)", "", "", "native", "Native"};
}

std::vector<ProtonEntry> scanInstalledProtons(const std::vector<std::string>& folders) {
    return scanInstalledProtons(folders, getUserHomeDir());
}

std::vector<ProtonEntry> scanInstalledProtons(const std::vector<std::string>& folders, const std::string& homeDir) {
    std::vector<ProtonEntry> result;
    std::vector<std::string> seenKeys;
    for (const std::string& text : folders) {
        if (text.empty()) continue;
        std::filesystem::path p(utf8ToWide(text));
        std::string name = displayNameOf(text, p);
        if (protonMarkerExists(p)) {
            std::string steamRoot = homeDir + "/.steam/steam";
            if (!isDirectoryFollow(text) || !protonMarkerExists(p)) continue;
            std::error_code ec;
            std::string canonical = wideToUtf8(std::filesystem::weakly_canonical(p, ec).wstring());
            if (ec) canonical.clear();
            // The same folder reached through a link, another letter case or
            // spelling is listed once (weakly_canonical resolves none of
            // these under Wine).
            std::string key = canonical.empty() ? std::string() : pathIdentityKey(text);
            if (std::find(seenKeys.begin(), seenKeys.end(), key) != seenKeys.end()) continue;
            seenKeys.push_back(key);
            result.push_back(ProtonEntry{"proton:" + name, name, canonical, steamRoot, "proton", "Custom"});
        } else {
            result.push_back(ProtonEntry{"proton:" + name, name, text, "~/.steam/steam", "proton", "Custom"});
        }
    }
    if (!folders.empty() && !result.empty()) {
        std::sort(result.begin(), result.end(), [](const ProtonEntry& a, const ProtonEntry& b) {
            // std::string compares bytes as unsigned char: a prefix sorts
            // first ascending, so it comes last here.
            return a.displayName > b.displayName;
        });
    }
    result.push_back(nativeProtonEntry());
    return result;
}

}  // namespace ql
