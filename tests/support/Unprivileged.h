#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vetlis::test {

// Runs a block without root's power to ignore file permissions: as root it
// switches the effective user to "nobody" (65534) and back; otherwise the test
// already runs unprivileged. Files made for such a test must allow "nobody" in.
// Where there is no seteuid (Windows) it is never active: the test skips.
class Unprivileged {
public:
    Unprivileged()
    {
#ifndef _WIN32
        if (::geteuid() == 0)
            switched_ = ::seteuid(65534) == 0;
#endif
    }
    ~Unprivileged()
    {
#ifndef _WIN32
        if (switched_)
            (void)::seteuid(0);
#endif
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    bool active() const
    {
#ifndef _WIN32
        return switched_ || ::geteuid() != 0;
#else
        return false;
#endif
    }

private:
    bool switched_ = false;
};

} // namespace vetlis::test
