// Path and filter rules of the controller file browser, shared by its window
// and the controller navigation.
#pragma once

#include <string>

namespace ql {

// The folder above dir (trailing separators ignored); empty or equal to dir
// at a drive or file-system root.
std::string padBrowserParentDir(const std::string& dir);

// Whether a file name passes a comma-separated extension filter (".zip, 7z");
// an empty filter passes everything. Compared without letter case.
bool padBrowserFilterAccepts(const std::string& filter, const std::string& fileName);

// Forward slashes and ASCII lower case, for comparing roots with folders.
std::string padBrowserComparisonForm(const std::string& path);

// True when dir is rootPath or lies below it (whole path components only).
bool padBrowserRootContains(const std::string& rootPath, const std::string& dir);

}  // namespace ql
