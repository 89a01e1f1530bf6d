// Paths of this folder's files, formed from UTF-8 text through UTF-16 on
// Windows so that a portable root with non-ASCII characters works.
// (The library cannot use src/platform; this is its one conversion.)
#pragma once

#include <filesystem>
#include <string>

namespace ql {

// A path from UTF-8 text.
std::filesystem::path pathFromUtf8(const std::string& utf8);

// `root` joined with the relative UTF-8 name `name` (normal path rules: an
// absolute name replaces the root, an empty one names the root itself).
std::filesystem::path joinUtf8Path(const std::string& root, const std::string& name);

}  // namespace ql
