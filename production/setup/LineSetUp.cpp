#include "LineSetUp.h"

#include "image/Crc32.h"
#include "platform/Files.h"
#include "production/DatabaseLikeText.h"
#include "production/FilePath.h"
#include "production/FileRecords.h"
#include "production/ProductionLog.h"
#include "production/SerialCounter.h"
#include "production/database/ConnectionText.h"
#include "production/database/DatabaseRecords.h"

#include <QSysInfo>

#include <algorithm>

namespace vetlis {

namespace {

// Fewer numbers than a shift or two uses are worth a word at the start.
constexpr std::uint64_t FewNumbers = 1000;

ChipParameters ParametersOf(const ChipChoice& chip)
{
    ChipParameters parameters;
    SelectFamily(parameters, chip.FamilyIndex);
    SelectSize(parameters, chip.FamilyIndex, chip.SizeIndex);
    return parameters;
}

// Fills only the common fields; callers set Number, Next or Other on the result where the kind
// needs them.
LineRefusal Refused(LineRefusal::Kind what, const QString& path = {}, const QString& detail = {})
{
    LineRefusal refusal;
    refusal.What = what;
    refusal.Path = path;
    refusal.Detail = detail;
    return refusal;
}

// As the counter file keeps it: "list sha256=... records=N".
QByteArray ListLine(const RecordList& list)
{
    return "list sha256=" + list.Sha256().toLatin1() + " records=" + QByteArray::number(static_cast<qulonglong>(list.Count()));
}

QString ListDescription(const QByteArray& line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3)
        return QString::fromUtf8(line);
    return QStringLiteral("%1 records (SHA-256 %2)").arg(QString::fromLatin1(words[2].mid(8)), QString::fromLatin1(words[1].mid(7)));
}

void NoteNumbersLeft(std::vector<LineNote>& notes, const ChipFields& fields, std::uint64_t left)
{
    if (left < FewNumbers)
        notes.push_back({LineNote::Kind::FewNumbersLeft, {}, fields.UsedUpReason(), left, fields.Largest()});
}

bool IsOneFile(const QString& one, const QString& other)
{
    const std::optional<files::FileIdentity> first = files::IdentityOf(FilePath(one));
    return first && first == files::IdentityOf(FilePath(other));
}

} // namespace

// Opens what the request names into a line, step by step; the notes gathered
// on the way are told with a refusal too.
class LinePreparer {
public:
    explicit LinePreparer(const LineRequest& request) : request_(request), line_(std::make_unique<PreparedLine>()) {}

    LinePreparation Run()
    {
        if (std::optional<LineRefusal> refusal = Prepare()) {
            // A refused start leaves nothing behind: a counter made now
            // would hold START and overrule the corrected command's.
            if (line_->counter_)
                line_->counter_->RemoveIfMade();
            if (line_->log_)
                line_->log_->RemoveIfMade();
            result_.Refusal = std::move(refusal);
        } else
            result_.Ready = std::move(line_);
        return std::move(result_);
    }

private:
    std::optional<LineRefusal> Prepare()
    {
        const ChipParameters chip = ParametersOf(request_.Chip);
        // A log line appended to the image would go into the next run's chips,
        // whichever of the file's names (a link, a hard link) the log is given by.
        if (!request_.Log.isEmpty() && IsOneFile(request_.Log, request_.ImagePath))
            return Refused(LineRefusal::Kind::LogIsImage, request_.Log);
        fields_ = request_.Fields;
        if (const auto& records = request_.RecordsFile) {
            QString error;
            const std::shared_ptr<const RecordList> list = RecordList::Read(records->second, error);
            if (!list)
                return Refused(LineRefusal::Kind::ListUnusable, records->second, error);
            fields_.Records = ListField{records->first, list};
        }
        if (fields_.Numbered()) {
            if (const QString problem = FieldLayoutProblem(fields_, chip.ChipSize); !problem.isEmpty()) {
                LineRefusal refusal = Refused(LineRefusal::Kind::FieldsDoNotFit, {}, problem);
                refusal.Number = chip.ChipSize;
                return refusal;
            }
            if (fields_.Largest() < fields_.First())
                return Refused(LineRefusal::Kind::FirstNumberTooLarge, {}, fields_.UsedUpReason());
            // Never found by the log's name: a new log name would start the numbers again.
            if (request_.Counter.isEmpty())
                return Refused(LineRefusal::Kind::NoCounter);
        }

        ProductionSetup& setup = line_->Setup;
        setup.Chip = chip;
        setup.Family = QString::fromLatin1(FamilyDigits(request_.Chip.FamilyIndex));
        setup.Size = QString::fromUtf8(ChipEntryOf(request_.Chip).Name);
        setup.Image = request_.Image;
        setup.Fields = fields_;
        setup.Station = request_.Station.isEmpty() ? QSysInfo::machineHostName() : request_.Station;
        line_->ImageCrc = Crc32(request_.Image->Image.data(),
                                std::min({request_.Image->ImageEnd, chip.ChipSize, ImageCapacity}));

        if (const QString database = DatabaseNamed(request_.Counter, request_.Log); !database.isEmpty())
            return OpenDatabase(database);
        if (fields_.Numbered())
            if (std::optional<LineRefusal> refusal = OpenCounter())
                return refusal;
        if (!request_.Log.isEmpty())
            if (std::optional<LineRefusal> refusal = OpenLog())
                return refusal;
        return CheckLogAgainstCounter();
    }

