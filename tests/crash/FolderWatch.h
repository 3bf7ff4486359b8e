#pragma once

#include <QString>

// Files finished in one folder, seen the moment they are closed (inotify), so
// a test can act within microseconds of a chip coming out.
class FolderWatch {
public:
    explicit FolderWatch(const QString& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Watching() const { return fd_ >= 0; }
    // Waits up to ms; the number of files closed after writing meanwhile.
    int AwaitClosedFiles(int ms);

private:
    int fd_ = -1;
};
