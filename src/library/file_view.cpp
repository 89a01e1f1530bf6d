/*
 * Maps a file read-only on Windows and holds its handles and view until close; elsewhere open
 * always fails, so callers must read another way.
 */
#include "library/file_view.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ql {

#ifdef _WIN32

bool FileView::open(const std::filesystem::path& path) {
    close();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Stored at once, so that close() releases the handle on every failure below.
    file_ = file;
    LARGE_INTEGER size{};
    // The size must fit size_t, which a 32-bit build can exceed.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > static_cast<unsigned long long>(SIZE_MAX)) {
        close();
        return false;
    }
    if (size.QuadPart == 0) return true;  // nothing to map: an empty view
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        close();
        return false;
    }
    mapping_ = mapping;
    data_ = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!data_) {
        close();
        return false;
    }
    size_ = static_cast<size_t>(size.QuadPart);
    return true;
}

// Releases in reverse order of open, skipping whatever was not acquired; the nulls let open, the
// destructor or a caller repeat it without effect.
void FileView::close() {
    if (data_) UnmapViewOfFile(data_);
    if (mapping_) CloseHandle(static_cast<HANDLE>(mapping_));
    if (file_) CloseHandle(static_cast<HANDLE>(file_));
    data_ = nullptr;
    mapping_ = nullptr;
    file_ = nullptr;
    size_ = 0;
}

#else

bool FileView::open(const std::filesystem::path&) { return false; }
void FileView::close() {}

#endif

}  // namespace ql
