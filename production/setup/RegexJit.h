#pragma once

namespace vetlis {

// Call first thing in main, before any regular expression is compiled.
// In the Windows build (MinGW) a thread_local's destructor runs after the
// thread's own storage has been freed (GCC bug 80816), and Qt keeps each
// thread's regular expression JIT stack in such a thread_local: every thread
// that matched a pattern then crashed as it ended. The loader swallows a crash
// in a thread's exit callbacks, but the threads runtime's lock it happened
// under stays taken, and the program hangs at its exit. Without the JIT Qt
// keeps nothing per thread. Does nothing elsewhere.
void TurnOffRegexJitOnWindows();

} // namespace vetlis
