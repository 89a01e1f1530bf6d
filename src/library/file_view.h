// A whole file read in place through a mapped view: no copy of its bytes.
#pragma once

#include <filesystem>
#include <string_view>

namespace ql {

// While open, other programs may read, rename or delete the file but not
// write it (a file cut short under a view would fault on reading). Close the
// view before anything renames over the file.
class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView() { close(); }

    // False when the file cannot be opened this way (missing, open for
    // writing elsewhere, not mappable); read it another way then.
    bool open(const std::filesystem::path& path);
    // The file's bytes (empty for an empty file); valid until close.
    std::string_view bytes() const { return {data_, size_}; }
    void close();

private:
    void* file_ = nullptr;
    void* mapping_ = nullptr;
    const char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace ql
