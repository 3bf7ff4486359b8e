// "Выбрать" with real files: what the file name line, the buttons and the file
// state show after each kind of choice, and the dialog's filter.
#include "MainWindowFixture.h"

#include "chip/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// True when all the bytes were taken. The file is closed on return, so the window under test can
// open it straight away.
bool WriteFileBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Starts 0x03, 0x0A, 0x11 and wraps at 256, so byte 37 is 6 (262 - 256). The first byte is not a
// colon, so these bytes are not taken for Intel HEX.
QByteArray Counting(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

} // namespace

class FileChoiceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void cancelChangesNothing();
    void newNameAfterALoadedFile();
    void failedHexAfterALoadedFile();
    void dialogFilterFollowsTheFormat();
    void hexFileChosenAsPlainBinary_data();
    void hexFileChosenAsPlainBinary();
    void formatChangeReloadsTheFile();
};

void FileChoiceWindowTest::choice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("showsName");
    QTest::addColumn<QList<bool>>("buttons");
    QTest::addColumn<bool>("fileReady");
    QTest::addColumn<bool>("fileIsNew");
    QTest::addColumn<uint>("imageEnd");
    QTest::addColumn<QByteArray>("imageStart");
    QTest::addColumn<QString>("message");

    // Three states of the four operation buttons: after a file has loaded, before a choice that
    // worked, and after a name that was just created and has no content yet.
    const QList<bool> loaded{true, true, true, true};
    const QList<bool> start{true, false, false, false};
    const QList<bool> readTarget{true, false, false, true};
    // These are positions in the format list, and the test passes them straight to Choose. A
    // change in the order of the list must be made here too.
    const int hex = 0;
    const int binary = 1;
    // The image past the end of the file's data reads 0xFF. The 100-byte row adds eight such bytes
    // to what it expects, to check the border at address 100.
    const QByteArray erased(8, '\xff');
    const QByteArray hundred = Counting(100);

    QTest::newRow("empty binary") << "file" << binary << QByteArray() << true << loaded << true
                                  << false << 0u << erased << QString();
    QTest::newRow("100-byte binary") << "file" << binary << hundred << true << loaded << true
                                     << false << 100u << hundred + QByteArray(8, '\xff') << QString();
    // The image stops at 65536 bytes and the window says nothing about the 4464 that did not fit:
    // the row expects no message.
    QTest::newRow("binary over 64 KiB") << "file" << binary << Counting(70000) << true << loaded
                                        << true << false << 65536u << Counting(16) << QString();
    QTest::newRow("Intel HEX") << "file" << hex
                               << QByteArray(":0400000001020304F2\r\n:00000001FF\r\n") << true
                               << loaded << true << false << 4u
                               << QByteArray("\x01\x02\x03\x04\xff\xff", 6) << QString();
    // The file opens but its first line fails, so its name is shown while the file does not count
    // as ready. In the two folder rows nothing could be opened, and the name line stays empty.
    QTest::newRow("binary file read as Intel HEX")
        << "file" << hex << QByteArray("\x80\x81\x82\x83 binary", 11) << true << start << false
        << false << 0u << QByteArray()
        << QStringLiteral("Ошибка 1 в строке 1!\nСтрока начинается не с «:», а с байта 0x80.");
    QTest::newRow("name that does not exist") << "new" << binary << QByteArray() << true
                                              << readTarget << true << true << 0u << QByteArray()
                                              << QString();
    QTest::newRow("folder") << "folder" << binary << QByteArray() << false << start << false
                            << false << 0u << QByteArray() << MsgCannotOpen;
    QTest::newRow("folder that does not exist")
        << "no folder" << binary << QByteArray() << false << start << false << false << 0u
        << QByteArray() << MsgCannotOpen;
}

