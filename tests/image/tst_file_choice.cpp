// The file choice on real files: which states it leads to, what it leaves alone,
// and the handle of a new target.

#include "ImageTestSupport.h"

#include "image/FileChoice.h"
#include "image/ImageFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// Open file descriptors of this process.
int OpenDescriptors()
{
    // QDir::System adds the links that lead to sockets, pipes and other special files, which
    // QDir::Files alone leaves out. The number itself depends on how the test was started, so the
    // tests compare counts taken before and after a choice.
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

// A state as a new-target choice leaves it, with image and end set to marks.
struct Scene {
    // Random contents make a fill or a load visible: a test copies the image before the choice and
    // compares it afterwards.
    std::unique_ptr<MemoryImage> image = RandomImage(99);
    FileState state;
    // The initialiser of image has run before this body, so the pointer is set. The ends checked
    // after loads through a Scene are 0, 3, 20, 100 or 65536, so finding 1234 afterwards shows
    // that the choice left the end alone.
    Scene() { image->ImageEnd = 1234; }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot it is named after, which then runs once per row with QFETCH
// reading the row's columns. init() is called before each such run, so rows share neither files
// nor state. A new test must be declared among these slots or it will not run.
class FileChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void formatFromFileName_data();
    void formatFromFileName();
    void formatFromListIndex();
    void binaryLoads_data();
    void binaryLoads();
    void hexLoads();
    void hexErrorKeepsState();
    void hexReadAcrossPieces();
    void hugeHexFileReadOnlyToItsEnd_data();
    void hugeHexFileReadOnlyToItsEnd();
    void binaryFileAsHex();
    void newTarget();
    void newTargetInMissingFolder();
    void unreadableFileIsRefused_data();
    void unreadableFileIsRefused();
    void folderIsRefused();
    void danglingLinkIsRefused();
    void heldTargetReleasedByNextChoice();
    void heldTargetChosenAgain();
    void heldTargetKeptWhenChoiceCannotOpen();
    void heldTargetReleasedWhenLoadFails();
    void loadImageFile();

private:
    // Owns the folder in which a test makes its files. Destroying a QTemporaryDir deletes the
    // folder with its contents, so replacing the pointer in init() also clears away what the
    // previous run left, even after a failed check.
    std::unique_ptr<QTemporaryDir> dir_;
};

void FileChoiceTest::init()
{
    // The new folder is created before the assignment destroys the old one, so the two exist side
    // by side for a moment and cannot share a path.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // "nobody" must reach the files of the tests that drop root's rights.
    QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

// The last four characters decide, without regard to case. A name that is nothing but ".hex"
// counts as hex, while ".hex" in the middle, a missing dot or a longer suffix such as ".ihex" does
// not.
void FileChoiceTest::formatFromFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");
    QTest::newRow("a.hex") << "a.hex" << true;
    QTest::newRow("A.HEX") << "A.HEX" << true;
    QTest::newRow("dir/a.Hex") << "dir/a.Hex" << true;
    QTest::newRow(".hex") << ".hex" << true;
    QTest::newRow("a.bin") << "a.bin" << false;
    QTest::newRow("a.hex.bin") << "a.hex.bin" << false;
    QTest::newRow("ahex") << "ahex" << false;
    QTest::newRow("a.ihex") << "a.ihex" << false;
    QTest::newRow("hex") << "hex" << false;
    QTest::newRow("empty") << "" << false;
}

void FileChoiceTest::formatFromFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, hex);
    QCOMPARE(FormatFromFileName(name.toStdString()) == ImageFormat::IntelHex, hex);
}

// Index 0 alone stands for Intel HEX here. The -1 that Qt's list widgets report when nothing is
// selected falls back to plain binary, so a caller can pass the current index on without testing
// it first.
void FileChoiceTest::formatFromListIndex()
{
    QCOMPARE(FormatFromListIndex(0), ImageFormat::IntelHex);
    QCOMPARE(FormatFromListIndex(1), ImageFormat::PlainBinary);
    QCOMPARE(FormatFromListIndex(-1), ImageFormat::PlainBinary);
}

