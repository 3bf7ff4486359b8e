/*
 * Bridges Qt's byte arrays and strings to the spans and paths of the standard library, so that Qt
 * tests can load an image from a QByteArray, compare slices copied out of it and keep files on
 * disk.
 */
#pragma once

// Helpers shared by the image tests.

#include "../support/Unprivileged.h"
#include "ImageBytes.h"

#include "image/HexReader.h"
#include "image/MemoryImage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <span>


namespace vetlis::test {

// The span borrows the array's memory, so the array must outlive it unchanged.
inline std::span<const std::uint8_t> Bytes(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

inline QByteArray ImageBytes(const MemoryImage& image, std::uint32_t from, std::uint32_t count)
{
    return QByteArray(reinterpret_cast<const char*>(image.Image.data()) + from,
                      static_cast<qsizetype>(count));
}

inline QByteArray RandomBytes(qsizetype size, std::uint32_t seed)
{
    QByteArray bytes(size, '\0');
    std::mt19937 random(seed);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// Resets the image first, so nothing of an earlier load remains where the text has no data.
inline HexLoadResult LoadHexText(const QByteArray& text, MemoryImage& image)
{
    image.FillForLoad();
    return LoadHexFile(Bytes(text), image);
}

inline std::filesystem::path PathOf(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray ReadWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces old contents; a short write counts as failure.
inline bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace vetlis::test
