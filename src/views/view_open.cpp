/*
 * Reduces a path to an existing folder, or accepts a web link, before handing the string on.
 * Folder requests pass through folderToOpen and links through isWebLink, and refused input never
 * reaches the desktop. Accepted strings end in openOnDesktop, where a function held in testOpener
 * replaces the real opener.
 */
#include "views/view_open.h"

#include "app/app.h"
#include "platform/fs_nofollow.h"
#include "platform/linux_bridge.h"
#include "views/library_rules.h"

namespace ql {

namespace {

std::function<void(const std::string&)>& testOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}

void openOnDesktop(const std::string& target) {
    if (testOpener()) testOpener()(target);
    else openInFileManager(target);
}

// Works on text alone: "/games/quake/" gives "/games", "C:\a.exe" gives "C:\" and "/a" gives "/".
// A bare name such as "a.exe" has no parent and gives an empty string.
std::string parentOf(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    while (end > 0 && path[end - 1] != '/' && path[end - 1] != '\\') --end;
    if (end == 0) return {};
    size_t cut = end;
    // Keep the separator of a drive root ("C:\").
    while (cut > 1 && (path[cut - 1] == '/' || path[cut - 1] == '\\') && path[cut - 2] != ':') --cut;
    return path.substr(0, cut);
}

}  // namespace

std::string folderToOpen(const std::string& path) {
    if (path.empty()) return {};
    if (isDirectoryFollow(path)) return path;
    // A missing path yields nothing, even when its parent exists.
    if (pathExistsFollow(path)) {
        const std::string parent = parentOf(path);
        if (!parent.empty() && isDirectoryFollow(parent)) return parent;
    }
    return {};
}

bool openFolderOrNotify(QuillonApp& app, const std::string& path) {
    const std::string folder = folderToOpen(path);
    if (folder.empty()) {
        app.pushToast("Folder not found: " + path, toast::kAmber, 3.5);
        return false;
    }
    openOnDesktop(folder);
    return true;
}

bool openWebLink(const std::string& url) {
    if (!isWebLink(url)) return false;
    openOnDesktop(url);
    return true;
}

void setDesktopOpenerForTests(std::function<void(const std::string&)> opener) { testOpener() = std::move(opener); }

}  // namespace ql
