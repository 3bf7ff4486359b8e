#pragma once

#include <stdexcept>
#include <string>

namespace vetlis {

// Why a serial port could not be opened, as far as the tool can tell.
enum class PortProblem {
    Busy,          // another program holds it
    NoPermission,  // the user may not open the device
    NoDevice,      // there is no such device
    Other,         // anything else; the text gives the system's reason
};

// The one exception type of the tool: a serial port that cannot be opened or used.
// Its text is ready to be shown to the person.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string& text, PortProblem problem = PortProblem::Other)
        : std::runtime_error(text), problem_(problem)
    {
    }
    PortProblem Problem() const { return problem_; }

private:
    PortProblem problem_;
};

} // namespace vetlis
