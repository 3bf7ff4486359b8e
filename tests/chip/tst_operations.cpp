/*
 * Runs write, compare and read from end to end and judges each by its outcome, its messages, the
 * chip's bytes, the target file and the requests sent. Each test builds its own Bench, sets
 * contents, faults or a stop point on it, and only then runs the operation, so no state passes
 * from one row to the next. The failure cases also check what must not change: the old file, the
 * image in memory and the folder around the target.
 */
#include "chip/Messages.h"

#include "OperationBench.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace vetlis;

// Lets an Op travel through the test table, which stores its values as QVariant.
Q_DECLARE_METATYPE(Op)

class OperationsTest : public QObject {
    Q_OBJECT

private slots:
    // The rows come from the catalogue itself, so a size added to a family's list is tested
    // without a change here.
    void everyCatalogueSizeRoundTrips_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        for (int f = 0; f < 3; ++f)
            for (std::size_t s = 0; s < ChipSizes(f).size(); ++s)
                QTest::addRow("%s %s", ChipFamilies()[f].Name, ChipSizes(f)[s].Name) << f << int(s);
    }
    void everyCatalogueSizeRoundTrips()
    {
        QFETCH(int, family);
        QFETCH(int, size);
        Bench bench(family, size);
        const std::uint32_t chipSize = bench.chip.ChipSize;
        bench.loadRandomImage(chipSize);
        // A copy is needed because the image is cleared before the read, and the file and image
        // are both held against it.
        const QByteArray written = Bytes(bench.image->Image.data(), chipSize);

        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        const auto contents = bench.emulator.contents();
        QCOMPARE(Bytes(contents.data(), contents.size()), written);
        QCOMPARE(bench.run(Op::Compare), Outcome::Done);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("chip.bin"));
        // Without this the image would still hold the written bytes, and the check after the read
        // would pass even if the read stored nothing.
        bench.image->FillForLoad();
        bench.replace = ReplaceTarget::WithoutAsking;
        QCOMPARE(bench.run(Op::Read, target.toStdString()), Outcome::Done);
        QCOMPARE(ReadFile(target), written);
        QCOMPARE(Bytes(bench.image->Image.data(), chipSize), written);
        QCOMPARE(bench.image->ImageEnd, chipSize);
        QCOMPARE(bench.ui.texts(), QStringList({MsgDone, MsgDone, MsgDone}));
        QVERIFY(bench.ui.Questions.isEmpty());
        QCOMPARE(bench.ui.Maximum, chipSize);
    }

    void writeChunksFollowThePages()
    {
        // 100 bytes on a 256-byte chip with 8-byte pages: 12 chunks of 8, then 4.
        Bench bench(0, 1);
        bench.loadRandomImage(100);
        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        const auto writes = bench.writeRequests();
        QCOMPARE(writes.size(), std::size_t(13));
        for (std::size_t i = 0; i < writes.size(); ++i) {
            // Bytes 3 and 4 carry the address, high byte first, and byte 5 the length. The last
            // request, i = 12, has address 0 * 256 + 96 and length 4, which ends at byte 100.
            const std::uint32_t address = writes[i][3] * 256u + writes[i][4];
            QCOMPARE(address, std::uint32_t(8 * i));
            QCOMPARE(int(writes[i][5]), i < 12 ? 8 : 4);
        }
        // Nothing beyond the loaded bytes reaches the chip.
        QCOMPARE(bench.emulator.contents()[100], std::uint8_t(0xFF));
        // Progress is set back to 0 when the run ends, so the full count of 100 has to be looked
        // for among the earlier positions.
        QCOMPARE(bench.ui.Positions.back(), 0u);
        QVERIFY(std::find(bench.ui.Positions.begin(), bench.ui.Positions.end(), 100u) != bench.ui.Positions.end());
    }

    // The write cuts the image's end from 1000 to the chip's 128 bytes, which go out as 16 blocks
    // of 8. The compare then passes because it works on the shortened image.
    void imageLargerThanTheChipIsCutAndStaysCut()
    {
        Bench bench(0, 0);
        bench.loadRandomImage(1000);
        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        QCOMPARE(bench.image->ImageEnd, 128u);
        QCOMPARE(bench.writeRequests().size(), std::size_t(16));
        QCOMPARE(bench.run(Op::Compare), Outcome::Done);
    }

    // An empty image is a success, not an error: no block is written, and both runs still report
    // that they are done.
    void emptyImageWritesAndComparesNothing()
    {
        Bench bench(0, 6);
        bench.image->FillForLoad();
        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        QCOMPARE(bench.run(Op::Compare), Outcome::Done);
        QVERIFY(bench.writeRequests().empty());
        QCOMPARE(bench.ui.texts(), QStringList({MsgDone, MsgDone}));
    }

    void compareReportsTheFirstDifference()
    {
        Bench bench(0, 1);
        bench.loadRandomImage(100);
        // Bytes 100 to 255 stay blank on the chip, beyond the loaded length.
        std::vector<std::uint8_t> chip(256, 0xFF);
        std::copy_n(bench.image->Image.begin(), 100, chip.begin());
        // Two differences in one block: only the lower one is reported.
        bench.image->Image[0x10] = 0xFF;
        chip[0x10] = 0x00;
        // Flipping every bit makes this byte differ whatever random value the image holds.
        chip[0x11] = std::uint8_t(bench.image->Image[0x11] ^ 0xFF);
        bench.emulator.setContents(chip);
        QCOMPARE(bench.run(Op::Compare), Outcome::Failed);
        // The expected value is the image's byte and the received one the chip's: 0xff was put in
        // the image and 0x00 in the chip at 0x10.
        QCOMPARE(bench.ui.texts(),
                 QStringList({QStringLiteral("Несовпадение по адресу 0x0010, ожидалось: 0xff, получено: 0x00")}));
    }

    void failuresEndWithTheirMessage_data()
    {
        QTest::addColumn<Op>("op");
        // 0 leaves the socket empty and 1 is the family the bench selects; 2 and 3 put a chip of
        // another family there, which must look like no chip at all.
        QTest::addColumn<int>("socketFamily");
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("write, empty socket") << Op::Write << 0 << false << false << Outcome::NoChip << MsgNoChip;
        QTest::newRow("write, other family") << Op::Write << 2 << false << false << Outcome::NoChip << MsgNoChip;
        QTest::newRow("write, protected chip") << Op::Write << 1 << true << false << Outcome::Failed << MsgWriteError;
        QTest::newRow("write, silent") << Op::Write << 1 << false << true << Outcome::NoLink << MsgNoLink;
        QTest::newRow("compare, empty socket") << Op::Compare << 0 << false << false << Outcome::NoChip << MsgNoChip;
        QTest::newRow("compare, silent") << Op::Compare << 1 << false << true << Outcome::NoLink << MsgNoLink;
        QTest::newRow("read, other family") << Op::Read << 3 << false << false << Outcome::NoChip << MsgNoChip;
        QTest::newRow("read, silent") << Op::Read << 1 << false << true << Outcome::NoLink << MsgNoLink;
    }
    void failuresEndWithTheirMessage()
    {
        QFETCH(Op, op);
        QFETCH(int, socketFamily);
        QFETCH(bool, writeProtected);
        QFETCH(bool, silent);
        QFETCH(Outcome, outcome);
        QFETCH(QString, message);

        emu::Options options;
        options.WriteProtected = writeProtected;
        options.Fault.Silent = silent;
        Bench bench(0, 6, options);
        // Replaces the matching chip that the Bench constructor gave the emulator; the tool's own
        // selection stays as it was.
        bench.emulator.setChip(socketFamily, 8192, 32);
        bench.loadRandomImage(300);
        // The whole buffer is kept, not just the 300 loaded bytes, so a stray store past the
        // image's end would show as well.
        const QByteArray imageBefore = Bytes(bench.image->Image.data(), ImageCapacity);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.bin"));
        {
            // The inner scope closes the file, so its contents are on disk before the operation
            // meets it.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious contents");
        }
        QCOMPARE(bench.run(op, target.toStdString()), outcome);
        QCOMPARE(bench.ui.texts(), QStringList({message}));
        QVERIFY(!bench.port.IsOpen());
        // A failed read loses nothing: the file and the image are as they were.
        QCOMPARE(ReadFile(target), QByteArray("precious contents"));
        QCOMPARE(Bytes(bench.image->Image.data(), ImageCapacity), imageBefore);
        // Nor may a partly written file be left beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("kept.bin")}));
    }

    // One missing answer in a write of 256 blocks must cost a retry, not the run, and the chip
    // must still end up with every byte in its place.
    void oneDroppedReplyIsRetried()
    {
        Bench bench(0, 6);
        bench.loadRandomImage(8192);
        emu::Faults faults;
        faults.DropReply = 5;
        bench.emulator.setFaults(faults);
        QCOMPARE(bench.run(Op::Write), Outcome::Done);
        const auto contents = bench.emulator.contents();
        QCOMPARE(Bytes(contents.data(), contents.size()), Bytes(bench.image->Image.data(), 8192));
    }

    // A reply does not say which address it answers, so one that arrives late could pass for the
    // next block's data. Each operation has to notice this and still end with the right bytes.
    void lateReplyIsNotTakenForTheNextBlock_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("read") << Op::Read;
        QTest::newRow("compare") << Op::Compare;
        QTest::newRow("write") << Op::Write;
    }
    void lateReplyIsNotTakenForTheNextBlock()
    {
        QFETCH(Op, op);
        Bench bench(0, 2);
        bench.loadRandomImage(512);
        // Kept apart from the image, which a read clears first. It is both the chip's starting
        // contents for read and compare and the expected result of a write.
        std::vector<std::uint8_t> chip(bench.image->Image.begin(), bench.image->Image.begin() + 512);
        // A write starts without these bytes on the chip, so the check at the end proves that the
        // write put them there.
        if (op != Op::Write)
            bench.emulator.setContents(chip);
        emu::Faults faults;
        // The select is request 1 and the first block request 2, so the late answer belongs to the
        // third block, with others still to follow.
        faults.LateReply = 4;
        // The default delay is scaled like the link's own timings; left unscaled, it would be far
        // longer than intended against the shortened reply wait.
        faults.LateBy = OnFastClock(faults.LateBy);
        bench.emulator.setFaults(faults);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("late.bin"));
        bench.replace = ReplaceTarget::WithoutAsking;
        if (op == Op::Read)
            bench.image->FillForLoad();
        QCOMPARE(bench.run(op, target.toStdString()), Outcome::Done);
        const auto contents = bench.emulator.contents();
        QCOMPARE(Bytes(contents.data(), 512), Bytes(chip.data(), 512));
        if (op == Op::Read)
            QCOMPARE(ReadFile(target), Bytes(chip.data(), 512));
    }

    void pulledCableEndsWithNoLink()
    {
        emu::Options options;
        options.Fault.CloseAfter = 10;
        Bench bench(0, 6, options);
        bench.loadRandomImage(8192);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(bench.run(Op::Write), Outcome::NoLink);
        QCOMPARE(bench.ui.texts(), QStringList({MsgNoLink}));
        QVERIFY(!bench.port.IsOpen());
        // The limit is scaled to the fast clock too, since the waits it bounds are.
        QVERIFY2(clock.elapsed() < OnFastClock(std::chrono::seconds(10)).count(), "four attempts at most");
    }

    // The old file takes 40000 of the 65536 bytes, leaving at most 25536, too few for the 32768
    // bytes of this chip. The new contents would fit if the old were discarded first, so the
    // failure also shows that the target is kept until its replacement is complete.
    void readIntoAFullDiskSaysSoAndKeepsTheTarget()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mount));
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        // Declared after dir, so it is destroyed first and the mount is gone before the folder is
        // deleted. It also runs when a failed check returns early.
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mount}); });
        const QString target = mount + QStringLiteral("/chip.bin");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(40000, 'k'));
        }
        Bench bench(0, 8);
        bench.image->FillForLoad();
        QCOMPARE(bench.run(Op::Read, target.toStdString()), Outcome::FileError);
        QCOMPARE(bench.ui.texts(), QStringList({MsgCannotWrite}));
        QCOMPARE(ReadFile(target), QByteArray(40000, 'k'));
        // The bytes read from the chip must not reach the image when the file could not be saved.
        QCOMPARE(bench.image->ImageEnd, 0u);
        QCOMPARE(QDir(mount).entryList(QDir::Files), QStringList({QStringLiteral("chip.bin")}));
    }

    // A stop asked for while a block is on the way takes effect before the next
    // one: what the chip holds is exactly the blocks done, the chip is deselected
    // and the port closed, and a read leaves the file and the image as they were.
    void stopAskedForEndsBetweenBlocks_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("work");
        QTest::newRow("write") << Op::Write << int(Interruption::Work::Write);
        QTest::newRow("compare") << Op::Compare << int(Interruption::Work::Compare);
        QTest::newRow("read") << Op::Read << int(Interruption::Work::ReadToFile);
    }
    void stopAskedForEndsBetweenBlocks()
    {
        QFETCH(Op, op);
        QFETCH(int, work);
        // A whole number of blocks: 1024 / 32 = 32, out of the 256 that the chip holds.
        constexpr std::uint32_t StopAt = 1024;
        Bench bench(0, 6);
        bench.loadRandomImage(8192);
        const std::vector<std::uint8_t> chipBefore(8192, 0x5A);
        // A compare needs a chip equal to the image, or it would end at the first difference
        // before the stop. The others start from 0x5A, which is not the blank value, so untouched
        // bytes can be told from erased ones.
        bench.emulator.setContents(op == Op::Compare ? std::vector<std::uint8_t>(bench.image->Image.begin(),
                                                                                 bench.image->Image.begin() + 8192)
                                                     : chipBefore);
        const QByteArray imageBefore = Bytes(bench.image->Image.data(), ImageCapacity);
        bench.ui.StopAt = StopAt;

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.bin"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious contents");
        }

        QCOMPARE(bench.run(op, target.toStdString()), Outcome::Interrupted);
        // A stop is reported through its own record, with the kind of work and the bytes done, and
        // not as a message.
        QCOMPARE(bench.ui.texts(), QStringList());
        QCOMPARE(bench.ui.Interrupted.size(), std::size_t{1});
        QCOMPARE(int(bench.ui.Interrupted.front().Done), work);
        QCOMPARE(bench.ui.Interrupted.front().Bytes, StopAt);
        QCOMPARE(bench.ui.Positions.back(), 0u);
        QVERIFY(!bench.port.IsOpen());

        const auto requests = bench.emulator.requests();
        const std::vector<std::uint8_t>& last = requests.back();
        // The last request must be the deselect. The length is given because the text holds zero
        // bytes, and the two checksum bytes after these four are left out.
        QCOMPARE(Bytes(last.data(), 4), QByteArray("\x3c\x10\x00\x00", 4));
        // Only block requests count here; the select and the deselect would otherwise add two to
        // the 32.
        const auto blockRequests = std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
            return request[1] == bench.chip.WriteCommand || request[1] == bench.chip.ReadCommand;
        });
        QCOMPARE(int(blockRequests), int(StopAt / 32));

        const auto contents = bench.emulator.contents();
        if (op == Op::Write) {
            // The chip is split at the stop point: new bytes below 1024, the old filling from
            // there on.
            QCOMPARE(Bytes(contents.data(), StopAt), imageBefore.left(StopAt));
            QCOMPARE(Bytes(contents.data() + StopAt, 8192 - StopAt),
                     Bytes(chipBefore.data() + StopAt, 8192 - StopAt));
        }
        QCOMPARE(Bytes(bench.image->Image.data(), ImageCapacity), imageBefore);
        QCOMPARE(bench.image->ImageEnd, 8192u);
        QCOMPARE(ReadFile(target), QByteArray("precious contents"));
        // Hidden files are listed as well, so a leftover working file with a dot name would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("kept.bin")}));
    }

    void declinedOverwriteTouchesNothing()
    {
        Bench bench(0, 6);
        // The bench's replace setting stays at AskFirst, so the existing file brings up the
        // question that this answer declines.
        bench.ui.Answer = false;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("x.bin"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        // Closed by hand because f lives until the test ends, and the text must be on disk before
        // the run.
        f.close();
        QCOMPARE(bench.run(Op::Read, target.toStdString()), Outcome::Declined);
        QCOMPARE(bench.ui.Questions, QStringList({MsgOverwrite}));
        // The question comes before any traffic: after a refusal not even a select has been sent.
        QVERIFY(bench.emulator.requests().empty());
        QCOMPARE(ReadFile(target), QByteArray("abc"));
    }
};

// The guiless main needs no display; the operations report to the recording ui instead of a
// window.
QTEST_GUILESS_MAIN(OperationsTest)
#include "tst_operations.moc"
