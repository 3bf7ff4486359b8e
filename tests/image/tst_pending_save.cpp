// The save where the system allows more than replacing a file: a new file with
// no name until the commit; for a hard-linked target or a folder that takes no
// new file, the target rewritten in place once every byte is at hand; owners
// and modes kept; a full disk.

#include "ImageTestSupport.h"
#include "tests/support/FileEntries.h"

#include "image/FileChoice.h"
#include "image/ImageWriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vetlis;
using namespace vetlis::test;

namespace {

mode_t ModeOf(const QString& path)
{
    return StatOf(path).st_mode & 07777;
}

// A folder made immutable for the life of the object: no name in it can be added,
// removed or renamed, even by root, while the files in it stay writable.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY))
    {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFolder()
    {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool set() const { return set_; }

private:
    int fd_ = -1;
    bool set_ = false;
};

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
    void replacesExistingFile();
    void nothingNamedBeforeCommit();
    void readOnlyTargetRefused();
    void readOnlyFolderWrittenInPlace();
    void immutableFolderWrittenInPlace();
    void newNameInReadOnlyFolderRefused();
    void hardLinkKept_data();
    void hardLinkKept();
    void ownerGroupAndModeKept();
    void linkSavedThrough();
    void danglingLinkRefused();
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

void PendingSaveTest::nothingNamedBeforeCommit()
{
    // Until the commit the folder holds no new name, so a process killed meanwhile
    // leaves nothing behind.
    const QString path = dir_->filePath("chip.bin");
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    QVERIFY(!save->inPlace());
    QCOMPARE(Entries(dir_->path()), QStringList{});
    auto image = RandomImage(3);
    QVERIFY(save->Commit(ImageFormat::PlainBinary, *image, 32));
    QCOMPARE(Entries(dir_->path()), QStringList{"chip.bin"});
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 32));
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

void PendingSaveTest::readOnlyFolderWrittenInPlace()
{
    // No new file can be made beside the target, but the target itself may be
    // written: it is, in place, keeping its inode.
    const QString folder = dir_->filePath("sealed");
    QVERIFY(QDir(dir_->path()).mkdir("sealed"));
    const QString path = folder + "/chip.bin";
    QVERIFY(WriteWhole(path, QByteArray(300, 'o')));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    const ino_t inode = StatOf(path).st_ino;
    auto image = RandomImage(8);
    bool inPlace = false;
    bool saved = false;
    {
        Unprivileged user;
        if (!user.active())
            QSKIP("cannot run without root's rights here");
        std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
        QVERIFY(save);
        inPlace = save->inPlace();
        QCOMPARE(ReadWhole(path), QByteArray(300, 'o')); // untouched until the commit
        saved = save->Commit(ImageFormat::PlainBinary, *image, 128);
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(inPlace);
    QVERIFY(saved);
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 128)); // the longer old file is cut
    QCOMPARE(StatOf(path).st_ino, inode);
    QCOMPARE(Entries(folder), QStringList{"chip.bin"});
}

void PendingSaveTest::immutableFolderWrittenInPlace()
{
    // The same with a folder that refuses root too.
    if (::geteuid() != 0)
        QSKIP("making a folder immutable needs root");
    const QString folder = dir_->filePath("frozen");
    QVERIFY(QDir(dir_->path()).mkdir("frozen"));
    const QString path = folder + "/chip.hex";
    QVERIFY(WriteWhole(path, "old"));
    const ino_t inode = StatOf(path).st_ino;
    auto image = RandomImage(12);
    ImmutableFolder frozen(folder);
    if (!frozen.set())
        QSKIP("the file system here has no immutable flag");
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    QVERIFY(save->inPlace());
    QVERIFY(save->Commit(ImageFormat::IntelHex, *image, 64));
    QCOMPARE(StatOf(path).st_ino, inode);
    auto loaded = ErasedImage();
    QVERIFY(LoadHexFile(Bytes(ReadWhole(path)), *loaded).ok());
    QCOMPARE(ImageBytes(*loaded, 0, 64), ImageBytes(*image, 0, 64));
    QCOMPARE(loaded->ImageEnd, 64u);
}

