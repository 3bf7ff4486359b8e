#pragma once

#include "production/ProductionRun.h"
#include "production/ChipFields.h"

#include "chip/ChipCatalogue.h"
#include "image/MemoryImage.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

class DatabaseRecords;
class FileRecords;
class ProductionLog;
class SerialCounter;

// What a front end asks a production line to work with.
struct LineRequest {
    ChipChoice Chip;
    std::shared_ptr<const MemoryImage> Image;  // loaded, and no longer than the chip
    QString ImagePath;                         // the image's file, which the log must not be
    ChipFields Fields;                         // not numbered: no serial numbers
    // Records from a list: the address and the file, read by the preparation
    // into Fields; none: no list.
    std::optional<std::pair<std::uint32_t, QString>> RecordsFile;
    QString Counter;                           // a counter file, or database connection settings
    QString CounterName = QStringLiteral("default");  // the number space in a database
    QString Log;                               // a log file, or database connection settings; none: no log
    QString Station;                           // the station's name in the records; none: the host name
    // How often a database that went away is asked again; none: the
    // database records' own pause. The tool's tests run the line faster.
    std::optional<std::chrono::milliseconds> DatabaseReconnectPause;
};

// Why a line cannot start. The texts in it are the system's or the
// database's own; a database is named by who connects to what, never with
// its password.
struct LineRefusal {
    enum class Kind {
        LogIsImage,          // Path: the log
        NoCounter,           // serial numbers without a counter to keep them
        FieldsDoNotFit,      // Detail: which fields overlap or end past the chip (Number: the chip's size)
        FirstNumberTooLarge, // the first number does not fit in the field
        ListUnusable,        // Path: the list, Detail: why (unreadable, a bad line)
        ListChanged,         // the number space was used with another list (Path: the list, Detail: which)
        DatabaseUnusable,    // Path: the database named, Detail: why
        NumbersUsedUp,       // the number space has no number left for the field (Path: its name)
        CounterUnusable,     // Path: the counter, Detail: why (locked, not writable, not a number)
        CounterUsedUp,       // the counter is past the field's largest number (Path, Detail)
        CounterIsLog,        // Path: the counter, Other: the log, which is the same file
        LogUnusable,         // Path: the log, Detail: why
        LogAheadOfCounter,   // the log holds Number, and the counter would give Next again
    };

    Kind What = Kind::NoCounter;
    QString Path;
    QString Other;
    QString Detail;
    std::uint64_t Number = 0;
    std::uint64_t Next = 0;
};

// What the person should know about a line that starts all the same.
struct LineNote {
    enum class Kind {
        Database,        // Detail: the database's own note (a START it has passed, outcomes in a spool)
        StartNotUsed,    // the counter Path holds Number, which comes next instead of the field's start
        FewNumbersLeft,  // Number: how many the fields have left, Detail: what ends them
    };

    Kind What = Kind::Database;
    QString Path;
    QString Detail;
    std::uint64_t Number = 0;
    std::uint64_t Last = 0;  // with FewNumbersLeft: the last number
};

// The records of a line, opened and checked, with the run's set-up made for
// them; a front end adds its ports and runs it. Outlives the run.
class PreparedLine {
public:
    PreparedLine();
    ~PreparedLine();
    PreparedLine(const PreparedLine&) = delete;
    PreparedLine& operator=(const PreparedLine&) = delete;

    // The chip, the image, the serial field and the station filled in.
    ProductionSetup Setup;
    // CRC-32 of what goes into every chip.
    std::uint32_t ImageCrc = 0;

    // Where the numbers, the outcomes, or both are kept; none: nowhere.
    ProductionRecords* Records() const;
    // The database, when the records are one.
    DatabaseRecords* Database() const { return database_.get(); }
    // The number the next chip gets, as the counter or the database has it now.
    std::optional<std::uint64_t> NextSerial() const;
    // The serial field has no number left: a line's planned end.
    bool NumbersUsedUp() const;

private:
    friend class LinePreparer;

    // The file records end before the counter and the log they write into.
    std::unique_ptr<SerialCounter> counter_;
    std::unique_ptr<ProductionLog> log_;
    std::unique_ptr<FileRecords> files_;
    std::unique_ptr<DatabaseRecords> database_;
};

struct LinePreparation {
    std::vector<LineNote> Notes;          // told also when a refusal follows them
    std::optional<LineRefusal> Refusal;
    std::unique_ptr<PreparedLine> Ready;  // set unless refused
};

// Which text names a database: the counter's, else the log's; none when neither does.
QString DatabaseNamed(const QString& counter, const QString& log);

// Opens the counter and the log (locked for as long as the line lives) or the
// database, reads the whole log back, and checks the counter against it. Slow
// (a long log, a database a network away): a window calls it off its own thread.
LinePreparation PrepareLine(const LineRequest& request);

} // namespace vetlis
