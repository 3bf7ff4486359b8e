#pragma once

#include <string>
#include <vector>

namespace vetlis::bench {

// A vetlis-emu process for the length of one measurement: started with the
// given options, ready once it has named its terminal, stopped (and so made
// to save its chip when asked to) on destruction.
class EmulatedProgrammer {
public:
    // Throws std::runtime_error when it does not come up.
    EmulatedProgrammer(const std::string& program, const std::vector<std::string>& options);
    ~EmulatedProgrammer();
    EmulatedProgrammer(const EmulatedProgrammer&) = delete;
    EmulatedProgrammer& operator=(const EmulatedProgrammer&) = delete;

    const std::string& port() const { return port_; }
    // Stops it now and waits until it has gone; true when it ended cleanly.
    bool stop();

private:
    int pid_ = -1;
    int stdout_ = -1;
    std::string port_;
};

} // namespace vetlis::bench