void FileChoiceWindowTest::choice()
{
    QFETCH(QString, kind);
    QFETCH(int, format);
    QFETCH(QByteArray, contents);
    QFETCH(bool, showsName);
    QFETCH(QList<bool>, buttons);
    QFETCH(bool, fileReady);
    QFETCH(bool, fileIsNew);
    QFETCH(uint, imageEnd);
    QFETCH(QByteArray, imageStart);
    QFETCH(QString, message);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    // For the kind "new" this name is left as it is, with no file behind it. The other kinds write
    // the file or point the name elsewhere.
    QString name = files.filePath(QStringLiteral("image.bin"));
    if (kind == "file")
        QVERIFY(WriteFileBytes(name, contents));
    else if (kind == "folder")
        name = files.path();
    else if (kind == "no folder")
        name = files.filePath(QStringLiteral("missing/image.bin"));
    // The format is chosen before the file, since the load uses what the list shows at that
    // moment.
    Choose(f.List("formatList"), format);

    f.ChooseFile(name);

    QCOMPARE(f.dialog.Requests.size(), 1);
    QCOMPARE(f.FileNameLine()->text(), showsName ? name : QString());
    QCOMPARE(f.OperationButtonsEnabled(), buttons);
    QCOMPARE(f.state->file.FileReady, fileReady);
    QCOMPARE(f.state->file.FileIsNew, fileIsNew);
    QCOMPARE(f.state->image.ImageEnd, imageEnd);
    // Only as many bytes as the row gives are compared. A row with an empty imageStart therefore
    // says nothing about the image.
    const QByteArray image(reinterpret_cast<const char*>(f.state->image.Image.data()),
                           imageStart.size());
    QCOMPARE(image, imageStart);
    if (message.isEmpty()) {
        QVERIFY(f.boxes.Boxes.isEmpty());
    } else {
        QCOMPARE(f.boxes.Boxes.size(), 1);
        QCOMPARE(f.boxes.Boxes.first().Text, message);
        QCOMPARE(f.boxes.Boxes.first().Kind, BoxKind::Error);
        QCOMPARE(f.boxes.Boxes.first().Caption, QStringLiteral("Error"));
    }
    // Choosing a name that is not there makes an empty file under it, before any operation has
    // run.
    if (kind == "new") {
        QVERIFY2(QFileInfo(name).exists(), "the new name is created at once");
        QCOMPARE(QFileInfo(name).size(), 0);
    }
    QVERIFY(!f.state->busy.Busy);
}

// A cancelled dialog must leave the name, the buttons, the image and the file state of the earlier
// choice as they were. The dialog's second request also shows that it opens on the file chosen
// before.
void FileChoiceWindowTest::cancelChangesNothing()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("first.bin"));
    QVERIFY(WriteFileBytes(name, Counting(10)));
    f.ChooseFile(name);

    QTest::mouseClick(f.Button("chooseFileButton"), Qt::LeftButton); // no answer queued: cancelled

    QCOMPARE(f.dialog.Requests.size(), 2);
    QCOMPARE(f.dialog.Requests.last().FileName, name);
    QCOMPARE(f.FileNameLine()->text(), name);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    QCOMPARE(f.state->image.ImageEnd, 10u);
    QVERIFY(f.state->file.FileReady);
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void FileChoiceWindowTest::newNameAfterALoadedFile()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    Choose(f.List("portList"), f.MissingPortItem());
    QTemporaryDir files;
    const QString loaded = files.filePath(QStringLiteral("loaded.bin"));
    const QString target = files.filePath(QStringLiteral("target.bin"));
    QVERIFY(WriteFileBytes(loaded, Counting(50)));
    f.ChooseFile(loaded);
    f.ChooseFile(target);

    QCOMPARE(f.FileNameLine()->text(), target);
    QVERIFY(f.state->file.FileIsNew);
    // All four stay enabled here, while the same choice in a fresh window leaves the two in the
    // middle disabled: the buttons keep what the loaded file had switched on.
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));

    // Write and compare stay enabled from the loaded file but refuse silently.
    f.RunOperation("writeButton");
    f.RunOperation("compareButton");
    QVERIFY(f.boxes.Boxes.isEmpty());
    QVERIFY(!f.state->busy.Busy);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    // The refused operations left the new file empty as well.
    QCOMPARE(QFileInfo(target).size(), 0);
}

