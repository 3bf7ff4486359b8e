#include "platform/NameLock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vetlis::platform {

// A socket bound in Linux's abstract namespace: the name is the kernel's,
// taken by one socket at a time, and freed with the last descriptor of it,
// also when the process is killed.
NameLock::NameLock(const std::string& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string key = "vetlis-" + name;
    const std::size_t length = std::min(key.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, key.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0)
        handle_ = fd;
    else
        ::close(fd);
}

NameLock::~NameLock()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

} // namespace vetlis::platform
