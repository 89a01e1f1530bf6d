// The places inside a Steam installation that the launcher reads (and, for the
// grid folders, writes artwork into). A missing place contributes nothing.
#pragma once

#include <string>

#include "platform/fs_nofollow.h"

namespace ql {

// a + '\' + b ('/' in a is left as it is; Win32 accepts both).
std::string steamJoin(const std::string& a, const std::string& b);

std::string steamAppsDir(const std::string& root);            // root\steamapps
std::string steamAppsLibraryListFile(const std::string& root); // root\steamapps\libraryfolders.vdf
std::string steamConfigLibraryListFile(const std::string& root); // root\config\libraryfolders.vdf
std::string steamUserdataDir(const std::string& root);        // root\userdata
std::string steamLibraryCacheDir(const std::string& root);    // root\appcache\librarycache
std::string steamAccountGridDir(const std::string& accountDir);       // account\config\grid
std::string steamAccountShortcutsFile(const std::string& accountDir); // account\config\shortcuts.vdf

// True when a name read from a Steam file can be used as one folder or file
// name below a Steam folder: non-empty, not "." or "..", no '/' or '\', no
// ':' (drive letters, alternate streams) and no control characters. Names that
// fail would lead out of the folder they are joined to.
bool isPlainSteamName(const std::string& name);

// A library path as written in "libraryfolders.vdf", made usable here. Under
// Wine a Linux path ("/home/...") names the Linux file system, so it is turned
// into its DOS form (normally Z:\home\...) instead of being taken relative to
// the current drive. Everything else is returned as written.
std::string resolveSteamLibraryPath(const std::string& text);
std::string resolveSteamLibraryPath(const std::string& text, bool underWine);

// Directory test through links by a plain status query: a fraction of the
// cost of isDirectoryFollow under Wine, for the per-app probes of the scans.
bool isDirectoryThroughLinks(const std::string& path);

// Type tests of a listed entry that follow links to what they finally name
// (a listing reports a link as Link).
bool isDirEntryFollow(const FsEntry& entry);
bool isFileEntryFollow(const FsEntry& entry);

// Files are copied with copyFileReplacing (platform/fs_nofollow.h).

}  // namespace ql
