/*
 * Helpers that the scanners use to check and reshape ids, relative paths, file names and manifest
 * text from other programs. They keep no state between calls. The text functions decide from the
 * characters alone, while the reading functions and the entry tests go to the disk. Failure shows
 * as false or an empty string, so callers can skip an item and go on.
 */
#include "stores/store_common.h"

#include "library/records.h"
#include "sources/exe_heuristics.h"
#include "sources/keyvalues.h"
#include "sources/scanner.h"

namespace ql {

// --- Untrusted text ---

static bool isIdChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::string storeIdKey(const std::string& storeId) {
    // Without this an empty id would pass the loop below and come back as an empty key.
    if (storeId.empty()) return makeSlug(storeId);
    for (unsigned char c : storeId)
        if (!isIdChar(c)) return makeSlug(storeId);
    return storeId;
}

std::string percentEncodeUriValue(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The byte must be unsigned: a negative char would index outside hex. A blank (0x20) splits
    // into 2 and 0 and gives "%20"; byte 0xE9 gives "%E9".
    for (unsigned char c : value) {
        if (isIdChar(c) || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Works on the text alone and refuses any ".." part, even in "a\..\b", which would end up inside
// the folder again. "bin//game.exe" passes, since empty parts are skipped.
bool isContainedRelativePath(const std::string& rel) {
    if (rel.empty()) return false;
    if (rel[0] == '\\' || rel[0] == '/') return false;
    if (rel.find(':') != std::string::npos) return false;  // drive letters and alternate streams
    bool anyName = false;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find_first_of("\\/", start);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Windows drops trailing dots and blanks, so "...", ". ." and ".. " all act like "..".
        std::string name = part;
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
        if (name.empty()) return false;
        anyName = true;
    }
    // False for text such as "./", which names nothing below the folder.
    return anyName;
}

bool readManifestText(const std::string& path, std::string& out) {
    // Reading one byte past the limit tells a file of exactly 4194304 bytes, which is accepted,
    // from a longer one, which would otherwise look the same once cut off.
    if (!readFileCapped(path, kStoreManifestMaxBytes + 1, out) || out.size() > kStoreManifestMaxBytes) {
        out.clear();
        return false;
    }
    return true;
}

bool readJsonObjectFile(const std::string& path, JsonValue& out) {
    std::string text;
    if (!readManifestText(path, text)) return false;
    JsonParser parser{&text, 0};
    // Parsed into a local first, so out keeps its old value when the file is refused.
    JsonValue value;
    if (!parser.parseVal(value) || value.type != JsonType::Object) return false;
    out = std::move(value);
    return true;
}

std::string findCoverForId(const std::string& root, const std::string& id) {
    // With no game folder the shared lookup only looks at Covers/<id><ext>.
    return findAutoCoverRel(root, id, "", "", "");
}

// --- Listed entries and path text ---

bool entryIsDir(const FsEntry& entry) {
    if (entry.kind == FsEntryKind::Dir) return true;
    return entry.kind == FsEntryKind::Link && isDirectoryFollow(entry.path);
}

bool entryIsFile(const FsEntry& entry) {
    if (entry.kind == FsEntryKind::File) return true;
    // Not being a folder is not enough for a link: a broken one is no folder either, so its target
    // must also exist.
    return entry.kind == FsEntryKind::Link && pathExistsFollow(entry.path) && !isDirectoryFollow(entry.path);
}

std::string lastPathComponent(const std::string& path) {
    const size_t pos = path.find_last_of("\\/");
    std::string last = pos == std::string::npos ? path : path.substr(pos + 1);
    // "C:" alone is a drive, not a name. "C:\" gives "" as well, through the empty text after its
    // separator.
    if (pos == std::string::npos && last.size() == 2 && last[1] == ':') return {};  // bare drive
    return last;
}

std::string fileStem(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot in first place starts a hidden file's name rather than an extension;
    // fileExtensionLower draws the same line.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string fileExtensionLower(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return asciiLower(name.substr(dot));
}

std::string trimTrailingSeparators(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace ql
