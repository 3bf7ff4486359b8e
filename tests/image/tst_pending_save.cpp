// The save that replaces its target whole or not at all: a temporary file beside
// the target, flushed to disk and renamed over it.

#include "ImageTestSupport.h"

#include "image/FileChoice.h"
#include "image/ImageWriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace vetlis;
using namespace vetlis::test;

namespace {

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// A tmpfs of a few kilobytes mounted on a folder for the life of the object.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        mounted_ = ::mount("vetlis-test", folder_.constData(), "tmpfs", 0, "size=16k,mode=0777") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

} // namespace

class PendingSaveTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void savesNewFile_data();
    void savesNewFile();
    void replacesExistingFile();
    void targetUntouchedUntilCommit();
    void temporaryBesideTarget();
    void uncommittedTemporaryRemoved();
    void movedSaveOwnsTemporary();
    void secondCommitFails();
    void readOnlyTargetRefused();
    void readOnlyFolderRefused();
    void missingFolderRefused();
    void folderTargetRefused();
    void linkSavedThrough();
    void fullDisk_data();
    void fullDisk();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void PendingSaveTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // "nobody" must reach the files of the tests that drop root's rights.
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0777) == 0);
}

void PendingSaveTest::savesNewFile_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<uint>("count");
    QTest::newRow("hex 128") << true << 128u;
    QTest::newRow("hex 64 KiB") << true << 65536u;
    QTest::newRow("binary 512") << false << 512u;
    QTest::newRow("binary 0") << false << 0u;
}

void PendingSaveTest::savesNewFile()
{
    QFETCH(bool, hex);
    QFETCH(uint, count);
    const QString path = dir_->filePath("out.file");
    auto image = RandomImage(count);
    QVERIFY(SaveImageFile(PathOf(path), hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, *image, count));
    QCOMPARE(Entries(dir_->path()), QStringList{"out.file"});

    const QByteArray saved = ReadWhole(path);
    auto loaded = ErasedImage();
    if (hex) {
        QCOMPARE(saved.size(), static_cast<qsizetype>(count / 16 * 45 + 13));
        QVERIFY(LoadHexFile(Bytes(saved), *loaded).ok());
    } else {
        QCOMPARE(saved.size(), static_cast<qsizetype>(count));
        LoadBinaryFile(Bytes(saved), *loaded);
    }
    QCOMPARE(loaded->ImageEnd, count);
    QCOMPARE(ImageBytes(*loaded, 0, count), ImageBytes(*image, 0, count));
}

void PendingSaveTest::replacesExistingFile()
{
    const QString path = dir_->filePath("chip.bin");
    QVERIFY(WriteWhole(path, QByteArray(1000, 'x')));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    auto image = RandomImage(4);
    QVERIFY(SaveImageFile(PathOf(path), ImageFormat::PlainBinary, *image, 64));
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 64));
    QCOMPARE(ModeOf(path), static_cast<mode_t>(0640));
    QCOMPARE(Entries(dir_->path()), QStringList{"chip.bin"});
}

void PendingSaveTest::targetUntouchedUntilCommit()
{
    const QString path = dir_->filePath("chip.hex");
    QVERIFY(WriteWhole(path, "old contents"));
    auto image = RandomImage(5);
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    QCOMPARE(ReadWhole(path), QByteArray("old contents"));
    QVERIFY(save->Commit(ImageFormat::IntelHex, *image, 16));
    QCOMPARE(ReadWhole(path).left(9), QByteArray(":10000000"));
}

void PendingSaveTest::temporaryBesideTarget()
{
    const QString path = dir_->filePath("chip.bin");
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    // One hidden temporary file in the target's folder, the target not yet there.
    const QStringList entries = Entries(dir_->path());
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries[0].startsWith(".chip.bin."));
    QVERIFY(!QFile::exists(path));
}

void PendingSaveTest::uncommittedTemporaryRemoved()
{
    const QString path = dir_->filePath("chip.bin");
    QVERIFY(WriteWhole(path, "old"));
    {
        std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
        QVERIFY(save);
        QCOMPARE(Entries(dir_->path()).size(), 2);
    }
    QCOMPARE(Entries(dir_->path()), QStringList{"chip.bin"});
    QCOMPARE(ReadWhole(path), QByteArray("old"));
}

void PendingSaveTest::movedSaveOwnsTemporary()
{
    const QString path = dir_->filePath("chip.bin");
    auto image = RandomImage(6);
    std::optional<PendingSave> first = PendingSave::Begin(PathOf(path));
    QVERIFY(first);
    {
        PendingSave second(std::move(*first));
        first.reset(); // the moved-from save leaves the temporary file alone
        QCOMPARE(Entries(dir_->path()).size(), 1);
        QVERIFY(second.Commit(ImageFormat::PlainBinary, *image, 8));
    }
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 8));
}

