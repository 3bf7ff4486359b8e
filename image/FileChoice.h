#pragma once

#include "ImageFormat.h"
#include "MemoryImage.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace vetlis {

// An open file that closes itself; holds a new, empty read target open.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(std::FILE* file) : file_(file) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile(HeldFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile() { close(); }

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }
    void close();

private:
    std::FILE* file_ = nullptr;
};

// The state of the chosen file.
struct FileState {
    HeldFile FileHandle;      // open only while a new target waits for a read
    bool FileReady = false;   // a file was loaded, or created as a read target
    bool FileIsNew = false;   // the chosen file did not exist and was created empty
    // The name created as the new target; a read asks no overwrite question only
    // for this very name.
    std::filesystem::path NewTargetPath;
};

// Copies the first bytes of a plain binary file into the image, at most ImageCapacity.
void LoadBinaryFile(std::span<const std::uint8_t> bytes, MemoryImage& image);

enum class ChoiceKind {
    Loaded,      // an existing file's contents are in the image
    NewTarget,   // the name did not exist; an empty file was created for a read
    CannotOpen,  // neither opened nor created: MsgCannotOpen, nothing changed
    LoadFailed,  // an Intel HEX error: Message holds "Ошибка %d в строке %d!"
};

struct FileChoiceResult {
    ChoiceKind Kind = ChoiceKind::CannotOpen;
    std::string Message;      // the loader's error text for LoadFailed
    bool showsName() const { return Kind != ChoiceKind::CannotOpen; }
};

// The file choice behind "Выбрать": loads an existing file in the given format, or
// creates a name that does not exist as the empty target of a read. An existing file
// that cannot be read is refused (CannotOpen), never emptied. A target still held
// from an earlier choice is released first.
FileChoiceResult ChooseFile(const std::filesystem::path& path, ImageFormat format,
                            MemoryImage& image, FileState& state);

// Loads an existing file for the command line: no new target is ever created.
FileChoiceResult LoadImageFile(const std::filesystem::path& path, ImageFormat format,
                               MemoryImage& image);

} // namespace vetlis
