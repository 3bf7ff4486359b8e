#pragma once

#include "RandomImages.h"
#include "SoakRandom.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vetlis::soak {

// The files in the soak's folder and what each must hold. Only the soak itself
// and a read that ends in "OK!" may change them; anything else is a lost file.
class FilePool {
public:
    struct Entry {
        QString Name;                        // full path
        QByteArray Contents;                 // as on disk
        std::optional<ExpectedImage> AsHex;  // what an Intel HEX load gives, for Intel HEX text
    };

    explicit FilePool(QString folder) : folder_(std::move(folder)) {}

    // Writes a new image file and returns its name; empty when it cannot be written.
    QString Add(const ImageFile& file, bool isHex, SoakRandom& random);
    // A name in the folder that does not exist yet.
    QString UnusedName(SoakRandom& random);
    // The file choice created name empty.
    void RememberCreated(const QString& name);
    // A read saved into name: the file as it is now on disk.
    void RememberSaved(const QString& name, std::optional<ExpectedImage> asHex);

    const Entry* Find(const QString& name) const;
    bool Empty() const { return entries_.empty(); }
    // Any file but the one named.
    const Entry& Pick(SoakRandom& random, const QString& except) const;
    std::size_t Size() const { return entries_.size(); }

    // Where the folder differs from what it must hold; empty when nowhere.
    QStringList Differences() const;
    // Takes the folder as it is, so that each difference is reported once.
    void Resync();
    // Removes the oldest files beyond a few, but never one of keep.
    void Prune(const QStringList& keep);

private:
    QString NextName(const char* stem, SoakRandom& random);

    QString folder_;
    std::vector<Entry> entries_; // oldest first
    int made_ = 0;
};

// The bytes of a file; nothing when it cannot be read.
std::optional<QByteArray> FileContents(const QString& name);

} // namespace vetlis::soak
