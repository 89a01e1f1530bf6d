// Linux AppImages in the library: the scanner of the portable "Apps" folder,
// the import (copy into "Apps" or link in place) of a file the user picked,
// and the search of the Linux home that helps the user pick one.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"

namespace ql {

// True when the extension, lower-cased, is ".appimage".
bool isAppImageFile(const std::string& path);

// Display title from an AppImage file or folder name: the stem with version
// and architecture suffixes cut ("PCSX2-v1.7.5-linux-x86_64.AppImage" -> "PCSX2").
std::string prettifyAppImageTitle(const std::string& name);

// Scans root\Apps (AppImages directly in it, or the first one in each
// subfolder) into "app_" entries. Always runs; missingCount stays 0. A stop
// ends it between folders, its result to be dropped; stopped before it
// starts, nothing changes.
ScanResult scanAppsFolder(const std::string& root, std::vector<GameEntry>& games, const std::stop_token& stop = {});

// Adds or refreshes one AppImage entry from a chosen file: copied into
// root\Apps (then the Apps folder is rescanned) or linked where it lies. An
// empty title derives one from the file name. False with error set when the
// file does not exist or cannot be copied. The caller saves.
bool importAppImage(const std::string& sourcePath, const std::string& title, bool copyIntoApps,
                    const std::string& root, std::vector<GameEntry>& games, std::string& error);

// One AppImage found in the Linux home.
struct DiscoveredAppImage {
    std::string title;
    std::string path;      // weakly canonical path of the file
    std::string location;  // label of the search root ("~/Downloads")
};

// AppImages in the usual folders of the home (getEffectiveLinuxOrHostHome()),
// each file once even when reached through a link or another letter case,
// sorted by title. At most 60 from the first roots that fill the list.
std::vector<DiscoveredAppImage> discoverHostAppImages();
std::vector<DiscoveredAppImage> discoverHostAppImages(const std::string& home);

// Folder where AppImage file pickers open; "" when no home folder is known.
std::string findDefaultAppImageStartDir();
std::string findDefaultAppImageStartDir(const std::string& home);

}  // namespace ql