    // With a database the numbers and every chip's row live there; a line
    // that cannot use it at the start does not start.
    std::optional<LineRefusal> OpenDatabase(const QString& connection)
    {
        DatabaseSetup setup;
        setup.Connection = connection;
        setup.NumberSpace = request_.CounterName;
        if (fields_.Numbered()) {
            setup.Start = fields_.First();
            setup.Largest = fields_.Largest();
            setup.Step = fields_.Step();
            setup.UsedUpReason = fields_.UsedUpReason();
            NumberSpaceLayout layout;
            if (!fields_.Numbers.empty()) {
                const NumberField& first = fields_.Numbers.front();
                layout.Serial = NumberSpaceLayout::FirstField{first.Address, first.Length, first.Encoding};
            }
            layout.ImageCrc = line_->ImageCrc;
            layout.Fields = fields_.LayoutText();
            if (fields_.Records)
                layout.List = ListIdentity{fields_.Records->List->Sha256(), fields_.Records->List->Count()};
            setup.Layout = layout;
        }
        setup.Host = line_->Setup.Station;
        if (request_.DatabaseReconnectPause)
            setup.ReconnectPause = *request_.DatabaseReconnectPause;
        line_->database_ = std::make_unique<DatabaseRecords>(setup);
        if (const QString error = line_->database_->Open(); !error.isEmpty())
            return Refused(LineRefusal::Kind::DatabaseUnusable, DescribeConnection(connection), error);
        for (const QString& note : line_->database_->Notes())
            result_.Notes.push_back({LineNote::Kind::Database, {}, note, 0});
        if (!fields_.Numbered())
            return std::nullopt;
        if (line_->NumbersUsedUp())
            return Refused(LineRefusal::Kind::NumbersUsedUp, request_.CounterName, fields_.UsedUpReason());
        if (const std::optional<std::uint64_t> left = line_->database_->NumbersLeft())
            NoteNumbersLeft(result_.Notes, fields_, *left);
        return std::nullopt;
    }

    std::optional<LineRefusal> OpenCounter()
    {
        auto& counter = line_->counter_;
        counter = std::make_unique<SerialCounter>(fields_.First(), fields_.Largest(), fields_.Step());
        counter->SetUsedUpReason(fields_.UsedUpReason());
        if (const QString error = counter->UseFile(request_.Counter); !error.isEmpty())
            return Refused(counter->UsedUp() ? LineRefusal::Kind::CounterUsedUp : LineRefusal::Kind::CounterUnusable,
                           request_.Counter, error);
        if (std::optional<LineRefusal> refusal = CheckCounterList())
            return refusal;
        if (counter->Existed() && counter->Next() != fields_.First())
            result_.Notes.push_back({LineNote::Kind::StartNotUsed, request_.Counter, {}, counter->Next()});
        // The other fields and the list follow the first one's place.
        if (fields_.NumbersArePlaces() && !fields_.PlaceOf(counter->Next()))
            return Refused(LineRefusal::Kind::CounterUnusable, request_.Counter,
                           QStringLiteral("%1 holds %2, which %3 by %4 never reaches: the other fields and the list "
                                          "would not follow it")
                               .arg(request_.Counter)
                               .arg(static_cast<qulonglong>(counter->Next()))
                               .arg(static_cast<qulonglong>(fields_.First()))
                               .arg(static_cast<qulonglong>(fields_.Step())));
        // UseFile refuses a counter past the field's largest number.
        NoteNumbersLeft(result_.Notes, fields_, fields_.LeftFrom(counter->Next()));
        // Each would overwrite the other: the counter's number the log's lines.
        if (!request_.Log.isEmpty() && counter->IsReachedAs(request_.Log)) {
            LineRefusal refusal = Refused(LineRefusal::Kind::CounterIsLog, request_.Counter);
            refusal.Other = request_.Log;
            return refusal;
        }
        return std::nullopt;
    }

