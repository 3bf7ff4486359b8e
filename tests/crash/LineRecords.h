#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What a production line leaves on the disk, read back the way a person
// checking it afterwards would: the log's lines by serial number, the number
// each chip taken out carries, the counter's next free number.

// Every result the log gives each serial number, in the order of its lines. A
// number may have several lines (its reservation, then its outcome). The
// columns are found by the header's names; a line cut short before its result
// column is left out, since its number may be cut short too.
std::map<quint64, QStringList> LogResultsBySerial(const QString& path);

// The number in length bytes at address, least significant first; nothing for
// a chip that is blank there or too short to hold the field.
std::optional<quint64> SerialOnChip(const QByteArray& chip, int address, int length);

// The counter file's number; nothing when it does not exist or holds none.
std::optional<quint64> CounterValue(const QString& path);
