// The production window's set-up, kept between runs.
#include "app/ProductionSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vetlis;

class ProductionSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("vetlis.ini")); }

private slots:
    void init() { QFile::remove(file()); }

    void everyFieldComesBack()
    {
        ProductionSettings settings;
        settings.Ports = {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("00 1c a5 07")},
                          {QStringLiteral("/dev/ttyUSB1"), QString()}};
        settings.Chip = {1, 3};
        settings.ImageFile = dir.filePath(QStringLiteral("прошивка.bin"));
        settings.Format = ImageFormat::PlainBinary;
        settings.Numbered = true;
        settings.SerialAddress = 0xfff8;
        settings.SerialWidth = 8;
        settings.SerialBigEndian = true;
        settings.FirstSerial = 0xfffffffffffffffeull;
        settings.CounterFile = dir.filePath(QStringLiteral("counter"));
        settings.LogFile = dir.filePath(QStringLiteral("log.csv"));
        {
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
        QTest::newRow("address past the image") << "serialAddress" << QVariant(65536);
        QTest::newRow("width zero") << "serialWidth" << QVariant(0);
        QTest::newRow("width nine") << "serialWidth" << QVariant(9);
    }
    void nonsenseFallsBackToDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QSettings store(file(), QSettings::IniFormat);
        store.setValue(QStringLiteral("production/") + key, value);
        QCOMPARE(LoadProductionSettings(store), ProductionSettings{});
    }
};

QTEST_MAIN(ProductionSettingsTest)
#include "tst_production_settings.moc"
