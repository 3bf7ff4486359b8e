#pragma once

#include "HexReader.h"
#include "ImageFormat.h"
#include "MemoryImage.h"

#include <cstdint>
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

    // Only the very file created empty by the file choice may be filled without asking.
    bool HoldsNewTarget(const std::filesystem::path& target) const { return FileIsNew && NewTargetPath == target; }
    // A read has saved the chip into the chosen file: it is a file like any other now.
    void TargetSaved()
    {
        FileHandle.close();
        FileIsNew = false;
        FileReady = true;
        NewTargetPath.clear();
    }
};

// Copies the first bytes of a plain binary file into the image, at most ImageCapacity,
// and sets ImageEnd to their number. The image is filled by FillForLoad() first.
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
    // One past the last address the file's data reach, also beyond the image:
    // a plain binary file's size, an Intel HEX file's end mark (ImageEnd).
    std::uintmax_t FileEnd = 0;
    // An Intel HEX load's outcome: for LoadFailed what was found at the bad
    // line; for Loaded the line of the record whose data reach FileEnd.
    HexLoadResult Hex{};
    bool showsName() const { return Kind != ChoiceKind::CannotOpen; }
    // LoadFailed, as the windows say it: the message, and under it what its
    // number means and what was found at that line.
    std::string Explained() const { return Message + "\n" + Hex.Explanation(); }
};

// The file choice behind "Выбрать": loads an existing file in the given format, or
// creates a name that does not exist as the empty target of a read.
//   Loaded:     Image filled with 0xFF, then the file's data; ImageEnd their end;
//               FileReady true, FileIsNew false, NewTargetPath cleared. The file
//               is read piece by piece: memory stays bounded whatever its size.
//   LoadFailed: Image holds the records before the bad line, ImageEnd their end;
//               the flags and NewTargetPath keep their values.
//   NewTarget:  the empty file stays open in FileHandle; FileReady and FileIsNew
//               true, NewTargetPath = path; Image untouched. Choosing the held
//               target again keeps it open and empty (by its new spelling).
//   CannotOpen: nothing changes. An existing name that cannot be read (no
//               permission, a folder, a device, a dangling link) is refused, never
//               emptied; so is a new name that cannot be created.
// A target still held from an earlier choice is released (closed; the empty file
// stays on disk) as soon as another file has been opened or created.
FileChoiceResult ChooseFile(const std::filesystem::path& path, ImageFormat format,
                            MemoryImage& image, FileState& state);

// The chosen file read again, in another format: as ChooseFile, but a name that
// no longer exists is CannotOpen, never made a new target.
FileChoiceResult ReloadFile(const std::filesystem::path& path, ImageFormat format, MemoryImage& image,
                            FileState& state);

// Whether the file reads whole as Intel HEX, up to its end record: a file that
// would be written as its text if taken as plain binary.
bool HoldsIntelHex(const std::filesystem::path& path);

// Loads an existing file for the command line: no new target is ever created (a
// missing name is CannotOpen). Results as for ChooseFile.
FileChoiceResult LoadImageFile(const std::filesystem::path& path, ImageFormat format,
                               MemoryImage& image);

} // namespace vetlis