void FileChoiceWindowTest::failedHexAfterALoadedFile()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString good = files.filePath(QStringLiteral("good.hex"));
    const QString bad = files.filePath(QStringLiteral("bad.hex"));
    QVERIFY(WriteFileBytes(good, ":02002000CCDD35\n:00000001FF\n"));
    // In the second record 02 + 00 + 02 + 00 + 33 + 44 is 0x7B, so its checksum should be 0x85 and
    // not the 0x87 written. The first record is right: its bytes add up to 0x35, which calls for
    // 0xCB.
    QVERIFY(WriteFileBytes(bad, ":020000001122CB\n:02000200334487\n"));
    Choose(f.List("formatList"), 0);
    f.ChooseFile(good);
    QCOMPARE(f.state->image.ImageEnd, 0x22u);

    f.ChooseFile(bad);

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text,
             QStringLiteral("Ошибка 3 в строке 2!\nКонтрольная сумма записи 0x87, а по её байтам нужна 0x85."));
    QCOMPARE(f.FileNameLine()->text(), bad);
    QVERIFY(f.state->file.FileReady);
    QVERIFY(!f.state->file.FileIsNew);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    // The records before the bad line are in the image.
    QCOMPARE(f.state->image.Image[0], 0x11);
    QCOMPARE(f.state->image.Image[1], 0x22);
    // The end drops from 0x22 to 2, so the good file's end does not survive the failed load. The
    // buttons and FileReady do stay on, unlike after the same failure in a fresh window.
    QCOMPARE(f.state->image.ImageEnd, 2u);
}

void FileChoiceWindowTest::dialogFilterFollowsTheFormat()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("data.bin"));
    QVERIFY(WriteFileBytes(name, Counting(20)));

    QTest::mouseClick(f.Button("chooseFileButton"), Qt::LeftButton);
    Choose(f.List("formatList"), 0);
    QTest::mouseClick(f.Button("chooseFileButton"), Qt::LeftButton);
    Choose(f.List("formatList"), 1);
    f.ChooseFile(name);

    QCOMPARE(f.dialog.Requests.size(), 3);
    QCOMPARE(f.dialog.Requests.at(0).Filter, QStringLiteral("Intel Hex (*.hex);;Plain binary (*)"));
    // The index counts from 1 in the order of the filter string. Before any choice in the list it
    // is 2, so the window starts on plain binary. The first two clicks have no file queued and are
    // cancelled; each still records its request.
    QCOMPARE(f.dialog.Requests.at(0).FilterIndex, 2);
    QCOMPARE(f.dialog.Requests.at(1).FilterIndex, 1);
    QCOMPARE(f.dialog.Requests.at(2).FilterIndex, 2);

}

namespace {

// Two records and the end record, as objcopy writes them.
const QByteArray HexText = ":040000001122334452\r\n:02001000AABB89\r\n:00000001FF\r\n";

} // namespace

// A file that is Intel HEX, chosen while the list says "Plain binary", would be
// written as its text: the person is told before anything is loaded, and decides.
void FileChoiceWindowTest::hexFileChosenAsPlainBinary_data()
{
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<QString>("formatShown");
    QTest::addColumn<uint>("imageEnd");
    // The second record starts at 0x10 and has two bytes, so the image ends at 0x12. Kept as plain
    // binary, it ends after the 51 characters of the text itself.
    QTest::newRow("loaded as Intel HEX") << BoxAnswer::Yes << QStringLiteral("Intel HEX") << 0x12u;
    QTest::newRow("kept as plain binary") << BoxAnswer::No << QStringLiteral("Plain binary")
                                          << uint(HexText.size());
}

