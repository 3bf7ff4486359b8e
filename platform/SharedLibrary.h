#pragma once

// A shared library loaded when a feature first needs it rather than by the
// loader at every start, with its functions looked up by name. Each system
// has its own side; the build picks one. A library once loaded stays loaded
// for the life of the process.

#include <string>

namespace vetlis::platform {

// Loads the library by its file name ("libpq.so.5", "libpq.dll"), searched
// where the system searches (beside the program first on Windows). nullptr
// when it cannot be loaded, with the system's reason in error.
void* LoadSharedLibrary(const char* name, std::string& error);

// The address of the function name in library; nullptr when it has none.
void* SharedLibraryFunction(void* library, const char* name);

} // namespace vetlis::platform
