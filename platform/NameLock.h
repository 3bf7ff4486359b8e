#pragma once

// A lock on a name rather than on a file: one process at a time holds it, it
// goes when that process ends however it ends, and it leaves nothing on the
// disk. For what must stay one run's while its file may be gone (a counter
// deleted under a run). Each system has its own side; the build picks one.

#include <cstdint>
#include <string>

namespace vetlis::platform {

class NameLock {
public:
    // Takes the lock on name (at most 64 characters of [A-Za-z0-9_-]) without
    // waiting: Held() says whether this process has it now.
    explicit NameLock(const std::string& name);
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    bool Held() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

} // namespace vetlis::platform