void PendingSaveTest::newNameInReadOnlyFolderRefused()
{
    const QString folder = dir_->filePath("sealed");
    QVERIFY(QDir(dir_->path()).mkdir("sealed"));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    bool began = true;
    {
        Unprivileged user;
        if (!user.active())
            QSKIP("cannot run without root's rights here");
        began = PendingSave::Begin(PathOf(folder + "/new.bin")).has_value();
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(!began);
    QCOMPARE(Entries(folder), QStringList{});
}

void PendingSaveTest::hardLinkKept_data()
{
    QTest::addColumn<bool>("hex");
    QTest::newRow("Intel HEX") << true;
    QTest::newRow("plain binary") << false;
}

void PendingSaveTest::hardLinkKept()
{
    // Both names of a hard-linked file see the new contents; the link survives.
    QFETCH(bool, hex);
    const ImageFormat format = hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary;
    const QString path = dir_->filePath("chip.bin");
    const QString other = dir_->filePath("backup.bin");
    QVERIFY(WriteWhole(path, QByteArray(5000, 'o')));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    auto image = RandomImage(13);
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save);
    QVERIFY(save->inPlace());
    QVERIFY(save->Commit(format, *image, 256));

    QCOMPARE(ReadWhole(other), ReadWhole(path));
    QCOMPARE(StatOf(path).st_ino, StatOf(other).st_ino);
    QCOMPARE(StatOf(path).st_nlink, nlink_t{2});
    auto loaded = ErasedImage();
    if (hex)
        QVERIFY(LoadHexFile(Bytes(ReadWhole(other)), *loaded).ok());
    else
        LoadBinaryFile(Bytes(ReadWhole(other)), *loaded);
    QCOMPARE(loaded->ImageEnd, 256u);
    QCOMPARE(ImageBytes(*loaded, 0, 256), ImageBytes(*image, 0, 256));
    QCOMPARE(Entries(dir_->path()), (QStringList{"backup.bin", "chip.bin"}));
}

void PendingSaveTest::ownerGroupAndModeKept()
{
    // A read as root over a user's file leaves it the user's.
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString path = dir_->filePath("users.bin");
    QVERIFY(WriteWhole(path, "old"));
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(name.constData(), 0604) == 0);
    const ino_t inode = StatOf(path).st_ino;
    auto image = RandomImage(14);
    QVERIFY(SaveImageFile(PathOf(path), ImageFormat::PlainBinary, *image, 128));

    const struct stat saved = StatOf(path);
    QVERIFY(saved.st_ino != inode); // replaced, not written in place
    QCOMPARE(saved.st_uid, uid_t{65534});
    QCOMPARE(saved.st_gid, gid_t{65534});
    QCOMPARE(saved.st_mode & 07777, mode_t{0604});
    QCOMPARE(ReadWhole(path), ImageBytes(*image, 0, 128));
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

void PendingSaveTest::danglingLinkRefused()
{
    // A link to nothing stays a link: no file is made in its place.
    const QString link = dir_->filePath("link.bin");
    QVERIFY(QFile::link(dir_->filePath("gone/chip.bin"), link));
    QVERIFY(!PendingSave::Begin(PathOf(link)));
    auto image = RandomImage(15);
    QVERIFY(!SaveImageFile(PathOf(link), ImageFormat::PlainBinary, *image, 16));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(Entries(dir_->path()), QStringList{"link.bin"});
}

void PendingSaveTest::fullDisk_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("Intel HEX") << true << false;
    QTest::newRow("plain binary") << false << false;
    QTest::newRow("Intel HEX, in place") << true << true;
    QTest::newRow("plain binary, in place") << false << true;
}

void PendingSaveTest::fullDisk()
{
    // 64 KiB of either format cannot fit a 16 KiB disk: the save fails, the
    // target keeps its old contents, and no temporary file is left. Written in
    // place, the lack of room shows before any old byte is overwritten.
    QFETCH(bool, hex);
    QFETCH(bool, hardLinked);
    const ImageFormat format = hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary;
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString folder = dir_->filePath("small");
    QVERIFY(QDir(dir_->path()).mkdir("small"));
    SmallDisk disk(folder);
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here");

    const QString path = folder + "/chip.file";
    QVERIFY(WriteWhole(path, "old contents"));
    QStringList names{"chip.file"};
    if (hardLinked) {
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/other").constData()) == 0);
        names.append("other");
    }
    auto image = RandomImage(11);
    std::optional<PendingSave> save = PendingSave::Begin(PathOf(path));
    QVERIFY(save); // the disk has room for an empty new file
    QCOMPARE(save->inPlace(), hardLinked);
    QVERIFY(!save->Commit(format, *image, ImageCapacity));
    QCOMPARE(ReadWhole(path), QByteArray("old contents"));
    QCOMPARE(Entries(folder), names);

    // What fits still saves.
    QVERIFY(SaveImageFile(PathOf(path), format, *image, 1024));
    QCOMPARE(Entries(folder), names);
    if (hardLinked)
        QCOMPARE(ReadWhole(folder + "/other"), ReadWhole(path));
}

QTEST_APPLESS_MAIN(PendingSaveTest)
#include "tst_pending_save.moc"
