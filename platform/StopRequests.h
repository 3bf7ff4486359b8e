#pragma once

#include <cstdint>

namespace vetlis::platform {

class StopRequest;

// The requests to stop that reach a console program: Ctrl-C, SIGTERM and SIGHUP
// on POSIX systems; Ctrl-C, Ctrl-Break and the console closing on Windows. While
// they are caught the handler only counts them and wakes the event loop; what a
// request means is the caller's. The limit-th request, and any that comes while
// EndAtOnce is set, ends the process at once with 128 + its signal number.
// One catcher per process.

// Starts catching. The handle becomes ready on each request (a pipe's read end
// on POSIX systems, an event on Windows); -1 when none could be made.
std::intptr_t CatchStopRequests(int limit);
void ReleaseStopRequests();

int StopRequestCount();
// The first request's signal number (SIGINT for Ctrl-C), 0 before any.
int FirstStopSignal();
// Set while nothing is under way on the chip or on disk (a question waits for
// its answer), so a request need not wait for a boundary.
void EndAtOnce(bool atOnce);
// Takes what woke the handle, so that it waits for the next request.
void ClearStopWake();
// Each request made from now on is also made on stop, straight from the
// handler, so that a wait on the port hears it at once; nullptr: none.
void StopOnRequest(StopRequest* stop);

} // namespace vetlis::platform
