#pragma once

namespace vetlis {

// True exactly while one of the four programmer operations runs.
struct BusyFlag {
    bool Busy = false;
};

} // namespace vetlis
