/*
 * Decides by text rules whether names, ids and settings may be used as paths, and holds the
 * single-file copy that replaces nothing but regular files. Most checks look only at the
 * characters and never touch the disk; the containment and drive-root tests also compare identity
 * keys, so two spellings of one folder can match. Both '/' and '\' count as separators throughout.
 * The functions share no state and can be called in any order.
 */
#include "tools/tools_fs.h"

#include <filesystem>
#include <system_error>

#include "library/fs_path.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "tools/upscalers.h"

namespace fs = std::filesystem;

namespace ql::tools_detail {

static bool isSep(char c) { return c == '/' || c == '\\'; }

// "C:Saves" and "\Saves" give false: on Windows both still depend on the current drive or folder.
bool isAbsoluteSetting(const std::string& s) {
    if (s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
        s[1] == ':' && isSep(s[2]))
        return true;
    return s.size() >= 2 && isSep(s[0]) && isSep(s[1]);
}

bool isPlainPathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (isSep(c) || c == ':' || c == '\0') return false;
    return true;
}

std::string idPathComponent(const std::string& id) {
    return isPlainPathComponent(id) ? id : makeSlug(id);
}

bool isContainedRelativePath(const std::string& rel) {
    if (rel.empty() || isSep(rel[0])) return false;
    size_t start = 0;
    // Using <= also visits the empty part after a trailing separator, which passes. "a/../b"
    // splits into "a" and "..", and fails there, while "a..b" is one harmless part.
    while (start <= rel.size()) {
        size_t end = start;
        while (end < rel.size() && !isSep(rel[end])) ++end;
        std::string part = rel.substr(start, end - start);
        if (part == "..") return false;
        if (part.find(':') != std::string::npos) return false;
        if (part.find('\0') != std::string::npos) return false;
        start = end + 1;
    }
    return true;
}

bool isSameOrInside(const std::string& child, const std::string& parent) {
    std::string c = pathIdentityKey(child);
    std::string p = pathIdentityKey(parent);
    if (c.empty() || p.empty()) return false;
    if (c == p) return true;
    // Without the added separator, c:\saves2 would count as lying inside c:\saves.
    if (p.back() != '\\') p += '\\';
    return c.size() > p.size() && c.compare(0, p.size(), p) == 0;
}

bool isDriveRoot(const std::string& folder) {
    for (const std::string& text : {folder, pathIdentityKey(folder)}) {
        if (text.empty()) continue;
        fs::path p = pathFromUtf8(text).lexically_normal();
        if (p.has_root_path() && !p.has_relative_path()) return true;
        // "\\server\share": the share is the root of that volume.
        if (text.size() > 2 && isSep(text[0]) && isSep(text[1]) && text[2] != '?') {
            std::string rest = text.substr(2);
            while (!rest.empty() && isSep(rest.back())) rest.pop_back();
            size_t sep = rest.find_first_of("/\\");
            // Exactly one separator left means server and share alone: srv\share is a root,
            // srv\share\sub is not.
            if (sep != std::string::npos && rest.find_first_of("/\\", sep + 1) == std::string::npos)
                return true;
        }
    }
    return false;
}

bool isUpscalerBackupName(const std::string& lowerName) {
    static const std::string suffix = kUpscalerBackupSuffix;
    return lowerName.size() > suffix.size() &&
           lowerName.compare(lowerName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isDllName(const std::string& lowerName) {
    return lowerName.size() >= 5 && lowerName.compare(lowerName.size() - 4, 4, ".dll") == 0;
}

bool copyFileOver(const std::string& from, const std::string& to, bool overwrite,
                  std::string& error) {
    // Looked up without following links, so a link at the target is refused even with overwrite
    // set.
    const FsEntryKind existing = fsEntryKindNoFollow(to);
    if (existing != FsEntryKind::None && (!overwrite || existing != FsEntryKind::File)) {
        error = "Target exists: " + to;
        return false;
    }
    return copyFileReplacing(from, to, error);
}

}  // namespace ql::tools_detail
