// The production window's set-up, kept between runs, and as its command line
// gives it for one start.
#include "app/ProductionOptions.h"
#include "app/ProductionSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vetlis;

// Checks two routes into the same settings struct: ApplyProductionOptions laid over a saved
// set-up, and SaveProductionSettings followed by LoadProductionSettings through an INI file in a
// temporary directory. The option tests take an empty return as success and compare a refusal word
// for word, while the storage tests mostly compare the whole struct, so a field lost on the way
// fails them. The tests share one file path, and init() clears it before each of them.
class ProductionSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("vetlis.ini")); }

    // What a shortcut's command line leaves of a saved set-up.
    static ProductionSettings Saved()
    {
        // Built anew on each call, so a test can change its copy and still compare with a second
        // Saved(). The names and numbers differ from those given on the command lines, which makes
        // a leftover easy to tell from an applied option.
        ProductionSettings saved;
        saved.Ports = {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("00 1c a5 07")}};
        saved.ImageFile = QStringLiteral("old.hex");
        saved.Numbered = true;
        saved.SerialAddress = 0x20;
        saved.FirstSerial = 5;
        saved.CounterFile = QStringLiteral("old.counter");
        saved.LogFile = QStringLiteral("old.csv");
        return saved;
    }

private slots:
    // Qt Test runs this before each test function and each data row. Without it the ports saved by
    // one test would still be in the file when the nonsense rows expect plain defaults.
    void init() { QFile::remove(file()); }

    // The options of vetlis-cli produce, with its meanings; what is not given
    // stays as saved.
    void commandLineSetsUpTheLine()
    {
        ProductionSettings settings = Saved();
        // The emulation options belong to the program, yet their values must be stepped over: "16"
        // after --programmers is not the image, "img.bin" is. Both spellings, "--log=L.csv" and
        // "--counter L.counter", are accepted.
        const QStringList arguments = {"--production", "--emulate=24:16", "--programmers", "16", "img.bin",
                                       "--family", "25", "--size", "256", "--serial", "0x10:2:1000:be",
                                       "--counter", "L.counter", "--log=L.csv", "--port", "/dev/ttyUSB3", "--port", "/dev/ttyUSB4"};
        QVERIFY(HasProductionOptions(arguments));
        QCOMPARE(ApplyProductionOptions(arguments, settings), QString());
        QCOMPARE(settings.ImageFile, QStringLiteral("img.bin"));
        QCOMPARE(settings.Format, ImageFormat::PlainBinary);   // by its name, as no --format was given
        // Chip holds indices, so the size is turned back into its name to compare. The index means
        // something only within the chosen family.
        QCOMPARE(QString::fromUtf8(ChipEntryOf(settings.Chip).Name), QStringLiteral("256"));
        QCOMPARE(settings.Chip.FamilyIndex, *FamilyIndexOf("25"));
        QVERIFY(settings.Numbered);
        QCOMPARE(settings.SerialAddress, 0x10u);
        QCOMPARE(settings.SerialWidth, 2);
        QCOMPARE(settings.SerialEncoding, NumberEncoding::BigEndian);
        QCOMPARE(settings.FirstSerial, 1000u);
        QCOMPARE(settings.LogFile, QStringLiteral("L.csv"));
        QCOMPARE(settings.CounterFile, QStringLiteral("L.counter"));
        // The ports given replace the saved one instead of joining it: one saved and two given
        // make two, not three.
        QCOMPARE(settings.Ports.size(), 2);
        QCOMPARE(settings.Ports[1].SystemName, QStringLiteral("/dev/ttyUSB4"));

        // With no image on the command line, --format still applies to the saved old.hex, whose
        // name alone would suggest otherwise.
        ProductionSettings onlyFormat = Saved();
        QCOMPARE(ApplyProductionOptions({"--production", "--format", "bin", "--counter", "c"}, onlyFormat), QString());
        QCOMPARE(onlyFormat.Format, ImageFormat::PlainBinary);
        QCOMPARE(onlyFormat.CounterFile, QStringLiteral("c"));
        QCOMPARE(onlyFormat.LogFile, QStringLiteral("old.csv"));
        QCOMPARE(onlyFormat.ImageFile, QStringLiteral("old.hex"));

        // A database keeps several products' numbers, each under its name.
        ProductionSettings named = Saved();
        QCOMPARE(ApplyProductionOptions({"img.bin", "--serial", "0x10:4:1", "--counter", "postgresql://line@db/line",
                                         "--counter-name", "board-b"},
                                        named),
                 QString());
        QCOMPARE(named.CounterName, QStringLiteral("board-b"));
        QCOMPARE(named.CounterFile, QStringLiteral("postgresql://line@db/line"));
        // Here only the log is a database, in key=value form, and the counter stays the file
        // old.counter. One database of the two is enough for a counter name.
        ProductionSettings logged = Saved();
        QCOMPARE(ApplyProductionOptions({"--log", "host=db dbname=line", "--counter-name=board-c"}, logged), QString());
        QCOMPARE(logged.CounterName, QStringLiteral("board-c"));

        // Emulation alone is no set-up, and the "3" is the value of --programmers, not an image.
        // An unknown option such as --count does count, so that it reaches ApplyProductionOptions
        // and gets its complaint.
        QVERIFY(!HasProductionOptions({"--production", "--emulate=24:16", "--programmers", "3"}));
        QVERIFY(HasProductionOptions({"--production", "--count", "3"}));
    }

    // A wrong option is refused in Russian and leaves the set-up as it was.
    void commandLineThatWillNotDo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown option") << QStringList{"--production", "--count", "9"}
                                        << "Неизвестный параметр --count. Параметры линии те же, что у vetlis-cli "
                                           "produce: ФАЙЛ --format --family --size --serial --step --last --records --checksum "
                                           "--counter --counter-name --log --port.";
        QTest::newRow("no value") << QStringList{"img.bin", "--log"} << "После --log нужно значение.";
        QTest::newRow("bad format") << QStringList{"--format", "srec"} << "--format: hex или bin, а не «srec».";
        QTest::newRow("bad family") << QStringList{"--family", "27"} << "--family: 24, 25 или 93, а не «27».";
        // Sizes are looked up in the family given: "64" exists for family 24, but not for 93.
        QTest::newRow("no such size") << QStringList{"--family", "93", "--size", "64"}
                                      << "В семействе 93 нет объёма «64».";
        // Nine bytes are too many for a binary number; the same length passes with "dec", as in
        // 0x20:9:7:dec further down.
        QTest::newRow("serial too wide") << QStringList{"--serial", "0x10:9:1"}
                                         << "--serial: АДРЕС:ДЛИНА:ПЕРВЫЙ[:le|be|dec|hex], длина от 1 до 8 байт (dec — "
                                            "до 20 цифр, hex — до 16), первый номер помещается в них; «0x10:9:1» не "
                                            "подходит.";
        // The saved set-up already has old.counter, but that does not satisfy a new --serial: the
        // counter has to be named on the same command line.
        QTest::newRow("numbers without their counter")
            << QStringList{"img.bin", "--serial", "0x10:2:1000", "--log", "L.csv"}
            << "--serial требует --counter ФАЙЛ: по нему ни один номер не выдаётся дважды.";
        QTest::newRow("a number space with files") << QStringList{"--counter-name", "board-b"}
                                                   << "--counter-name называет нумерацию в базе данных, а счётчик и "
                                                      "журнал — файлы: укажите базу в --counter или --log.";
        // A name of blanks counts as empty, even though --log does name a database here.
        QTest::newRow("an empty number space") << QStringList{"--log", "postgresql://db/line", "--counter-name", " "}
                                               << "--counter-name: нужно имя нумерации в базе данных.";
        QTest::newRow("two images") << QStringList{"a.bin", "b.bin"} << "Файл прошивки указан дважды: a.bin и b.bin.";
    }
    void commandLineThatWillNotDo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        ProductionSettings settings = Saved();
        QCOMPARE(ApplyProductionOptions(arguments, settings), complaint);
        // Several rows put a good argument before the bad one, such as img.bin before a --log
        // without value. The image must still be old.hex afterwards, so nothing may be applied
        // until the whole line is accepted.
        QCOMPARE(settings, Saved());
    }

    // The window's command line takes the fields as vetlis-cli produce does:
    // the first --serial is the set-up's number, every other field is kept
    // in the command line's spelling, and a saved set-up of an earlier
    // version (a byte order, no encoding) still reads as it was.
    void fieldsComeFromTheCommandLineAsVetlisCliTakesThem()
    {
        ProductionSettings settings;
        // --step and --last belong to the --serial before them: the first number goes 1000, 1005
        // and so on up to 1999 at most, the second steps by 2.
        const QStringList arguments{"--production", "img.bin", "--serial", "0x10:4:1000", "--step", "5", "--last",
                                    "1999", "--serial", "0x20:9:7:dec", "--step", "2", "--records",
                                    "0x40:keys list.txt", "--checksum", "0x7f:sum8:0-0x7e", "--counter", "L.counter"};
        QCOMPARE(ApplyProductionOptions(arguments, settings), QString());
        QVERIFY(settings.Numbered);
        QCOMPARE(settings.SerialAddress, 0x10u);
        QCOMPARE(settings.SerialEncoding, NumberEncoding::LittleEndian);
        QCOMPARE(settings.SerialStep, 5u);
        QCOMPARE(settings.LastSerial, std::optional<std::uint64_t>(1999));
        // Kept fields are written in one uniform spelling: addresses padded to four hex digits, a
        // value with a space quoted, and the checksum's byte order spelled out as "le" though it
        // was not given.
        QCOMPARE(settings.MoreFields, (QStringList{"--serial 0x0020:9:7:dec --step 2", "--records \"0x0040:keys list.txt\"",
                                                  "--checksum 0x007f:sum8:0x0000-0x007e:le"}));
        // FieldsOf reads the kept lines back. The set-up's own number comes first and the kept
        // --serial second, hence Numbers[1] has step 2, and the quotes around the records file are
        // gone.
        FieldRequest fields;
        QCOMPARE(FieldsOf(settings, fields), QString());
        QCOMPARE(fields.Fields.Numbers.size(), std::size_t{2});
        QCOMPARE(fields.Fields.Numbers[1].Step, 2u);
        QCOMPARE(fields.RecordsFile->second, QStringLiteral("keys list.txt"));
        QCOMPARE(fields.Fields.Checksums.size(), std::size_t{1});

        // A checksum or a records file without any --serial is refused. The third character of the
        // option, 'c' or 'r', picks the value that suits it.
        for (const char* bad : {"--checksum", "--records"}) {
            ProductionSettings refused;
            const QString complaint = ApplyProductionOptions(
                {"--production", "img.bin", bad, QString::fromLatin1(*bad == '-' && bad[2] == 'c' ? "0x7f:sum8:0-0x7e" : "0x40:k.txt"),
                 "--counter", "L.counter"},
                refused);
            QVERIFY2(complaint.contains(QStringLiteral("--serial")), qPrintable(complaint));
        }

        QSettings old(file(), QSettings::IniFormat);
        old.clear();
        old.setValue(QStringLiteral("production/serialBigEndian"), true);
        old.setValue(QStringLiteral("production/serialWidth"), 6);
        QCOMPARE(LoadProductionSettings(old).SerialEncoding, NumberEncoding::BigEndian);
        QCOMPARE(LoadProductionSettings(old).SerialWidth, 6);
    }

    void everyFieldComesBack()
    {
        ProductionSettings settings;
        settings.Ports = {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("00 1c a5 07")},
                          {QStringLiteral("/dev/ttyUSB1"), QString()}};
        settings.Chip = {1, 3};
        settings.ImageFile = dir.filePath(QStringLiteral("прошивка.bin"));
        settings.Format = ImageFormat::PlainBinary;
        settings.Numbered = true;
        // The highest address an eight-byte number can have in 64 KB: 0xfff8 + 8 = 0x10000. The
        // first serial below is above the signed 32-bit range, so a store that narrows it would
        // show.
        settings.SerialAddress = 0xfff8;
        settings.SerialWidth = 8;
        settings.SerialEncoding = NumberEncoding::Hex;
        settings.FirstSerial = 0xfffffffe;
        settings.SerialStep = 3;
        settings.LastSerial = 0xffffffffu;
        // Quotes, spaces and Cyrillic must survive the INI file, and the text comes back as
        // written: 0x20 is not padded to 0x0020 here.
        settings.MoreFields = {QStringLiteral("--serial 0x20:9:1:dec --step 2"),
                               QStringLiteral("--records \"0x40:ключи 2027.txt\""),
                               QStringLiteral("--checksum 0x7f:crc16:0-0x7e:be")};
        settings.CounterFile = dir.filePath(QStringLiteral("counter"));
        settings.LogFile = dir.filePath(QStringLiteral("log.csv"));
        settings.CounterName = QStringLiteral("изделие-7");
        // Zero is a valid value and must not be read as a missing key.
        settings.PauseAfterRejects = 0;
        {
            // The inner scope ends this QSettings, whose destructor writes out pending changes,
            // before a second one opens the file.
            QSettings store(file(), QSettings::IniFormat);
            SaveProductionSettings(store, settings);
        }
        QSettings store(file(), QSettings::IniFormat);
        QCOMPARE(LoadProductionSettings(store), settings);
    }

    void fewerPortsThanLastTimeLeaveNoneBehind()
    {
        ProductionSettings settings;
        settings.Ports = {{"/dev/ttyUSB0", ""}, {"/dev/ttyUSB1", ""}, {"/dev/ttyUSB2", ""}};
        QSettings store(file(), QSettings::IniFormat);
        SaveProductionSettings(store, settings);
        // The second save goes into the same store, so it has to drop the entries of ports two and
        // three; otherwise loading would bring them back.
        settings.Ports.resize(1);
        SaveProductionSettings(store, settings);
        QCOMPARE(LoadProductionSettings(store).Ports, settings.Ports);
    }

    void nonsenseFallsBackToDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no such family") << "family" << QVariant(7);
        QTest::newRow("no such size") << "size" << QVariant(40);
        // 65536 is one past 0xffff, the last address that 16 bits can hold.
        QTest::newRow("address past the image") << "serialAddress" << QVariant(65536);
        QTest::newRow("width zero") << "serialWidth" << QVariant(0);
        QTest::newRow("width nine") << "serialWidth" << QVariant(9);
        QTest::newRow("rejects in a row below none") << "pauseAfterRejects" << QVariant(-1);
        // Taken from the constant, so the row stays just past the limit if the limit moves.
        QTest::newRow("rejects in a row past the largest") << "pauseAfterRejects" << QVariant(LargestRejectsInARow + 1);
    }
    void nonsenseFallsBackToDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QSettings store(file(), QSettings::IniFormat);
        store.setValue(QStringLiteral("production/") + key, value);
        // The bad key is the only one in the store, so every other field is at its default anyway
        // and the whole struct can be compared.
        QCOMPARE(LoadProductionSettings(store), ProductionSettings{});
    }
};

QTEST_MAIN(ProductionSettingsTest)
#include "tst_production_settings.moc"
