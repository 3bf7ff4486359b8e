#pragma once

#include <QString>

#include <functional>

namespace vetlis {

// One chip's row as it goes to the database, every field as text; a null
// Serial for a chip without a number.
struct OutcomeRow {
    QString NumberSpace;
    QString Serial;
    QString Key;          // makes writing the row twice harmless
    QString FinishedAt;   // ISO 8601 with offset: when the chip ended by the station's clock, not when the row was written
    QString Host;
    QString Port;
    QString Programmer;
    QString Family;
    QString Size;
    QString ImageCrc;
    QString Result;
    QString Seconds;
    // The server's clock less the station's in milliseconds, as measured at
    // the last contact before the chip ended; none in lines of earlier versions.
    QString ClockOffsetMs;
    // What the fields put into the chip, as hex; none in lines of earlier versions.
    QString FieldBytes;

    friend bool operator==(const OutcomeRow&, const OutcomeRow&) = default;
};

// What a spool file holds, as far as a look at it tells.
struct SpoolContents {
    int Outcomes = 0;
    QString Database;   // as its lines name it; empty when they do not
    QString Server;     // the server and database its lines were kept for; empty in earlier versions' lines
    QString NumberSpace;
};

// Outcomes kept on this PC while the database is away: one line each, on the
// disk (synced) before Append returns. Every process of one database and
// number space shares the file, behind a lock file beside it that is never
// replaced.
class OutcomeSpool {
public:
    // database: named in every line, so that a spool found beside another
    // database's can say whose outcomes it holds; server: which server and
    // database that is (its system identifier and name), so that one found
    // beside a spool of the same database tells another number space from
    // another database.
    explicit OutcomeSpool(QString path, QString database = {}, QString server = {})
        : path_(std::move(path)), database_(std::move(database)), server_(std::move(server))
    {
    }

    // Looks into a spool file without taking its lock: a line being added or
    // a rewrite under way may be missed.
    static SpoolContents Peek(const QString& path);

    const QString& Path() const { return path_; }

    // The reason when the line did not reach the disk.
    QString Append(const OutcomeRow& row);

    // Hands the outcomes to write, oldest first, until it returns false; the
    // ones written leave the file (the file goes when it is empty). How many
    // are left, or -1 with the reason when the file cannot be read or
    // rewritten. A line that cannot be read stays in the file and is counted.
    int Drain(const std::function<bool(const OutcomeRow&)>& write, QString& error);

private:
    int Lock(QString& error) const;

    QString path_;
    QString database_;
    QString server_;
};

} // namespace vetlis
