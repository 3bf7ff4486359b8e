/*
 * Sets up a temporary folder of pseudo-random chip images and keeps each image in memory too, so
 * results can be compared without reading the originals back. Files and map entries share one key
 * built from family and size name.
 */
#include "Workspace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vetlis::bench {

namespace {

// Size names repeat across families ("256" is a 24 and a 25 chip).
std::string ChipKey(const ChipShape& chip)
{
    return std::string(chip.Family) + "-" + chip.SizeName;
}

} // namespace

// A file that is missing or cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors that buffering still hides; a failed open shows up here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

Workspace::Workspace(std::span<const ChipShape> chips)
{
    char pattern[] = "/tmp/vetlis-bench.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    folder_ = pattern;
    // The same images every time, so runs compare like with like.
    std::mt19937 random(7);
    // One generator serves all chips, so an image also depends on the chips before it in the list.
    for (const ChipShape& chip : chips) {
        std::vector<std::uint8_t> image(chip.Size);
        for (auto& byte : image)
            byte = static_cast<std::uint8_t>(random());
        WriteFile(imagePath(chip), image);
        images_[ChipKey(chip)] = std::move(image);
    }
}

Workspace::~Workspace()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    if (error)
        std::fprintf(stderr, "bench_link: %s left behind\n", folder_.c_str());
}

std::string Workspace::path(const std::string& name) const
{
    return (folder_ / name).string();
}

std::string Workspace::imagePath(const ChipShape& chip) const
{
    return path("image-" + ChipKey(chip) + ".bin");
}

const std::vector<std::uint8_t>& Workspace::image(const ChipShape& chip) const
{
    // Throws std::out_of_range when no image was made under the chip's key.
    return images_.at(ChipKey(chip));
}

} // namespace vetlis::bench
