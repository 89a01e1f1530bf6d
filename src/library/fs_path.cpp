/*
 * Converts UTF-8 text to filesystem paths; a join converts both parts first.
 */
#include "library/fs_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ql {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
    if (utf8.empty()) return {};
    // This call only measures: n is in UTF-16 units with no terminator, as the length is explicit.
    // "é" is 2 bytes but gives n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(utf8);
#endif
}

std::filesystem::path joinUtf8Path(const std::string& root, const std::string& name) {
    return pathFromUtf8(root) / pathFromUtf8(name);
}

}  // namespace ql
