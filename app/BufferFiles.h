#pragma once

#include "BufferDocument.h"

#include "image/ImageFormat.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

// A file opened into the buffer.
struct OpenedFile {
    QString Error;               // empty when the file was read
    ImageFormat Format = ImageFormat::PlainBinary;
    std::vector<std::uint8_t> Bytes;
    // Intel HEX only: the addresses no record reached.
    std::unique_ptr<BufferDocument::Mask> Gaps;
    bool Truncated = false;      // a binary file longer than the buffer
    // One past the last address the file's data reach, at most the buffer's end.
    std::uint32_t DataEnd = 0;
};

// Reads path in format, or, without one, as Intel HEX when the whole file
// parses as Intel HEX and as plain binary otherwise.
OpenedFile OpenImageFile(const QString& path, std::optional<ImageFormat> format);

// Saves the buffer's first count bytes, replacing path whole or not at all.
bool SaveBufferFile(const QString& path, ImageFormat format, const BufferDocument& document, std::uint32_t count);

} // namespace vetlis
