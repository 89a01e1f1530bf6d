// Small pieces shared by the storefront, Flatpak, ROM and emulator scanners.
// Everything read here comes from other programs' files and folders, so each
// helper treats its input as untrusted text.
#pragma once

#include <cstddef>
#include <string>

#include "library/json.h"
#include "platform/fs_nofollow.h"
#include "platform/linux_bridge.h"  // isReverseDomainAppId: the launch checks it too

namespace ql {

// Largest manifest, desktop file or config read whole into memory; bigger
// files are skipped as not usable.
constexpr size_t kStoreManifestMaxBytes = 4u * 1024u * 1024u;

// A store's own id as the key of a library id. Ids end up as folder names
// (covers, saves, sync folders), so the id is used as read only when it holds
// just ASCII letters, digits, '_' and '-'; anything else goes through makeSlug.
std::string storeIdKey(const std::string& storeId);

// Percent-encodes every byte outside the URI unreserved set (A-Z a-z 0-9 - . _ ~),
// for values that other launchers' files put into launch URIs.
std::string percentEncodeUriValue(const std::string& value);

// True for a relative path (either separator) that stays inside the folder it
// is relative to: no drive, no root, no ".." component, not empty.
bool isContainedRelativePath(const std::string& rel);

// Whole file as bytes; false when it cannot be read or is larger than
// kStoreManifestMaxBytes (a cut-off manifest is not used at all).
bool readManifestText(const std::string& path, std::string& out);

// Reads a JSON manifest (size-capped): true only when the file parses and the
// value is an Object. Unreadable, oversized, malformed and too deeply nested
// files all give false.
bool readJsonObjectFile(const std::string& path, JsonValue& out);

// "Covers/" + id + the first of coverExtensions that exists under root, or "".
std::string findCoverForId(const std::string& root, const std::string& id);

// Type tests of a listed entry, links followed (a broken link is neither).
bool entryIsDir(const FsEntry& entry);
bool entryIsFile(const FsEntry& entry);

// Last component of a path text, either separator; "" when the text is empty
// or ends in a separator.
std::string lastPathComponent(const std::string& path);

// Name without its last extension ("a.b.iso" -> "a.b"; ".bashrc" stays whole).
std::string fileStem(const std::string& name);
// Last extension with its dot, ASCII lower-cased ("" when there is none).
std::string fileExtensionLower(const std::string& name);

// Every trailing '\' and '/' removed.
std::string trimTrailingSeparators(std::string path);

}  // namespace ql
