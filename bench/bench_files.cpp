// Loading and saving a 64 KiB image as Intel HEX and as plain binary: the median
// time of repeated runs, in milliseconds. Then Intel HEX loads of files far
// larger than any image (sparse, so they cost no disk): time, rate, and the
// process's peak resident memory.
// Usage: bench_files [FOLDER] [RUNS]   (default: a new folder in the system's
// temporary folder, 101 runs). Saves flush to disk, so the folder's file system
// sets much of their time.

#include "image/FileChoice.h"
#include "image/HexReader.h"
#include "image/ImageWriters.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

using namespace vetlis;
namespace fs = std::filesystem;

namespace {

// Median of runs timings of action, in milliseconds; false from action stops.
double MedianMs(int runs, const std::function<bool()>& action)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    action(); // warm-up: caches, page cache, first allocation
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!action()) {
            std::fprintf(stderr, "bench_files: an operation failed\n");
            std::exit(1);
        }
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "bench_files: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path folder;
    bool own = false;
    if (argc > 1) {
        folder = argv[1];
    } else {
        folder = fs::temp_directory_path() / ("bench_files." + std::to_string(std::random_device{}()));
        own = true;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 101;
    fs::create_directories(folder);

    auto image = std::make_unique<MemoryImage>();
    std::mt19937 random(1);
    for (auto& byte : image->Image)
        byte = static_cast<std::uint8_t>(random());
    const fs::path hex = folder / "bench.hex";
    const fs::path bin = folder / "bench.bin";
    if (!SaveImageFile(hex, ImageFormat::IntelHex, *image, ImageCapacity) ||
        !SaveImageFile(bin, ImageFormat::PlainBinary, *image, ImageCapacity)) {
        std::fprintf(stderr, "bench_files: cannot save into %s\n", folder.c_str());
        return 1;
    }

    auto loaded = std::make_unique<MemoryImage>();
    auto load = [&](const fs::path& path, ImageFormat format) {
        return LoadImageFile(path, format, *loaded).Kind == ChoiceKind::Loaded && loaded->ImageEnd == ImageCapacity;
    };
    auto save = [&](const fs::path& path, ImageFormat format) {
        return SaveImageFile(path, format, *image, ImageCapacity);
    };
    // The parts without the file system: parsing bytes in memory, and writing
    // into an open file without the flush to disk.
    const std::vector<std::uint8_t> hexBytes = ReadAll(hex);
    auto parse = [&] {
        loaded->FillForLoad();
        return LoadHexFile(hexBytes, *loaded).ok();
    };
    auto write = [&](bool asHex) {
        std::FILE* file = std::fopen((folder / "scratch").c_str(), "wb");
        const bool ok = file && (asHex ? WriteHexFile(file, *image, ImageCapacity)
                                       : WriteBinaryFile(file, *image, ImageCapacity));
        return file && std::fclose(file) == 0 && ok;
    };

    std::printf("64 KiB image (Intel HEX file: %ju bytes), median of %d runs, in %s\n",
                static_cast<std::uintmax_t>(fs::file_size(hex)), runs, folder.c_str());
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"load Intel HEX (open, read, parse)", [&] { return load(hex, ImageFormat::IntelHex); }},
        {"load plain binary (open, read)", [&] { return load(bin, ImageFormat::PlainBinary); }},
        {"save Intel HEX (temp, write, fsync, rename)", [&] { return save(hex, ImageFormat::IntelHex); }},
        {"save plain binary (temp, write, fsync, rename)", [&] { return save(bin, ImageFormat::PlainBinary); }},
        {"  parse Intel HEX in memory", parse},
        {"  write Intel HEX, no fsync", [&] { return write(true); }},
        {"  write plain binary, no fsync", [&] { return write(false); }},
    };
    std::printf("%-48s %9s\n", "operation", "ms");
    for (const auto& [label, action] : operations)
        std::printf("%-48s %9.3f\n", label, MedianMs(runs, action));

    // A large file read to its end (zero bytes end no line, so the reader looks
    // for its end record up to the last byte), and one that fails on its first line.
    std::printf("\n%-48s %9s %9s %12s\n", "Intel HEX load of a large file", "ms", "MB/s", "peak RSS MB");
    const fs::path large = folder / "large.hex";
    struct LargeFile {
        const char* Label;
        const char* Head;
        std::uintmax_t Size;
        bool ReadWhole;
    };
    const LargeFile largeFiles[] = {
        {"1 GiB of holes read to its end", ":0100000001FE\n", 1ULL << 30, true},
        {"4 GiB of holes after a bad first line", "garbage\n", 4ULL << 30, false},
    };
    for (const LargeFile& largeFile : largeFiles) {
        std::FILE* file = std::fopen(large.c_str(), "wb");
        const bool made = file && std::fputs(largeFile.Head, file) >= 0 && std::fclose(file) == 0;
        std::error_code error;
        if (made)
            fs::resize_file(large, largeFile.Size, error);
        if (!made || error) {
            std::fprintf(stderr, "bench_files: cannot make %s\n", large.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const FileChoiceResult result = LoadImageFile(large, ImageFormat::IntelHex, *loaded);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result.Kind != ChoiceKind::LoadFailed) {
            std::fprintf(stderr, "bench_files: the large file did not fail as it should\n");
            return 1;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        char rate[32] = "-";
        if (largeFile.ReadWhole)
            std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(largeFile.Size) / 1e3 / ms);
        std::printf("%-48s %9.1f %9s %12.1f\n", largeFile.Label, ms, rate,
                    static_cast<double>(usage.ru_maxrss) / 1024);
    }

    std::error_code ignored;
    if (own)
        fs::remove_all(folder, ignored);
    else
        for (const fs::path& path : {hex, bin, folder / "scratch", large})
            fs::remove(path, ignored);
    return 0;
}
