#pragma once

#include "chip/ChipCatalogue.h"
#include "image/ImageFormat.h"
#include "production/FieldOptions.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <optional>

class QSettings;

namespace vetlis {

// A programmer of the line: its port, and the serial number that answered there
// last, so the person sees which box is which before the run starts.
struct LinePort {
    QString SystemName;
    QString Programmer;
    friend bool operator==(const LinePort&, const LinePort&) = default;
};

// The production window's set-up, as the person left it last time.
struct ProductionSettings {
    QList<LinePort> Ports;
    ChipChoice Chip{0, 6};                  // "24 (I2C)", "64"
    QString ImageFile;
    ImageFormat Format = ImageFormat::IntelHex;
    bool Numbered = false;                  // a serial number goes into every chip
    std::uint32_t SerialAddress = 0;
    int SerialWidth = 4;
    NumberEncoding SerialEncoding = NumberEncoding::LittleEndian;
    std::uint64_t FirstSerial = 1;          // when the counter file does not exist yet
    std::uint64_t SerialStep = 1;
    std::optional<std::uint64_t> LastSerial;
    // Further fields, each as the command line spells it: "--serial 0x20:9:1:dec --step 2",
    // "--records 0x40:keys.txt", "--checksum 0x7f:sum8:0-0x7e".
    QStringList MoreFields;
    QString CounterFile;                    // a counter file, or database connection settings
    QString LogFile;                        // a log file, or database connection settings
    QString CounterName = QStringLiteral("default");  // whose numbers, in a database that keeps several products'
    int PauseAfterRejects = 3;              // a station pauses itself after so many in a row; 0: never
};

// The most rejects in a row the set-up takes before a station pauses itself.
constexpr int LargestRejectsInARow = 99;

bool operator==(const ProductionSettings& a, const ProductionSettings& b);

// Whether the line keeps its records in a database, where CounterName counts.
bool UsesDatabase(const ProductionSettings& settings);

// The fields the set-up writes into every chip: the serial number, then
// MoreFields in order; the complaint (naming the field) when one will not do.
QString FieldsOf(const ProductionSettings& settings, FieldRequest& fields);

// Anything missing or out of range falls back to its default.
ProductionSettings LoadProductionSettings(QSettings& store);
void SaveProductionSettings(QSettings& store, const ProductionSettings& settings);

} // namespace vetlis
