/*
 * Keeps the production window's set-up between starts and answers questions about it. Load and
 * Save use the same group and key names in QSettings, so a key changed in one has to change in the
 * other. Load checks the chip, the address, the width, the step and the pause as it reads them,
 * and puts a default where a value will not do. FieldsOf turns the stored number and the further
 * field texts back into a FieldRequest, and that is where a bad text is found.
 */
#include "ProductionSettings.h"

#include "image/MemoryImage.h"
#include "production/DatabaseLikeText.h"
#include "production/database/ConnectionText.h"

#include <QSettings>

namespace vetlis {

namespace {

// SaveProductionSettings empties this whole group before writing, so nothing else may keep its
// keys under it.
const QString Group = QStringLiteral("production");

// The family is checked first, because ChipSizes is asked with that index and must not get one
// outside the catalogue.
bool ChipExists(const ChipChoice& chip)
{
    return chip.FamilyIndex >= 0 && chip.FamilyIndex < static_cast<int>(ChipFamilies().size())
           && chip.SizeIndex >= 0 && chip.SizeIndex < static_cast<int>(ChipSizes(chip.FamilyIndex).size());
}

} // namespace

// A new field of ProductionSettings has to be added here by hand, or two set-ups that differ in it
// alone count as equal. Ports compare with their order and the programmer's number, so another box
// on the same port makes a difference.
bool operator==(const ProductionSettings& a, const ProductionSettings& b)
{
    return a.Ports == b.Ports && a.Chip.FamilyIndex == b.Chip.FamilyIndex && a.Chip.SizeIndex == b.Chip.SizeIndex
           && a.ImageFile == b.ImageFile && a.Format == b.Format && a.Numbered == b.Numbered
           && a.SerialAddress == b.SerialAddress && a.SerialWidth == b.SerialWidth
           && a.SerialEncoding == b.SerialEncoding && a.FirstSerial == b.FirstSerial && a.SerialStep == b.SerialStep
           && a.LastSerial == b.LastSerial && a.MoreFields == b.MoreFields
           && a.CounterFile == b.CounterFile && a.LogFile == b.LogFile && a.CounterName == b.CounterName
           && a.PauseAfterRejects == b.PauseAfterRejects;
}

// The counter counts only while chips are numbered; the log counts in either case. A database left
// in CounterFile with Numbered off and a plain log file gives false.
bool UsesDatabase(const ProductionSettings& settings)
{
    return (settings.Numbered && LooksLikeDatabase(settings.CounterFile)) || LooksLikeDatabase(settings.LogFile);
}

QString FieldsOf(const ProductionSettings& settings, FieldRequest& fields)
{
    // Whatever the caller's request held is dropped first, so an unnumbered set-up gives an empty
    // request and no complaint, even with texts in MoreFields.
    fields = {};
    if (!settings.Numbered)
        return {};
    NumberField serial;
    serial.Address = settings.SerialAddress;
    serial.Length = settings.SerialWidth;
    serial.Encoding = settings.SerialEncoding;
    serial.Start = settings.FirstSerial;
    serial.Step = settings.SerialStep;
    serial.Last = settings.LastSerial;
    // The serial number goes in first, ahead of MoreFields; TakeFields relies on the same order
    // when it takes the first number as the set-up's own.
    fields.Fields.Numbers.push_back(serial);
    // Stops at the first text that will not do. The request then holds the fields before it and
    // has not been through Finish, so it is to be used only when the complaint is empty.
    for (const QString& field : settings.MoreFields)
        if (const QString error = fields.ApplyText(field); !error.isEmpty())
            return QStringLiteral("%1: %2").arg(field, error);
    fields.Finish();
    return {};
}

ProductionSettings LoadProductionSettings(QSettings& store)
{
    ProductionSettings settings;
    store.beginGroup(Group);
    const int ports = store.beginReadArray(QStringLiteral("ports"));
    for (int i = 0; i < ports; ++i) {
        store.setArrayIndex(i);
        const QString name = store.value(QStringLiteral("port")).toString();
        // An entry without a port name is passed over, so the list may be shorter than the stored
        // count.
        if (!name.isEmpty())
            settings.Ports.append({name, store.value(QStringLiteral("programmer")).toString()});
    }
    store.endArray();
    // Family and size stand or fall together: a size index is good only within its own family, so
    // a bad one brings back the default pair and not half of it.
    const ChipChoice chip{store.value(QStringLiteral("family"), settings.Chip.FamilyIndex).toInt(),
                          store.value(QStringLiteral("size"), settings.Chip.SizeIndex).toInt()};
    if (ChipExists(chip))
        settings.Chip = chip;
    settings.ImageFile = store.value(QStringLiteral("image")).toString();
    // Any word but "binary", a missing one included, reads as Intel HEX.
    settings.Format = store.value(QStringLiteral("format")).toString() == QLatin1String("binary")
                          ? ImageFormat::PlainBinary
                          : ImageFormat::IntelHex;
    settings.Numbered = store.value(QStringLiteral("numbered"), false).toBool();
    const qulonglong address = store.value(QStringLiteral("serialAddress"), 0).toULongLong();
    // Compared in 64 bits before it is narrowed. Cast first, a stored 4294967360 would wrap to 64
    // and pass for a proper address.
    settings.SerialAddress = address < ImageCapacity ? static_cast<std::uint32_t>(address) : 0;
    // A set-up saved before text numbers has only the byte order.
    const QString encoding = store.value(QStringLiteral("serialEncoding")).toString();
    settings.SerialEncoding = store.value(QStringLiteral("serialBigEndian"), false).toBool() ? NumberEncoding::BigEndian
                                                                                           : NumberEncoding::LittleEndian;
    // A known name overrides the byte order set above; a missing or unknown one leaves it
    // standing.
    for (NumberEncoding known : {NumberEncoding::LittleEndian, NumberEncoding::BigEndian, NumberEncoding::Decimal,
                                 NumberEncoding::Hex})
        if (encoding == EncodingName(known))
            settings.SerialEncoding = known;
    const int width = store.value(QStringLiteral("serialWidth"), settings.SerialWidth).toInt();
    // Needs the encoding settled above, as the longest field depends on it: 12 will do for decimal
    // digits, but falls back to 4 for a number in bytes, which takes 8 at most.
    settings.SerialWidth = width >= 1 && width <= LongestNumberField(settings.SerialEncoding) ? width : settings.SerialWidth;
    settings.FirstSerial = store.value(QStringLiteral("firstSerial"), static_cast<qulonglong>(settings.FirstSerial)).toULongLong();
    const qulonglong step = store.value(QStringLiteral("serialStep"), 1).toULongLong();
    // A step of 0 would give every chip the same number. Text that is no number also reads as 0
    // and ends up as 1.
    settings.SerialStep = step >= 1 ? step : 1;
    bool lastGiven = false;
    // The flag tells a missing or unreadable value, which means no last number, from a stored 0.
    const qulonglong last = store.value(QStringLiteral("lastSerial")).toULongLong(&lastGiven);
    if (lastGiven)
        settings.LastSerial = last;
    // Taken unchecked; FieldsOf complains of a bad one when the fields are built.
    settings.MoreFields = store.value(QStringLiteral("moreFields")).toStringList();
    settings.CounterFile = store.value(QStringLiteral("counterFile")).toString();
    settings.LogFile = store.value(QStringLiteral("logFile")).toString();
    const QString counterName = store.value(QStringLiteral("counterName")).toString().trimmed();
    if (!counterName.isEmpty())
        settings.CounterName = counterName;
    const int rejects = store.value(QStringLiteral("pauseAfterRejects"), settings.PauseAfterRejects).toInt();
    // 0 is kept, as it means never to pause; -1 or 100 gives way to the default of 3.
    settings.PauseAfterRejects = rejects >= 0 && rejects <= LargestRejectsInARow ? rejects : settings.PauseAfterRejects;
    store.endGroup();
    return settings;
}

void SaveProductionSettings(QSettings& store, const ProductionSettings& settings)
{
    store.beginGroup(Group);
    // Removes every key of the group. Otherwise a last number or further fields saved earlier
    // would come back at the next load, since those keys are not written when there is nothing to
    // put in them.
    store.remove(QString());
    // The size is given outright, so that an empty list is stored as a list of none.
    store.beginWriteArray(QStringLiteral("ports"), static_cast<int>(settings.Ports.size()));
    for (int i = 0; i < settings.Ports.size(); ++i) {
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("port"), settings.Ports[i].SystemName);
        store.setValue(QStringLiteral("programmer"), settings.Ports[i].Programmer);
    }
    store.endArray();
    store.setValue(QStringLiteral("family"), settings.Chip.FamilyIndex);
    store.setValue(QStringLiteral("size"), settings.Chip.SizeIndex);
    store.setValue(QStringLiteral("image"), settings.ImageFile);
    store.setValue(QStringLiteral("format"), settings.Format == ImageFormat::PlainBinary ? QStringLiteral("binary")
                                                                                         : QStringLiteral("hex"));
    store.setValue(QStringLiteral("numbered"), settings.Numbered);
    store.setValue(QStringLiteral("serialAddress"), settings.SerialAddress);
    store.setValue(QStringLiteral("serialWidth"), settings.SerialWidth);
    // Load falls back on this key when serialEncoding holds no name it knows. Text encodings store
    // false here.
    store.setValue(QStringLiteral("serialBigEndian"), settings.SerialEncoding == NumberEncoding::BigEndian);
    store.setValue(QStringLiteral("serialEncoding"), EncodingName(settings.SerialEncoding));
    // The cast picks the unsigned 64-bit type of QVariant, so the whole range of a serial number
    // is kept.
    store.setValue(QStringLiteral("firstSerial"), static_cast<qulonglong>(settings.FirstSerial));
    store.setValue(QStringLiteral("serialStep"), static_cast<qulonglong>(settings.SerialStep));
    if (settings.LastSerial)
        store.setValue(QStringLiteral("lastSerial"), static_cast<qulonglong>(*settings.LastSerial));
    if (!settings.MoreFields.isEmpty())
        store.setValue(QStringLiteral("moreFields"), settings.MoreFields);
    // A database's password is no setting kept in the clear: libpq finds it
    // in ~/.pgpass (or PGPASSFILE) at the next start.
    store.setValue(QStringLiteral("counterFile"), WithoutPassword(settings.CounterFile));
    store.setValue(QStringLiteral("logFile"), WithoutPassword(settings.LogFile));
    store.setValue(QStringLiteral("counterName"), settings.CounterName);
    store.setValue(QStringLiteral("pauseAfterRejects"), settings.PauseAfterRejects);
    store.endGroup();
    // Writes the set-up out now and does not leave it to the event loop or the destructor of
    // QSettings.
    store.sync();
}

} // namespace vetlis
