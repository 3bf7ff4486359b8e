#pragma once

#include "SoakRandom.h"

#include "image/MemoryImage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vetlis::soak {

// What a load of a file must give: the whole image and its end mark, and the
// error box of a load that fails (the image then holds the records before it).
struct ExpectedImage {
    std::vector<std::uint8_t> Bytes = std::vector<std::uint8_t>(ImageCapacity, 0xFF);
    std::uint32_t End = 0;
    QString Error;
};

struct ImageFile {
    QByteArray Contents;   // the file on disk
    ExpectedImage Loaded;  // the image its load gives
};

// A length for an image meant for a chip of chipSize bytes: empty, a few bytes,
// anything up to the chip, exactly the chip, beyond it, or beyond what the image
// can hold.
std::uint32_t RandomImageLength(SoakRandom& random, std::uint32_t chipSize);

// Raw bytes.
ImageFile RandomBinaryImage(SoakRandom& random, std::uint32_t length);

// Intel HEX with addresses below length: in 16-byte records in order, or in
// records of any length with holes and in any order; above 64 KiB through a
// segment or a linear address record, where the first data record fails the
// load with error 4.
ImageFile RandomHexImage(SoakRandom& random, std::uint32_t length);

// What a plain binary load of any file gives.
ExpectedImage BinaryLoad(const QByteArray& contents);

} // namespace vetlis::soak
