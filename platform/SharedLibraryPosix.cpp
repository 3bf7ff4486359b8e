#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vetlis::platform {

void* LoadSharedLibrary(const char* name, std::string& error)
{
    // Its symbols stay its own: nothing else in the process resolves to them.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : name;
    }
    return library;
}

void* SharedLibraryFunction(void* library, const char* name)
{
    return ::dlsym(library, name);
}

} // namespace vetlis::platform
