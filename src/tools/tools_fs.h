#pragma once
// Path rules and file helpers shared by the save and upscaler tools (not
// used outside src/tools). Paths are UTF-8; the general helpers (fresh
// temporary folders, link checks below a root) live in library/fs_path.h,
// platform/fs_nofollow.h and sources/scanner.h.

#include <string>

namespace ql::tools_detail {

// A stored setting names an absolute folder: "X:" + separator, or two
// leading separators.
bool isAbsoluteSetting(const std::string& s);

// One plain folder or file name: not empty, not "." or "..", no separator or ':'.
bool isPlainPathComponent(const std::string& name);

// A library id made safe as one path component (its slug when it is not one).
std::string idPathComponent(const std::string& id);

// A relative path that stays below its base: no root, no drive, no ':' and
// no ".." component ('/' or '\' separators).
bool isContainedRelativePath(const std::string& rel);

// child is parent itself or lies below it (compared by path identity).
bool isSameOrInside(const std::string& child, const std::string& parent);

// The folder is a drive or share root ("C:\", "Z:\", "\\server\share").
bool isDriveRoot(const std::string& folder);

// A lower-case name that is an upscaler backup: longer than ".lumaro_orig"
// and ending with it.
bool isUpscalerBackupName(const std::string& lowerName);

// A lower-case name of at least five characters ending in ".dll".
bool isDllName(const std::string& lowerName);

// Copies a regular file (its write time kept). The target is replaced in
// one step, so a failed copy leaves it as it was; only a regular file is
// ever overwritten (and only with overwrite set). error gets the system's
// message.
bool copyFileOver(const std::string& from, const std::string& to, bool overwrite,
                  std::string& error);

}  // namespace ql::tools_detail
