// The file calls with a side for each system: every byte written and on the
// disk, a lock that a second open of the same file cannot take, reads and
// writes at an offset that leave the position alone, a file's identity
// through renames, names in Cyrillic letters.

#include "../image/ScratchFolder.h"

#include "platform/Files.h"

#include <doctest/doctest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace doctest {
template <>
struct StringMaker<std::optional<vetlis::files::FileIdentity>> {
    static String convert(const std::optional<vetlis::files::FileIdentity>& identity)
    {
        if (!identity)
            return "no file";
        return ("volume " + std::to_string(identity->Volume) + ", index " + std::to_string(identity->Index)).c_str();
    }
};
} // namespace doctest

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

TEST_CASE("a waited-for lock is taken once its holder closes the file, not before")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "spool.lock";
    const int holder = files::Open(path, O_RDWR | O_CREAT);
    const int waiter = files::Open(path, O_RDWR | O_CREAT);
    REQUIRE(holder >= 0);
    REQUIRE(waiter >= 0);
    REQUIRE(files::LockExclusive(holder) == files::LockResult::Locked);

    std::atomic<bool> taken{false};
    std::thread waiting([&] { taken = files::WaitForExclusiveLock(waiter); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CHECK_FALSE(taken.load());
    CHECK(files::Close(holder));
    waiting.join();
    CHECK(taken.load());
    CHECK(files::Close(waiter));
    CHECK_FALSE(files::WaitForExclusiveLock(-1));
}

TEST_CASE("a write at an offset and a cut leave the position and the rest of the file as they were")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "counter";
    const int fd = files::Open(path, O_RDWR | O_CREAT | O_TRUNC);
    REQUIRE(fd >= 0);
    REQUIRE(files::WriteAll(fd, "1000\n") == 5);

    CHECK(files::WriteAt(fd, "99", 1) == 2);
    CHECK(ReadFileBytes(path) == "1990\n");
    CHECK(files::Truncate(fd, 3));
    REQUIRE(files::StatusOf(fd).has_value());
    CHECK(files::StatusOf(fd)->Size == 3);
    CHECK(files::StatusOf(fd)->Regular);
    // The position stayed after "1000\n": the next write leaves a gap of zeros.
    CHECK(files::WriteAll(fd, "x") == 1);
    CHECK(ReadFileBytes(path) == std::string("199\0\0x", 6));
    CHECK(files::Close(fd));

    // A cut through a descriptor open for reading only fails, and says so.
    const int reading = files::Open(path, O_RDONLY);
    REQUIRE(reading >= 0);
    errno = 0;
    CHECK_FALSE(files::Truncate(reading, 0));
    CHECK(errno != 0);
    CHECK(files::WriteAt(reading, "z", 0) == 0);
    CHECK(files::Close(reading));
    CHECK(ReadFileBytes(path).size() == 6);
}

TEST_CASE("a file keeps its identity under two opens and loses its name's to a replacement")
{
    ScratchFolder folder;
    const fs::path path = folder.path() / "log.csv";
    const int first = files::Open(path, O_WRONLY | O_CREAT | O_APPEND);
    const int second = files::Open(path, O_RDONLY);
    REQUIRE(first >= 0);
    REQUIRE(second >= 0);
    const std::optional<files::FileIdentity> opened = files::IdentityOf(first);
    REQUIRE(opened.has_value());
    CHECK(files::IdentityOf(second) == opened);
    CHECK(files::IdentityOf(path) == opened);

    // Renamed away while open, as logrotate does: the old name is free, and
    // the file under the new name is the one opened. (A caller keeps the
    // identity it saw at the open: wine gives a handle whose file was renamed
    // a volume serial of 0.)
    const fs::path rotated = folder.path() / "log.csv.1";
    fs::rename(path, rotated);
    CHECK_FALSE(files::IdentityOf(path).has_value());
    CHECK(files::IdentityOf(rotated) == opened);

    // Another file put in place under the name is another file.
    std::ofstream(folder.path() / "new.csv") << "time\n";
    fs::rename(folder.path() / "new.csv", path);
    REQUIRE(files::IdentityOf(path).has_value());
    CHECK(files::IdentityOf(path) != opened);

    CHECK(files::Close(first));
    CHECK(files::Close(second));
    CHECK_FALSE(files::IdentityOf(-1).has_value());
}

TEST_CASE("names in Cyrillic letters are opened, locked and found under their own name")
{
    ScratchFolder folder;
    const fs::path subfolder = folder.path() / fs::path(u8"Производство");
    fs::create_directories(subfolder);
    const fs::path path = subfolder / fs::path(u8"счётчик серийных номеров.txt");
    const int fd = files::Open(path, O_RDWR | O_CREAT | O_EXCL);
    REQUIRE(fd >= 0);
    CHECK(files::LockExclusive(fd) == files::LockResult::Locked);
    CHECK(files::WriteAllAndSync(fd, "42\n"));
    CHECK(files::SyncFolder(subfolder));

    // The name on the disk is the one asked for, not a code page's guess at it.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(subfolder))
        names.push_back(entry.path().filename());
    REQUIRE(names.size() == 1);
    CHECK(names.front() == path.filename());
    CHECK(ReadFileBytes(path) == "42\n");
    CHECK(files::IdentityOf(path) == files::IdentityOf(fd));

    // A second create of the same name is refused as existing.
    errno = 0;
    CHECK(files::Open(path, O_RDWR | O_CREAT | O_EXCL) == -1);
    CHECK(errno == EEXIST);
    CHECK(files::Close(fd));
    errno = 0;
    CHECK(files::Open(subfolder / fs::path(u8"нет такого"), O_RDONLY) == -1);
    CHECK(errno == ENOENT);
}
