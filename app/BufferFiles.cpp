/*
 * Turns a file into buffer bytes and the buffer back into a file. Opening reads the whole content
 * first, then tries Intel HEX and plain binary as the caller's format allows, and fills one
 * OpenedFile; the document itself is not touched, so a failed read costs nothing. Saving goes
 * through a MemoryImage copy of the document, from which the first count bytes are written.
 */
#include "BufferFiles.h"

#include "chip/Messages.h"
#include "image/FileChoice.h"
#include "image/HexGaps.h"
#include "image/HexReader.h"
#include "image/ImageWriters.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

namespace vetlis {

namespace {

// An Intel HEX file of a full 64 KiB image is under 200 KiB; anything this
// long is no image for a serial EEPROM.
constexpr qint64 LongestFile = 64 * 1024 * 1024;

// Goes through UTF-16 so that file names outside the narrow encoding survive.
std::filesystem::path ToPath(const QString& fileName)
{
    return std::filesystem::path(fileName.toStdU16String());
}

std::unique_ptr<BufferDocument::Mask> GapsOf(std::span<const std::uint8_t> file, const MemoryImage& loaded)
{
    const std::vector<bool> found = HexGaps(file, loaded);
    auto gaps = std::make_unique<BufferDocument::Mask>();
    std::copy(found.begin(), found.end(), gaps->begin());
    return gaps;
}

} // namespace

OpenedFile OpenImageFile(const QString& path, std::optional<ImageFormat> format)
{
    OpenedFile opened;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > LongestFile) {
        opened.Error = MsgCannotOpen;
        return opened;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        opened.Error = MsgCannotOpen;
        return opened;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.constData()),
                                              static_cast<std::size_t>(content.size()));
    auto image = std::make_unique<MemoryImage>();
    // An empty format also differs from PlainBinary, so Intel HEX is tried first; if parsing
    // fails, the content falls through to plain binary, unless Intel HEX was asked for by name,
    // which reports the parser's message.
    if (format != ImageFormat::PlainBinary) {
        image->FillForLoad();
        const HexLoadResult result = LoadHexFile(bytes, *image);
        if (result.ok()) {
            opened.Format = ImageFormat::IntelHex;
            opened.Bytes.assign(image->Image.begin(), image->Image.end());
            opened.Gaps = GapsOf(bytes, *image);
            opened.DataEnd = std::min(image->ImageEnd, ImageCapacity);
            return opened;
        }
        if (format == ImageFormat::IntelHex) {
            opened.Error = QString::fromStdString(result.Message());
            return opened;
        }
    }
    opened.Format = ImageFormat::PlainBinary;
    // A file of 70000 bytes yields 65536 bytes, Truncated set and DataEnd 65536.
    opened.Bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), ImageCapacity)));
    opened.Truncated = bytes.size() > ImageCapacity;
    opened.DataEnd = static_cast<std::uint32_t>(opened.Bytes.size());
    return opened;
}

bool SaveBufferFile(const QString& path, ImageFormat format, const BufferDocument& document, std::uint32_t count)
{
    const auto image = std::make_unique<MemoryImage>(document.Image());
    return SaveImageFile(ToPath(path), format, *image, std::min(count, ImageCapacity));
}

} // namespace vetlis
