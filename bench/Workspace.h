#pragma once

#include "WireBudget.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vetlis::bench {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
// Throws std::runtime_error when the file cannot be written whole.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A scratch folder holding one random whole-chip image file per chip, removed
// with everything in it at the end.
class Workspace {
public:
    // Throws std::runtime_error when the folder or an image cannot be made.
    explicit Workspace(std::span<const ChipShape> chips);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string path(const std::string& name) const;
    std::string imagePath(const ChipShape& chip) const;
    const std::vector<std::uint8_t>& image(const ChipShape& chip) const;

private:
    std::filesystem::path folder_;
    std::map<std::string, std::vector<std::uint8_t>> images_;
};

} // namespace vetlis::bench