// The sizes lie around the image's 65536 bytes: nothing, a part, an exact fit, and 66536 bytes, of
// which the last 1000 have no place.
void FileChoiceTest::binaryLoads_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("100 bytes") << 100;
    QTest::newRow("64 KiB") << 65536;
    QTest::newRow("longer than 64 KiB") << 65536 + 1000;
}

void FileChoiceTest::binaryLoads()
{
    QFETCH(int, size);
    const QString path = dir_->filePath("image.hex"); // the name plays no part
    const QByteArray contents = RandomBytes(size, 5);
    QVERIFY(WriteWhole(path, contents));

    Scene scene;
    const FileChoiceResult result = ChooseFile(PathOf(path), ImageFormat::PlainBinary, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::Loaded);
    QVERIFY(result.showsName());
    QVERIFY(result.Message.empty());
    // FileEnd is the size of the file and not of what was stored: for the longest row it is 66536
    // while ImageEnd stays at 65536. The difference is how a caller can tell that a file was cut.
    QCOMPARE(result.FileEnd, static_cast<std::uintmax_t>(size));
    const int loaded = std::min(size, 65536);
    QCOMPARE(scene.image->ImageEnd, static_cast<std::uint32_t>(loaded));
    QCOMPARE(ImageBytes(*scene.image, 0, loaded), contents.left(loaded));
    // What lies above the loaded bytes is 0xFF and no longer the random contents, so a load
    // replaces the whole image. For the two longest rows the length is 0 and two empty arrays are
    // compared.
    QCOMPARE(ImageBytes(*scene.image, loaded, 65536 - loaded), QByteArray(65536 - loaded, '\xFF'));
    QVERIFY(scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
    // A file that is loaded is not held: the handle in the state is for a new target.
    QVERIFY(!scene.state.FileHandle.isOpen());
    QCOMPARE(ReadWhole(path), contents); // read, not changed
}

void FileChoiceTest::hexLoads()
{
    const QString path = dir_->filePath("image.bin"); // the name plays no part
    // The first record reads: count 04, address 0010, type 00, four data bytes, checksum E2. The
    // bytes before the checksum add up to 0x1E, and 0x1E + 0xE2 = 0x100, which is 0 in the low
    // byte.
    QVERIFY(WriteWhole(path, ":0400100001020304E2\n:00000001FF\n"));
    Scene scene;
    const FileChoiceResult result = ChooseFile(PathOf(path), ImageFormat::IntelHex, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::Loaded);
    // The end is one past the last byte stored: 0x10 + 4 = 0x14. The 16 bytes below the record
    // belong to the image too and hold the fill.
    QCOMPARE(scene.image->ImageEnd, 0x14u);
    QCOMPARE(ImageBytes(*scene.image, 0, 0x14), QByteArray(16, '\xFF') + QByteArray("\x01\x02\x03\x04"));
    QVERIFY(scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
}

void FileChoiceTest::hexErrorKeepsState()
{
    // A good load, then a bad file: state Loaded stays, the image holds the
    // records before the bad line over a fresh 0xFF fill.
    const QString good = dir_->filePath("good.bin");
    const QString bad = dir_->filePath("bad.hex");
    QVERIFY(WriteWhole(good, RandomBytes(300, 1)));
    QVERIFY(WriteWhole(bad, ":0400100001020304E2\r\n:0400000001020304F3\r\n:00000001FF\r\n"));
    Scene scene;
    QCOMPARE(ChooseFile(PathOf(good), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::Loaded);

    const FileChoiceResult result = ChooseFile(PathOf(bad), ImageFormat::IntelHex, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::LoadFailed);
    QVERIFY(result.showsName());
    QCOMPARE(QString::fromStdString(result.Message), QStringLiteral("Ошибка 3 в строке 2!"));
    QCOMPARE(scene.image->ImageEnd, 0x14u);
    QCOMPARE(ImageBytes(*scene.image, 0, 0x14), QByteArray(16, '\xFF') + QByteArray("\x01\x02\x03\x04"));
    // The good file had filled addresses 0 to 299. This range runs from 20 to 319, so with the
    // check above it all of the earlier contents are shown to be gone, although the second load
    // failed.
    QCOMPARE(ImageBytes(*scene.image, 0x14, 300), QByteArray(300, '\xFF'));
    // These flags come from the first load. A failed load does not take FileReady back, so true
    // does not mean that the latest choice went well.
    QVERIFY(scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
}

void FileChoiceTest::hexReadAcrossPieces()
{
    // The file is read in pieces of 64 KiB. Padding before the records moves
    // their bytes across the first piece's end, its CR LF among them: the file
    // loads as it does whole in memory.
    const QByteArray records = ":0400100001020304E2\r\n:0100000001FE\r\n:0100000001FF\r\n";
    const QString path = dir_->filePath("padded.hex");
    // The records take 51 bytes. With a pad of 65496 the first piece holds 40 of them, with 65536
    // none. In between, a pad of 65516 puts the first CR at the end of one piece and its LF at the
    // start of the next, and 65501 does the same to the second pair.
    for (int pad = 65536 - 40; pad <= 65536; ++pad) {
        const QByteArray contents = QByteArray(pad, ' ') + records;
        QVERIFY(WriteWhole(path, contents));
        // A fresh random image for each pad, so that a correct result cannot be left over from the
        // pass before.
        auto image = RandomImage(4);
        const FileChoiceResult result = LoadImageFile(PathOf(path), ImageFormat::IntelHex, *image);
        QCOMPARE(result.Kind, ChoiceKind::LoadFailed);
        QCOMPARE(QString::fromStdString(result.Message), QStringLiteral("Ошибка 3 в строке 3!"));
        QCOMPARE(image->ImageEnd, 0x14u);
        QCOMPARE(ImageBytes(*image, 0, 0x15),
                 QByteArray("\x01") + QByteArray(15, '\xFF') + QByteArray("\x01\x02\x03\x04\xFF"));
    }
}

void FileChoiceTest::hugeHexFileReadOnlyToItsEnd_data()
{
    QTest::addColumn<QByteArray>("head");
    // The kind travels as an int, so the column needs no meta-type for ChoiceKind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("end record, then 4 GiB of holes")
        << QByteArray(":0400100001020304E2\n:00000001FF\n") << int(ChoiceKind::Loaded) << QString();
    // The second line breaks off before its checksum, which gives error 2 as soon as its line end
    // is reached.
    QTest::newRow("bad second line, then 4 GiB of holes")
        << QByteArray(":0400100001020304E2\n:00000001\n") << int(ChoiceKind::LoadFailed)
        << QStringLiteral("Ошибка 2 в строке 2!");
}

void FileChoiceTest::hugeHexFileReadOnlyToItsEnd()
{
    // Nothing after the end record or the first bad line is read: a file of any
    // size ends there at once, and nothing of it is held but one piece.
    QFETCH(QByteArray, head);
    QFETCH(int, kind);
    QFETCH(QString, message);
    const QString path = dir_->filePath("huge.hex");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    QVERIFY(file.resize(4LL * 1024 * 1024 * 1024)); // holes: nothing on the disk
    // Closing writes out what QFile may still hold in its buffer. ChooseFile opens the file by its
    // path and has to find the head there.
    file.close();

    Scene scene;
    QElapsedTimer timer;
    timer.start();
    const FileChoiceResult result = ChooseFile(PathOf(path), ImageFormat::IntelHex, *scene.image, scene.state);
    const qint64 elapsed = timer.elapsed();
    // Removed ahead of the checks, because a QCOMPARE that fails returns from the slot at once.
    QFile::remove(path);
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QCOMPARE(int(result.Kind), kind);
    QCOMPARE(QString::fromStdString(result.Message), message);
    QCOMPARE(scene.image->ImageEnd, 0x14u);
    QCOMPARE(ImageBytes(*scene.image, 0x10, 5), QByteArray("\x01\x02\x03\x04\xFF"));
    QVERIFY2(elapsed < 20000, "a generous bound: the whole file would take minutes");
}

void FileChoiceTest::binaryFileAsHex()
{
    const QString path = dir_->filePath("chip.bin");
    // The length is given because the first byte is 0: taken as a C string, the literal would make
    // an empty array.
    QVERIFY(WriteWhole(path, QByteArray("\x00\x01\x02\x03", 4)));
    Scene scene;
    const FileChoiceResult result = ChooseFile(PathOf(path), ImageFormat::IntelHex, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::LoadFailed);
    QCOMPARE(QString::fromStdString(result.Message), QStringLiteral("Ошибка 1 в строке 1!"));
    // FileReady was false before this choice and a failed load does not set it. In
    // hexErrorKeepsState it stays true for the same reason: the flag keeps its value.
    QVERIFY(!scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
}

// Choosing a name that does not exist creates the file at once, empty, and keeps it open in the
// state together with its path. The image and its end are not touched, so the format given makes
// no difference to them here.
void FileChoiceTest::newTarget()
{
    const QString path = dir_->filePath("new.hex");
    Scene scene;
    const QByteArray before = ImageBytes(*scene.image, 0, ImageCapacity);
    const FileChoiceResult result = ChooseFile(PathOf(path), ImageFormat::IntelHex, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::NewTarget);
    QVERIFY(result.showsName());
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(scene.state.FileHandle.isOpen());
    QVERIFY(scene.state.FileReady);
    QVERIFY(scene.state.FileIsNew);
    QCOMPARE(scene.state.NewTargetPath, PathOf(path));
    QCOMPARE(ImageBytes(*scene.image, 0, ImageCapacity), before);
    QCOMPARE(scene.image->ImageEnd, 1234u);

    // The file stays on disk when the state is dropped without a read.
    scene.state.FileHandle.close();
    QVERIFY(QFile::exists(path));
}

void FileChoiceTest::newTargetInMissingFolder()
{
    Scene scene;
    const FileChoiceResult result =
        ChooseFile(PathOf(dir_->filePath("no/such/folder/x.bin")), ImageFormat::PlainBinary, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::CannotOpen);
    // The name is shown for Loaded, LoadFailed and NewTarget, but not for CannotOpen, where the
    // earlier choice stays in force.
    QVERIFY(!result.showsName());
    QVERIFY(!scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
    QVERIFY(!scene.state.FileHandle.isOpen());
    QCOMPARE(scene.image->ImageEnd, 1234u);
}

// The second row is the delicate one: the file cannot be read but can be opened for writing.
// Taking the failed read for a missing file and going on to create a new target would empty it.
void FileChoiceTest::unreadableFileIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("no permission at all") << 0000;
    QTest::newRow("writable but not readable") << 0222;
}

void FileChoiceTest::unreadableFileIsRefused()
{
    // Refused, never emptied, nothing changes.
    QFETCH(int, mode);
    const QString path = dir_->filePath("locked.bin");
    QVERIFY(WriteWhole(path, "keep me"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
    Scene scene;
    const QByteArray before = ImageBytes(*scene.image, 0, ImageCapacity);
    FileChoiceResult result;
    {
        // Root may read a file of any mode, so the choice has to run without those rights. They
        // must be back by the end of this block, since ReadWhole below opens a file whose mode
        // gives nobody else the right to read.
        Unprivileged user;
        if (!user.active())
            QSKIP("cannot run without root's rights here");
        result = ChooseFile(PathOf(path), ImageFormat::PlainBinary, *scene.image, scene.state);
    }
    QCOMPARE(result.Kind, ChoiceKind::CannotOpen);
    QVERIFY(!scene.state.FileReady);
    QVERIFY(!scene.state.FileHandle.isOpen());
    QCOMPARE(ImageBytes(*scene.image, 0, ImageCapacity), before);
    QCOMPARE(scene.image->ImageEnd, 1234u);
    QCOMPARE(ReadWhole(path), QByteArray("keep me"));
}

// On Linux a folder can be opened for reading and fails only when read, so a successful open is
// not enough to go by. The end still being 1234 shows that the refusal comes before the image is
// filled.
void FileChoiceTest::folderIsRefused()
{
    QVERIFY(QDir(dir_->path()).mkdir("folder"));
    Scene scene;
    QCOMPARE(ChooseFile(PathOf(dir_->filePath("folder")), ImageFormat::PlainBinary, *scene.image, scene.state).Kind,
             ChoiceKind::CannotOpen);
    QCOMPARE(ChooseFile(PathOf(dir_->filePath("folder")), ImageFormat::IntelHex, *scene.image, scene.state).Kind,
             ChoiceKind::CannotOpen);
    QVERIFY(!scene.state.FileReady);
    QCOMPARE(scene.image->ImageEnd, 1234u);
}

// Opening the link reports a missing file, just as for a new name, and creating it in the ordinary
// way would make the file the link points to. The check on target shows that nothing was created
// there.
void FileChoiceTest::danglingLinkIsRefused()
{
    const QString link = dir_->filePath("link.bin");
    const QString target = dir_->filePath("nowhere.bin");
    QVERIFY(QFile::link(target, link));
    Scene scene;
    QCOMPARE(ChooseFile(PathOf(link), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::CannotOpen);
    QVERIFY(!QFile::exists(target));
    QVERIFY(!scene.state.FileReady);
}

void FileChoiceTest::heldTargetReleasedByNextChoice()
{
    const QString first = dir_->filePath("first.bin");
    const QString second = dir_->filePath("second.bin");
    const QString existing = dir_->filePath("existing.bin");
    QVERIFY(WriteWhole(existing, "abc"));
    Scene scene;
    // Counted with the Scene already built and the existing file closed again, so each later
    // difference comes from the choices alone.
    const int descriptors = OpenDescriptors();

    QCOMPARE(ChooseFile(PathOf(first), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    QCOMPARE(OpenDescriptors(), descriptors + 1);

    // Another new target: the first is closed, the second held, both on disk.
    QCOMPARE(ChooseFile(PathOf(second), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    // Still one above the start: a first target left open would make it two.
    QCOMPARE(OpenDescriptors(), descriptors + 1);
    QCOMPARE(scene.state.NewTargetPath, PathOf(second));
    QVERIFY(QFile::exists(first));

    // A load: nothing held any more.
    QCOMPARE(ChooseFile(PathOf(existing), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::Loaded);
    QCOMPARE(OpenDescriptors(), descriptors);
    QVERIFY(!scene.state.FileHandle.isOpen());
    QVERIFY(scene.state.NewTargetPath.empty());
    QVERIFY(scene.state.FileReady);
    QVERIFY(!scene.state.FileIsNew);
    QCOMPARE(scene.image->ImageEnd, 3u);
}

void FileChoiceTest::heldTargetChosenAgain()
{
    const QString path = dir_->filePath("target.hex");
    Scene scene;
    QCOMPARE(ChooseFile(PathOf(path), ImageFormat::IntelHex, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    // Comparing the stream pointer shows that the handle was kept, and not closed and opened anew.
    std::FILE* held = scene.state.FileHandle.get();
    // The same file again, by another spelling of its name.
    const QString again = dir_->path() + "/./target.hex";
    QCOMPARE(ChooseFile(PathOf(again), ImageFormat::IntelHex, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    QCOMPARE(scene.state.FileHandle.get(), held);
    QCOMPARE(scene.state.NewTargetPath, PathOf(again)); // the name a read will be given
    QVERIFY(scene.state.FileIsNew);
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(scene.image->ImageEnd, 1234u);
}

// A choice that cannot open its file leaves the held target as it was, with handle, flags and
// path. This differs from a load that fails, which releases the handle.
void FileChoiceTest::heldTargetKeptWhenChoiceCannotOpen()
{
    const QString path = dir_->filePath("target.bin");
    Scene scene;
    QCOMPARE(ChooseFile(PathOf(path), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    std::FILE* held = scene.state.FileHandle.get();
    QCOMPARE(ChooseFile(PathOf(dir_->filePath("missing/x.bin")), ImageFormat::PlainBinary, *scene.image, scene.state).Kind,
             ChoiceKind::CannotOpen);
    QCOMPARE(scene.state.FileHandle.get(), held);
    QVERIFY(scene.state.FileReady);
    QVERIFY(scene.state.FileIsNew);
    QCOMPARE(scene.state.NewTargetPath, PathOf(path));
}

void FileChoiceTest::heldTargetReleasedWhenLoadFails()
{
    const QString path = dir_->filePath("target.bin");
    const QString bad = dir_->filePath("bad.hex");
    // FA is the right checksum for type 06, so the record gets as far as the check of its type and
    // gives error 4, not error 3.
    QVERIFY(WriteWhole(bad, ":00000006FA\n"));
    Scene scene;
    const int descriptors = OpenDescriptors();
    QCOMPARE(ChooseFile(PathOf(path), ImageFormat::PlainBinary, *scene.image, scene.state).Kind, ChoiceKind::NewTarget);
    const FileChoiceResult result = ChooseFile(PathOf(bad), ImageFormat::IntelHex, *scene.image, scene.state);
    QCOMPARE(result.Kind, ChoiceKind::LoadFailed);
    QCOMPARE(QString::fromStdString(result.Message), QStringLiteral("Ошибка 4 в строке 1!"));
    // Released, flags unchanged: a later read names the chosen file, which is
    // not the created one, so it will ask before overwriting it.
    QVERIFY(!scene.state.FileHandle.isOpen());
    QCOMPARE(OpenDescriptors(), descriptors);
    QVERIFY(scene.state.FileReady);
    QVERIFY(scene.state.FileIsNew);
    QCOMPARE(scene.state.NewTargetPath, PathOf(path));
    // The failed load had already reset the end, from 1234 to 0, before it met the bad record.
    QCOMPARE(scene.image->ImageEnd, 0u);
}

// LoadImageFile fills an image without a FileState, so there is nothing to hold or release, and
// unlike ChooseFile it does not turn a missing name into a new target.
void FileChoiceTest::loadImageFile()
{
    const QString hex = dir_->filePath("in.hex");
    QVERIFY(WriteWhole(hex, ":0100000001FE\r\n:00000001FF\r\n"));
    auto image = RandomImage(3);
    FileChoiceResult result = LoadImageFile(PathOf(hex), ImageFormat::IntelHex, *image);
    QCOMPARE(result.Kind, ChoiceKind::Loaded);
    QCOMPARE(image->ImageEnd, 1u);
    QCOMPARE(ImageBytes(*image, 0, 3), QByteArray("\x01\xFF\xFF"));

    result = LoadImageFile(PathOf(hex), ImageFormat::PlainBinary, *image);
    QCOMPARE(result.Kind, ChoiceKind::Loaded);
    // Read as plain bytes, the same file gives its own length: 13 + 2 for the first line and 11 +
    // 2 for the second.
    QCOMPARE(image->ImageEnd, 28u);

    QVERIFY(WriteWhole(hex, ":0100000001FE\r\n"));
    result = LoadImageFile(PathOf(hex), ImageFormat::IntelHex, *image);
    QCOMPARE(result.Kind, ChoiceKind::LoadFailed);
    QCOMPARE(QString::fromStdString(result.Message), QStringLiteral("Ошибка 1 в строке 2!"));

    // A missing name is never created.
    const QString missing = dir_->filePath("missing.bin");
    QCOMPARE(LoadImageFile(PathOf(missing), ImageFormat::PlainBinary, *image).Kind, ChoiceKind::CannotOpen);
    QVERIFY(!QFile::exists(missing));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_APPLESS_MAIN(FileChoiceTest)
#include "tst_file_choice.moc"
