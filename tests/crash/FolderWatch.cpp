/*
 * Counts files closed after writing in one folder, from inotify events that queue up from
 * construction on, so closes between two calls are kept for the next.
 */
#include "FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>

FolderWatch::FolderWatch(const QString& folder)
{
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_CLOSE_WRITE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FolderWatch::~FolderWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FolderWatch::AwaitClosedFiles(int ms)
{
    // poll ignores a negative descriptor, so without a watch this just waits out ms and returns 0.
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, ms) <= 0)
        return 0;
    alignas(inotify_event) char events[4096];
    const ssize_t length = ::read(fd_, events, sizeof events);
    int closed = 0;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        closed += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
        // Records vary in size: len bytes of name follow the fixed part.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return closed;
}
