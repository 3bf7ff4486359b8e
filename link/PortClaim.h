#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace vetlis {

// A port in the hands of one job of the tool (a command, a production run,
// an operation of the window) from its start to its end, whether the port
// stands open or not meanwhile. A second job asking for the same port, in
// this program or another, is refused at its start with the holder named.
// The port is known by the name it was given and by the device that name
// leads to at the start, so that neither a link nor the device's own name
// gets round the claim, and a link that later leads to another device
// stays claimed by the job that named it.
class PortClaim {
public:
    // Throws PortError: Busy naming the holder; Other for a name that can
    // never be a programmer, or a claim that cannot be made.
    // shownName is the name the person chose it by ("COM2"), for messages.
    PortClaim(const QString& portName, const QString& shownName = {});
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

private:
    std::vector<int> locks_;
};

} // namespace vetlis
