// The file calls with a side for each system: every byte written and on the
// disk, a lock that a second open of the same file cannot take, a read at an
// offset that leaves the position alone.

#include "ScratchFolder.h"

#include "image/PlatformFiles.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace vetlis;
using namespace vetlis::test;
namespace fs = std::filesystem;

namespace {

// Bytes a text mode would change: line ends of both kinds, NUL, ^Z.
std::string AwkwardBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    bytes.replace(0, 6, std::string("\r\n\n\x1a\0\r", 6));
    return bytes;
}

} // namespace

TEST_CASE("every byte is written, untranslated, and synced")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "counter";
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
        CAPTURE(size);
        const std::string bytes = AwkwardBytes(size);
        const int fd = files::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
        REQUIRE(fd >= 0);
        CHECK(files::WriteAllAndSync(fd, bytes));
        CHECK(files::Close(fd));
        CHECK(ReadFileBytes(path) == bytes);
    }
    CHECK(files::SyncFolder(folder.path()));
}

TEST_CASE("appending writes land at the end")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "log.csv";
    for (const char* line : {"first\n", "second\n"}) {
        const int fd = files::Open(path, O_WRONLY | O_CREAT | O_APPEND);
        REQUIRE(fd >= 0);
        CHECK(files::WriteAll(fd, line) == std::string_view(line).size());
        CHECK(files::Close(fd));
    }
    CHECK(ReadFileBytes(path) == "first\nsecond\n");
}

TEST_CASE("a failed write says how much got through")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "read-only";
    std::ofstream(path) << "old";
    const int fd = files::Open(path, O_RDONLY);
    REQUIRE(fd >= 0);
    errno = 0;
    CHECK(files::WriteAll(fd, "new") == 0);
    CHECK(errno != 0);
    CHECK(files::Close(fd));
    CHECK(ReadFileBytes(path) == "old");

    // A full disk, where the system has one to hand.
    if (fs::exists("/dev/full")) {
        const int full = files::Open("/dev/full", O_WRONLY);
        REQUIRE(full >= 0);
        errno = 0;
        CHECK(files::WriteAll(full, AwkwardBytes(100)) == 0);
        CHECK(errno == ENOSPC);
        CHECK_FALSE(files::WriteAllAndSync(full, "x"));
        files::Close(full);
    }
}

TEST_CASE("an exclusive lock keeps out a second open of the file, and only until it closes")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "counter.lock";
    const int first = files::Open(path, O_RDWR | O_CREAT);
    const int second = files::Open(path, O_RDWR | O_CREAT);
    REQUIRE(first >= 0);
    REQUIRE(second >= 0);

    CHECK(files::LockExclusive(first) == files::LockResult::Locked);
    CHECK(files::LockExclusive(second) == files::LockResult::HeldElsewhere);

    // The lock is advisory: the file stays readable and writable to others.
    CHECK(files::WriteAllAndSync(second, "12\n"));
    char text[8] = {};
    CHECK(files::ReadAt(first, text, sizeof text, 0) == 3);
    CHECK(std::string(text) == "12\n");

    CHECK(files::Close(first));
    CHECK(files::LockExclusive(second) == files::LockResult::Locked);
    CHECK(files::Close(second));

    CHECK(files::LockExclusive(-1) == files::LockResult::Failed);
}

TEST_CASE("a read at an offset leaves the position where it was")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "records";
    const int fd = files::Open(path, O_RDWR | O_CREAT | O_TRUNC);
    REQUIRE(fd >= 0);
    REQUIRE(files::WriteAll(fd, "abcdef") == 6);

    char last = 0;
    CHECK(files::ReadAt(fd, &last, 1, 5) == 1);
    CHECK(last == 'f');
    char middle[3] = {};
    CHECK(files::ReadAt(fd, middle, 3, 6) == 0);
    CHECK(files::ReadAt(fd, middle, 3, 4) == 2);
    // Last a read that ends inside the file, where a moved position would put the write.
    CHECK(files::ReadAt(fd, middle, 3, 1) == 3);
    CHECK(std::string(middle, 3) == "bcd");

    // The next write goes on after "abcdef", as if nothing had been read.
    CHECK(files::WriteAll(fd, "g") == 1);
    CHECK(files::Close(fd));
    CHECK(ReadFileBytes(path) == "abcdefg");
    CHECK(files::ReadAt(-1, middle, 1, 0) == -1);
}