    // A number space writes one list: another list, or none, would give
    // records again that chips already carry, or skip some.
    std::optional<LineRefusal> CheckCounterList()
    {
        SerialCounter& counter = *line_->counter_;
        const std::optional<QByteArray> kept = counter.Kept("list");
        const QByteArray mine = fields_.Records ? ListLine(*fields_.Records->List) : QByteArray();
        const QString list = request_.RecordsFile ? request_.RecordsFile->second : QString();
        if (kept && *kept != mine)
            return Refused(LineRefusal::Kind::ListChanged, list,
                           QStringLiteral("%1 was used with the list of %2; %3")
                               .arg(request_.Counter, ListDescription(*kept),
                                    mine.isEmpty() ? QStringLiteral("this run has no --records")
                                                   : QStringLiteral("this one is %1").arg(ListDescription(mine))));
        if (!kept && !mine.isEmpty()) {
            if (counter.Existed() && counter.Next() != fields_.First())
                return Refused(LineRefusal::Kind::ListChanged, list,
                               QStringLiteral("%1 has given numbers without a list: its next number would write "
                                              "record %2, not the first")
                                   .arg(request_.Counter)
                                   .arg(static_cast<qulonglong>(fields_.PlaceOf(counter.Next()).value_or(0) + 1)));
            if (const QString error = counter.Keep(mine); !error.isEmpty())
                return Refused(LineRefusal::Kind::CounterUnusable, request_.Counter, error);
        }
        return std::nullopt;
    }

    std::optional<LineRefusal> OpenLog()
    {
        line_->log_ = std::make_unique<ProductionLog>();
        if (const QString error = line_->log_->Open(request_.Log); !error.isEmpty())
            return Refused(LineRefusal::Kind::LogUnusable, request_.Log, error);
        return std::nullopt;
    }

    // Runs once both files are open. If the log holds 120 while the counter would give 100, the
    // refusal carries Number 120 and Next 100.
    std::optional<LineRefusal> CheckLogAgainstCounter()
    {
        // With neither file there is nothing to record into, and Records() stays null.
        if (!line_->counter_ && !line_->log_)
            return std::nullopt;
        ChipRecord product;
        product.Family = line_->Setup.Family;
        product.Size = line_->Setup.Size;
        product.ImageCrc = line_->ImageCrc;
        line_->files_ = std::make_unique<FileRecords>(line_->counter_.get(), line_->log_.get(), product);
        if (const std::optional<std::uint64_t> held = line_->files_->Check()) {
            LineRefusal refusal = Refused(LineRefusal::Kind::LogAheadOfCounter, request_.Log);
            refusal.Number = *held;
            refusal.Next = line_->counter_->Next();
            return refusal;
        }
        return std::nullopt;
    }

    const LineRequest& request_;
    ChipFields fields_;
    std::unique_ptr<PreparedLine> line_;
    LinePreparation result_;
};

// Defined here because destroying the unique_ptr members needs the complete types, which the
// header only declares.
PreparedLine::PreparedLine() = default;
PreparedLine::~PreparedLine() = default;

// At most one of the two is set, as Prepare opens either the database or the files.
ProductionRecords* PreparedLine::Records() const
{
    if (database_)
        return database_.get();
    return files_.get();
}

std::optional<std::uint64_t> PreparedLine::NextSerial() const
{
    if (counter_)
        return counter_->Next();
    if (database_ && Setup.Fields.Numbered())
        if (const std::optional<std::uint64_t> left = database_->NumbersLeft())
            return *left == 0 ? Setup.Fields.Largest() + 1 : Setup.Fields.Largest() - (*left - 1) * Setup.Fields.Step();
    return std::nullopt;
}

bool PreparedLine::NumbersUsedUp() const
{
    if (counter_)
        return counter_->UsedUp();
    // An unknown count does not equal zero, so it is not taken as used up.
    return database_ && database_->NumbersLeft() == std::uint64_t{0};
}

QString DatabaseNamed(const QString& counter, const QString& log)
{
    for (const QString& text : {counter, log})
        if (LooksLikeDatabase(text))
            return text;
    return {};
}

LinePreparation PrepareLine(const LineRequest& request)
{
    return LinePreparer(request).Run();
}

} // namespace vetlis
