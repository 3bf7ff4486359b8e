#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

// Pre-assigned records (MAC addresses, keys, calibration blocks) from a text
// file, one a line: hex bytes ("00 1A 2B", "00:1A:2B", "001A2B") or text in
// double quotes ("SN0001", a quote inside doubled). Every record has the same
// length, so that it fills one place of the chip's layout.
class RecordList {
public:
    // The list in the file, or the reason it cannot be used (naming the line).
    static std::shared_ptr<const RecordList> Read(const QString& path, QString& error);
    // The same from text already read, for a window's preview and the tests.
    static std::shared_ptr<const RecordList> FromText(const QByteArray& text, const QString& name, QString& error);

    const QString& Path() const { return path_; }
    std::size_t Count() const { return records_.size(); }
    int RecordLength() const { return records_.empty() ? 0 : static_cast<int>(records_.front().size()); }
    const QByteArray& At(std::size_t index) const { return records_[index]; }
    // Where a record stands in the list; nothing when it is none of them.
    std::optional<std::size_t> IndexOf(const QByteArray& record) const;
    // The list's identity: the SHA-256 of the file's bytes, lower-case hex.
    const QString& Sha256() const { return sha256_; }

private:
    QString path_;
    QString sha256_;
    std::vector<QByteArray> records_;
    QHash<QByteArray, std::size_t> index_;
};

} // namespace vetlis
