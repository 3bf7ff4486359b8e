#pragma once

#include <unistd.h>

namespace vetlis::test {

// Runs a block without root's power to ignore file permissions: as root it
// switches the effective user to "nobody" (65534) and back; otherwise the test
// already runs unprivileged. Files made for such a test must allow "nobody" in.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() == 0)
            switched_ = ::seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        if (switched_)
            (void)::seteuid(0);
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    bool active() const { return switched_ || ::geteuid() != 0; }

private:
    bool switched_ = false;
};

} // namespace vetlis::test
