#pragma once

#include <QString>

#include <vector>

namespace vetlis {

// A reservation without an outcome, and who made it.
struct UnfinishedReservation {
    QString Serial;
    QString Host;
    QString Port;
    QString Programmer;
    QString ReservedAt;
    qint64 AgeSeconds = 0;   // by the server's clock
};

// A serial field's address as the records show it: 0x0010.
QString SerialAddressText(qulonglong address);

// How a number space stands.
struct NumberSpaceReport {
    QString Next;            // the number the next chip gets; null before a run with serial numbers seeded it
    qint64 Reserved = 0;     // numbers handed out
    qint64 Passed = 0;
    qint64 Failed = 0;       // an outcome other than ok, unknown included
    qint64 Unknown = 0;      // closed by a later run that found no outcome
    qint64 Unnumbered = 0;   // chips recorded without a serial number
    qint64 UnnumberedPassed = 0;
    // Where its chips carry the number, and their image; empty while no
    // station with serial numbers has used it.
    QString SerialAddress;   // as SerialAddressText gives it
    QString SerialLength;
    QString ByteOrder;       // little-endian, big-endian
    QString ImageCrc;
    std::vector<UnfinishedReservation> Unfinished;
};

// Reads the number space from the database, writing nothing (not even the
// tables). The reason when it cannot: libpq's or the server's, or that there
// is no such number space.
QString ReadNumberSpace(const QString& connection, const QString& numberSpace, NumberSpaceReport& report);

// Makes the tables, or brings those of an earlier version up to this one's
// (which needs their owner's rights). The reason when it cannot; version is
// the tables' version then.
QString UpgradeTables(const QString& connection, int& version);

// Closes a reservation whose station will never record its outcome (a PC
// gone, a programmer never used again) as unknown, so the number is told as
// failed and no start names it again. A station that still records its
// outcome later replaces the unknown. The reason when it cannot; closed says
// whether the number was open.
QString CloseReservation(const QString& connection, const QString& numberSpace, const QString& serial, bool& closed);

} // namespace vetlis
