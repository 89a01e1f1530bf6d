// A file held open by a second Windows process with no sharing, the way
// another program (an editor, a backup tool) can lock the library.
#pragma once

#include <string>

namespace ql::test {

class HeldFile {
public:
    // Starts the holder and waits until it has the file open.
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // True while the other process holds the file.
    bool holding() const { return holding_; }
    // Lets go of the file and waits for the holder to end.
    void release();

private:
    void* process_ = nullptr;
    void* releaseEvent_ = nullptr;
    bool holding_ = false;
};

}  // namespace ql::test
