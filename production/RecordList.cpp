#include "RecordList.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <cctype>

namespace vetlis {

namespace {

std::optional<QByteArray> QuotedText(const QByteArray& line)
{
    if (line.size() < 2 || !line.endsWith('"'))
        return std::nullopt;
    QByteArray text;
    for (qsizetype i = 1; i + 1 < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 2 >= line.size() || line[i + 1] != '"')
                return std::nullopt;
            ++i;
        }
        text += line[i];
    }
    return text;
}

std::optional<QByteArray> HexBytes(const QByteArray& line)
{
    QByteArray digits;
    for (const char c : line) {
        if (c == ' ' || c == ':' || c == '-' || c == '\t')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

} // namespace

std::shared_ptr<const RecordList> RecordList::Read(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return nullptr;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return FromText(text, path, error);
}

std::shared_ptr<const RecordList> RecordList::FromText(const QByteArray& text, const QString& name, QString& error)
{
    auto list = std::make_shared<RecordList>();
    list->path_ = name;
    list->sha256_ = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    QList<QByteArray> lines = text.split('\n');
    // The last line's end makes no record of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        // A line left out would move every record after it to another number.
        const std::optional<QByteArray> record = line.startsWith('"') ? QuotedText(line) : HexBytes(line);
        if (!record || record->isEmpty()) {
            error = QStringLiteral("%1, line %2: not a record (hex bytes, or text in double quotes)")
                        .arg(name)
                        .arg(i + 1);
            return nullptr;
        }
        if (!list->records_.empty() && record->size() != list->records_.front().size()) {
            error = QStringLiteral("%1, line %2: %3 bytes, where line 1 has %4 (every record fills the same place)")
                        .arg(name)
                        .arg(i + 1)
                        .arg(record->size())
                        .arg(list->records_.front().size());
            return nullptr;
        }
        // A record twice in the list would be written on two chips.
        if (const auto earlier = list->index_.constFind(*record); earlier != list->index_.constEnd()) {
            error = QStringLiteral("%1, line %2 repeats line %3").arg(name).arg(i + 1).arg(*earlier + 1);
            return nullptr;
        }
        list->index_.insert(*record, list->records_.size());
        list->records_.push_back(*record);
    }
    if (list->records_.empty()) {
        error = QStringLiteral("%1 holds no record").arg(name);
        return nullptr;
    }
    return list;
}

std::optional<std::size_t> RecordList::IndexOf(const QByteArray& record) const
{
    const auto found = index_.constFind(record);
    return found == index_.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace vetlis
