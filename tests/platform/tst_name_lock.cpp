// The calls that keep a production run's own things its own, on each system:
// a lock on a name that one holder has at a time and that leaves nothing
// behind, a file given a name only where no file has it, and a library loaded
// on first need with its functions found by name.

#include "../image/ScratchFolder.h"

#include "platform/Files.h"
#include "platform/NameLock.h"
#include "platform/SharedLibrary.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace vetlis;
using namespace vetlis::test;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST_CASE("a name is locked by one holder at a time and is free once it lets go")
{
    auto first = std::make_unique<platform::NameLock>("test-counter-0123456789abcdef");
    CHECK(first->Held());
    platform::NameLock second("test-counter-0123456789abcdef");
    CHECK_FALSE(second.Held());
    platform::NameLock other("test-counter-fedcba9876543210");
    CHECK(other.Held());
    first.reset();
    platform::NameLock again("test-counter-0123456789abcdef");
    CHECK(again.Held());
}

TEST_CASE("a file is given a name only where no file has it")
{
    ScratchFolder folder;
    const fs::path written = folder.path() / ".counter.new";
    const fs::path name = folder.path() / "counter";
    Write(written, "1000\n");
    REQUIRE(files::PlaceNew(written, name));
    CHECK(ReadFileBytes(name) == "1000\n");
    CHECK_FALSE(fs::exists(written));

    Write(written, "5\n");
    CHECK_FALSE(files::PlaceNew(written, name));
    CHECK(errno == EEXIST);
    CHECK(ReadFileBytes(name) == "1000\n");
    CHECK(ReadFileBytes(written) == "5\n");
    CHECK(files::Remove(written));
    CHECK_FALSE(fs::exists(written));
    CHECK(files::Remove(written));
}

TEST_CASE("a library is loaded when asked for and its functions are found by name")
{
#ifdef _WIN32
    const char* present = "kernel32.dll";
    const char* function = "GetTickCount";
#else
    const char* present = "libc.so.6";
    const char* function = "strlen";
#endif
    std::string error;
    void* library = platform::LoadSharedLibrary(present, error);
    REQUIRE(library != nullptr);
    CHECK(platform::SharedLibraryFunction(library, function) != nullptr);
    CHECK(platform::SharedLibraryFunction(library, "no_such_function_here") == nullptr);
    CHECK(platform::LoadSharedLibrary("no-such-library-here.dll", error) == nullptr);
    CHECK_FALSE(error.empty());
}