void FileChoiceWindowTest::hexFileChosenAsPlainBinary()
{
    QFETCH(BoxAnswer, answer);
    QFETCH(QString, formatShown);
    QFETCH(uint, imageEnd);
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString name = files.filePath(QStringLiteral("firmware.hex"));
    QVERIFY(WriteFileBytes(name, HexText));
    // The question comes up while the file is being chosen, so the answer has to be ready before
    // ChooseFile.
    f.boxes.AnswerToQuestions = answer;

    f.ChooseFile(name);

    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Kind, BoxKind::Question);
    QVERIFY(f.boxes.Boxes.first().Text.contains(QStringLiteral("Intel HEX")));
    QCOMPARE(f.List("formatList")->currentText(), formatShown);
    QCOMPARE(f.state->image.ImageEnd, imageEnd);
    // The first byte tells what was loaded: 0x11 is the first record's data, and the colon is the
    // text of the file.
    QCOMPARE(f.state->image.Image[0], answer == BoxAnswer::Yes ? 0x11 : ':');
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));

    // A file that is not Intel HEX loads as plain binary without a word.
    const QString binary = files.filePath(QStringLiteral("data.bin"));
    QVERIFY(WriteFileBytes(binary, Counting(20)));
    // After the answer Yes the list shows Intel HEX, so it is put back to plain binary before the
    // second file. The earlier question is cleared to let the empty list of boxes mean something.
    Choose(f.List("formatList"), 1);
    f.boxes.Boxes.clear();
    f.ChooseFile(binary);
    QVERIFY(f.boxes.Boxes.isEmpty());
    QCOMPARE(f.state->image.ImageEnd, 20u);
}

// The image always holds the chosen file as the format list shows it: a change
// of the list reads the file again in the format chosen.
void FileChoiceWindowTest::formatChangeReloadsTheFile()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString hex = files.filePath(QStringLiteral("firmware.hex"));
    QVERIFY(WriteFileBytes(hex, HexText));
    Choose(f.List("formatList"), 0);
    f.ChooseFile(hex);
    QCOMPARE(f.state->image.ImageEnd, 0x12u);

    Choose(f.List("formatList"), 1);
    // Changing the list is itself the decision to read the text as bytes, so the question asked
    // when choosing such a file does not come up here.
    QVERIFY(f.boxes.Boxes.isEmpty());
    QCOMPARE(f.state->image.ImageEnd, uint(HexText.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f.state->image.Image.data()), HexText.size()), HexText);

    Choose(f.List("formatList"), 0);
    QCOMPARE(f.state->image.ImageEnd, 0x12u);
    QCOMPARE(f.state->image.Image[0x11], 0xBB);
    // Address 4 lies between the two records. It held the character "0" of the text a moment ago,
    // so 0xFF shows that the image was cleared before the file was read again.
    QCOMPARE(f.state->image.Image[0x04], 0xFF);

    // Plain bytes read as Intel HEX fail as a choice of them would.
    const QString binary = files.filePath(QStringLiteral("data.bin"));
    QVERIFY(WriteFileBytes(binary, QByteArray(20, '\xa5')));
    Choose(f.List("formatList"), 1);
    f.ChooseFile(binary);
    Choose(f.List("formatList"), 0);
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text,
             QStringLiteral("Ошибка 1 в строке 1!\nСтрока начинается не с «:», а с байта 0xA5."));

    // A file gone meanwhile is not made anew, and nothing is left to write.
    Choose(f.List("formatList"), 1);
    f.boxes.Boxes.clear();
    QVERIFY(QFile::remove(binary));
    Choose(f.List("formatList"), 0);
    QCOMPARE(f.boxes.Boxes.size(), 1);
    QCOMPARE(f.boxes.Boxes.first().Text, MsgCannotOpen);
    // Choosing a missing name creates it, but a reload must not: an empty file would appear in
    // place of the lost one. The two middle buttons go off, since there is no content behind them
    // now.
    QVERIFY(!QFile::exists(binary));
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, false, false, true}));
}

QTEST_MAIN(FileChoiceWindowTest)
#include "tst_file_choice_window.moc"