void PendingSaveTest::secondCommitFails()
{
    const QString path = dir_->filePath("chip.bin");
    auto image = RandomImage(7);
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    QVERIFY(save->Commit(ImageFormat::PlainBinary, *image, 8));
    QVERIFY(!save->Commit(ImageFormat::PlainBinary, *image, 16));
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 8));
}

void PendingSaveTest::readOnlyTargetRefused()
{
    const QString path = dir_->filePath("readonly.bin");
    QVERIFY(WriteWhole(path, "keep"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    bool began = true;
    {
        Unprivileged user;
        if (!user.active())
            QSKIP("cannot run without root's rights here");
        began = PendingSave::Begin(PathOf(path)).has_value();
    }
    QVERIFY(!began);
    QCOMPARE(ReadWhole(path), QByteArray("keep"));
    QCOMPARE(Entries(dir_->path()), QStringList{"readonly.bin"});
}

void PendingSaveTest::readOnlyFolderRefused()
{
    // The target could be written, but no temporary file can be made beside it.
    const QString folder = dir_->filePath("sealed");
    QVERIFY(QDir(dir_->path()).mkdir("sealed"));
    const QString path = folder + "/chip.bin";
    QVERIFY(WriteWhole(path, "keep"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    bool began = true;
    bool saved = true;
    {
        Unprivileged user;
        if (!user.active())
            QSKIP("cannot run without root's rights here");
        began = PendingSave::Begin(PathOf(path)).has_value();
        auto image = RandomImage(8);
        saved = SaveImageFile(PathOf(path), ImageFormat::PlainBinary, *image, 4);
    }
    QVERIFY(!began);
    QVERIFY(!saved);
    QCOMPARE(ReadWhole(path), QByteArray("keep"));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

void PendingSaveTest::missingFolderRefused()
{
    QVERIFY(!PendingSave::Begin(PathOf(dir_->filePath("missing/chip.bin"))));
    auto image = RandomImage(9);
    QVERIFY(!SaveImageFile(PathOf(dir_->filePath("missing/chip.bin")), ImageFormat::IntelHex, *image, 16));
}

void PendingSaveTest::folderTargetRefused()
{
    QVERIFY(QDir(dir_->path()).mkdir("folder"));
    QVERIFY(!PendingSave::Begin(PathOf(dir_->filePath("folder"))));
    QVERIFY(!PendingSave::Begin(PathOf(dir_->path() + "/")));
    QVERIFY(QFileInfo(dir_->filePath("folder")).isDir());
}

void PendingSaveTest::linkSavedThrough()
{
    QVERIFY(QDir(dir_->path()).mkdir("real"));
    const QString real = dir_->filePath("real/chip.bin");
    const QString link = dir_->filePath("link.bin");
    QVERIFY(WriteWhole(real, "old"));
    QVERIFY(QFile::link(real, link));
    auto image = RandomImage(10);
    QVERIFY(SaveImageFile(PathOf(link), ImageFormat::PlainBinary, *image, 32));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadWhole(real), ImageBytes(*image, 0, 32));
    QCOMPARE(Entries(dir_->filePath("real")), QStringList{"chip.bin"});
}

void PendingSaveTest::fullDisk_data()
{
    QTest::addColumn<bool>("hex");
    QTest::newRow("Intel HEX") << true;
    QTest::newRow("plain binary") << false;
}

void PendingSaveTest::fullDisk()
{
    // 64 KiB of either format cannot fit a 16 KiB disk: the save fails, the
    // target keeps its old contents, and no temporary file is left.
    QFETCH(bool, hex);
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString folder = dir_->filePath("small");
    QVERIFY(QDir(dir_->path()).mkdir("small"));
    SmallDisk disk(folder);
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");

    const QString path = folder + "/chip.file";
    QVERIFY(WriteWhole(path, "old contents"));
    auto image = RandomImage(11);
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save); // the disk has room for an empty temporary file
    QVERIFY(!save->Commit(hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, *image, ImageCapacity));
    QCOMPARE(ReadWhole(path), QByteArray("old contents"));
    QCOMPARE(Entries(folder), QStringList{"chip.file"});

    // What fits still saves.
    QVERIFY(SaveImageFile(PathOf(path), hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, *image, 1024));
    QCOMPARE(Entries(folder), QStringList{"chip.file"});
}

QTEST_APPLESS_MAIN(PendingSaveTest)
#include "tst_pending_save.moc"
