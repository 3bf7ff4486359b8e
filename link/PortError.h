#pragma once

#include <stdexcept>
#include <string>

namespace vetlis {

// The one exception type of the tool: a serial port that cannot be opened or used.
// Its text is the system's reason, ready to be shown to the person.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vetlis
