/*
 * Builds the paths of Steam's folders and files as plain text, without touching the disk, and
 * holds the checks made on names and entries found there. Most builders start from a Steam root;
 * the two account ones start from an account folder below userdata. Joining checks nothing, so a
 * name read from a Steam file has to pass isPlainSteamName before it is joined.
 */
#include "sources/steam_dirs.h"

#include <filesystem>
#include <system_error>

#include "platform/host.h"

namespace ql {

std::string steamJoin(const std::string& a, const std::string& b) {
    // An empty `a` yields `b` unchanged, without a leading separator that would make it
    // root-relative.
    if (a.empty()) return b;
    char last = a.back();
    if (last == '\\' || last == '/') return a + b;
    return a + "\\" + b;
}

std::string steamAppsDir(const std::string& root) { return steamJoin(root, "steamapps"); }

std::string steamAppsLibraryListFile(const std::string& root) {
    return steamJoin(steamAppsDir(root), "libraryfolders.vdf");
}

std::string steamConfigLibraryListFile(const std::string& root) {
    return steamJoin(steamJoin(root, "config"), "libraryfolders.vdf");
}

std::string steamUserdataDir(const std::string& root) { return steamJoin(root, "userdata"); }

std::string steamLibraryCacheDir(const std::string& root) {
    return steamJoin(steamJoin(root, "appcache"), "librarycache");
}

std::string steamAccountGridDir(const std::string& accountDir) {
    return steamJoin(steamJoin(accountDir, "config"), "grid");
}

std::string steamAccountShortcutsFile(const std::string& accountDir) {
    return steamJoin(steamJoin(accountDir, "config"), "shortcuts.vdf");
}

bool isPlainSteamName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative as signed char and be refused
    // as control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    // Win32 drops trailing dots and spaces, so "..." or ".. " would name the parent.
    size_t end = name.find_last_not_of(". ");
    return end != std::string::npos;
}

std::string resolveSteamLibraryPath(const std::string& text, bool underWine) {
    // "/x" but not "//server/share": a Linux absolute path. Wine maps the
    // Linux root to drive Z:.
    if (!underWine || text.empty() || text[0] != '/') return text;
    if (text.size() > 1 && text[1] == '/') return text;
    std::string out = "Z:";
    out.reserve(text.size() + 2);
    for (char c : text) out.push_back(c == '/' ? '\\' : c);
    return out;
}

std::string resolveSteamLibraryPath(const std::string& text) {
    return resolveSteamLibraryPath(text, isRunningUnderWine());
}

bool isDirectoryThroughLinks(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // With the error code overload, a failed query gives false and does not throw.
    return std::filesystem::is_directory(std::filesystem::path(utf8ToWide(path)), ec);
}

bool isDirEntryFollow(const FsEntry& e) {
    return e.kind == FsEntryKind::Dir || (e.kind == FsEntryKind::Link && isDirectoryFollow(e.path));
}

bool isFileEntryFollow(const FsEntry& e) {
    if (e.kind == FsEntryKind::File) return true;
    // A link with a lost target is not a directory either, so existence is tested as well.
    return e.kind == FsEntryKind::Link && pathExistsFollow(e.path) && !isDirectoryFollow(e.path);
}

}  // namespace ql
