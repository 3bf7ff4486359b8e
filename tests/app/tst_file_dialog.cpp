// The real file dialog behind "Выбрать", answered from the event loop the way a
// person would: its filters, and that any name, existing or not, is taken as is.
#include "app/ByteCount.h"
#include "app/FileDialog.h"
#include "app/QtTranslations.h"
#include "app/StartFolder.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vetlis;

namespace {

struct SeenDialog {
    QStringList filters;
    QString shownFilter;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
};

// Chooses through dialog while a person looks at the file dialog every 10 ms
// once it shows: answer returns false to look again later, or true once it has
// answered (and so closed the dialog).
bool ChooseAnswering(FileDialog& dialog, const std::function<bool(QFileDialog&)>& answer)
{
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown != nullptr && answer(*shown))
            look.stop();
    });
    look.start(10);
    return dialog.Choose(nullptr);
}

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void answered_data();
    void answered();
    void startFolder_data();
    void startFolder();
    void opensInTheStartFolder_data();
    void opensInTheStartFolder();
    // Last: the translation stays installed.
    void speaksRussian();
    void listsInRussian();
    void sizesAsARussianDesktopWritesThem_data();
    void sizesAsARussianDesktopWritesThem();
};

void FileDialogTest::answered_data()
{
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("switchToFilter");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<int>("filterIndexAfter");

    const QString hex = QStringLiteral("Intel Hex (*.hex)");
    const QString binary = QStringLiteral("Plain binary (*)");
    QTest::newRow("a name that does not exist") << 2 << "new.bin" << "" << true << binary << 2;
    QTest::newRow("an existing file, no question") << 2 << "existing.bin" << "" << true << binary << 2;
    QTest::newRow("Intel HEX listed first") << 1 << "new.hex" << "" << true << hex << 1;
    QTest::newRow("the person switches the filter") << 2 << "new.hex" << hex << true << binary << 1;
    QTest::newRow("cancelled") << 2 << "new.bin" << hex << false << binary << 2;
}

void FileDialogTest::answered()
{
    QFETCH(int, filterIndex);
    QFETCH(QString, name);
    QFETCH(QString, switchToFilter);
    QFETCH(bool, accept);
    QFETCH(QString, shownFilter);
    QFETCH(int, filterIndexAfter);

    QTemporaryDir folder;
    // One file each filter lists, so the folder shows something whichever is chosen.
    for (const char* name : {"existing.bin", "existing.hex"}) {
        QFile existing(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    const QString chosen = folder.filePath(name);
    const QString earlier = folder.filePath(QStringLiteral("earlier.bin"));

    FileDialog dialog;
    dialog.FilterIndex = filterIndex;
    dialog.FileName = earlier;
    SeenDialog seen;
    const bool accepted = ChooseAnswering(dialog, [&](QFileDialog& shown) {
        // A person answers once the folder is listed; until then the dialog's
        // own late selection of the earlier name could overtake the answer.
        const auto* listing = shown.findChild<QFileSystemModel*>();
        if (listing == nullptr || listing->rowCount(listing->index(folder.path())) == 0)
            return false;
        seen = {shown.nameFilters(), shown.selectedNameFilter(), shown.fileMode(), shown.acceptMode()};
        if (!switchToFilter.isEmpty())
            shown.selectNameFilter(switchToFilter);
        // Typed into the name field, as a person does: selectFile() leaves the
        // field alone once it has the focus, which the window gets at its own time.
        auto* typed = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed == nullptr) {
            shown.reject();
            return true;
        }
        typed->setText(chosen);
        QMetaObject::invokeMethod(&shown, accept ? "accept" : "reject");
        return true;
    });
    QCOMPARE(accepted, accept);

    QCOMPARE(seen.filters, (QStringList{"Intel Hex (*.hex)", "Plain binary (*)"}));
    QCOMPARE(seen.shownFilter, shownFilter);
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
    QCOMPARE(dialog.FileName, accept ? chosen : earlier);
    QCOMPARE(dialog.FilterIndex, filterIndexAfter);
    QVERIFY2(QApplication::activeModalWidget() == nullptr, "the dialog closed without a further question");
    if (name == "new.bin")
        QVERIFY2(!QFile::exists(chosen), "the dialog creates nothing");
}

void FileDialogTest::startFolder_data()
{
    // "TEMP" stands for a temporary folder, "GONE" for one removed.
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no choice yet: the working folder") << "" << QDir::currentPath();
    QTest::newRow("an ordinary folder") << "TEMP/image.hex" << "TEMP";
    QTest::newRow("a new name in an ordinary folder") << "TEMP/not-yet.bin" << "TEMP";
    QTest::newRow("a process's files") << "/proc/self/status" << QDir::homePath();
    QTest::newRow("the kernel's objects") << "/sys/kernel/notes" << QDir::homePath();
    QTest::newRow("a link into /proc") << "/dev/fd/0" << QDir::homePath();
    QTest::newRow("a folder since removed") << "GONE/image.hex" << QDir::homePath();
    QTest::newRow("a file where the folder was") << "TEMP/image.hex/inner.bin" << QDir::homePath();
}

void FileDialogTest::startFolder()
{
    QFETCH(QString, lastName);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("image.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString gone;
    {
        QTemporaryDir removed;
        gone = removed.path();
    }
    lastName.replace(QLatin1String("TEMP"), folder.path()).replace(QLatin1String("GONE"), gone);
    expected.replace(QLatin1String("TEMP"), folder.path());
    QCOMPARE(StartFolder(lastName), expected);
}

void FileDialogTest::opensInTheStartFolder_data()
{
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<bool>("home");
    QTest::newRow("a name in /proc") << "/proc/self/status" << true;
    QTest::newRow("a name in an ordinary folder") << "TEMP/earlier.bin" << false;
}

void FileDialogTest::opensInTheStartFolder()
{
    // The dialog lists its first folder on the window's thread: a folder whose
    // listing can block must never be the one it opens in.
    QFETCH(QString, lastName);
    QFETCH(bool, home);
    QTemporaryDir folder;
    FileDialog dialog;
    dialog.FileName = QString(lastName).replace(QLatin1String("TEMP"), folder.path());
    QString opened;
    QVERIFY(!ChooseAnswering(dialog, [&](QFileDialog& shown) {
        opened = shown.directory().absolutePath();
        shown.reject();
        return true;
    }));
    QCOMPARE(opened, home ? QDir::homePath() : folder.path());
    QCOMPARE(dialog.FileName, QString(lastName).replace(QLatin1String("TEMP"), folder.path()));
}

void FileDialogTest::speaksRussian()
{
    // Qt's own texts in the dialog are Russian like the rest of the window.
    QVERIFY2(LoadQtRussianTranslation(), "Qt's Russian translation (qt6-translations-l10n) is installed");
    FileDialog dialog;
    QStringList buttons;
    QVERIFY(!ChooseAnswering(dialog, [&](QFileDialog& shown) {
        for (const QAbstractButton* button : shown.findChild<QDialogButtonBox*>()->buttons())
            buttons.append(button->text());
        shown.reject();
        return true;
    }));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Открыть", "Отмена"}));
}

void FileDialogTest::listsInRussian()
{
    // Sizes, types and dates as a Russian desktop shows them, whatever the
    // system's own language, and every column whole at the dialog's first size.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("image.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(3000, 'x')) == 3000);
    file.close();
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QString folderType;

    QVERIFY(LoadQtRussianTranslation());
    UseRussianLocale();
    FileDialog dialog;
    dialog.FileName = folder.filePath(QStringLiteral("earlier.bin"));
    QStringList row;
    QStringList header;
    QList<int> cut;
    int settled = 0;
    bool placesWhole = false;
    QVERIFY(!ChooseAnswering(dialog, [&](QFileDialog& shown) {
        auto* view = shown.findChild<QTreeView*>();
        const auto* listing = shown.findChild<QFileSystemModel*>();
        if (view == nullptr || listing == nullptr || listing->rowCount(listing->index(folder.path())) == 0)
            return false;
        const QModelIndex sourceRow = listing->index(file.fileName());
        if (!sourceRow.isValid() || listing->data(sourceRow.siblingAtColumn(3)).toString().isEmpty())
            return false;
        // A moment for the dialog to settle on its columns, as a person's eye takes.
        if (++settled < 20)
            return false;
        QAbstractItemModel* shownModel = view->model();
        const auto* proxy = qobject_cast<QAbstractProxyModel*>(shownModel);
        const auto shownIndex = [proxy](const QModelIndex& index) {
            return proxy != nullptr ? proxy->mapFromSource(index) : index;
        };
        for (int column = 0; column < shownModel->columnCount(view->rootIndex()); ++column) {
            header.append(shownModel->headerData(column, Qt::Horizontal).toString());
            row.append(shownModel->data(shownIndex(sourceRow.siblingAtColumn(column))).toString());
            // Narrower than its header or its widest cell, or running past the
            // view's right edge.
            const QHeaderView* columns = view->header();
            const int needed = std::max(columns->sectionSizeHint(column),
                                        static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
            const int right = columns->sectionViewportPosition(column) + columns->sectionSize(column);
            if (!columns->isSectionHidden(column)
                && (columns->sectionSize(column) < needed || right > view->viewport()->width()))
                cut.append(column);
        }
        const QModelIndex subfolder = listing->index(folder.filePath(QStringLiteral("sub")));
        folderType = shownModel->data(shownIndex(subfolder.siblingAtColumn(2))).toString();
        const auto* places = shown.findChild<QListView*>(QStringLiteral("sidebar"));
        placesWhole = places != nullptr
            && static_cast<const QAbstractItemView*>(places)->sizeHintForColumn(0) <= places->viewport()->width();
        shown.reject();
        return true;
    }));

    QVERIFY2(placesWhole, "the places on the left show their names whole");
    QCOMPARE(header, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));
    QCOMPARE(folderType, QStringLiteral("Папка"));
    QCOMPARE(row.size(), 4);
    QCOMPARE(row.at(0), QStringLiteral("image.hex"));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QCOMPARE(row.at(1), QStringLiteral("2,9 КБ"));
    QVERIFY2(row.at(2).contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))), qPrintable(row.at(2)));
    QCOMPARE(row.at(3), russian.toString(QFileInfo(file.fileName()).lastModified(), QLocale::ShortFormat));
    QCOMPARE(cut, QList<int>{});
}

// Not Qt's "58 байты" and "KiB": the word agrees with the number, and the
// units are the ones a Russian file manager shows.
void FileDialogTest::sizesAsARussianDesktopWritesThem_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    const QList<std::pair<qint64, const char*>> rows = {
        {0, "0 байт"},         {1, "1 байт"},          {2, "2 байта"},           {4, "4 байта"},
        {5, "5 байт"},         {11, "11 байт"},        {12, "12 байт"},          {21, "21 байт"},
        {22, "22 байта"},      {58, "58 байт"},        {111, "111 байт"},        {1023, "1023 байта"},
        {1024, "1 КБ"},        {1536, "1,5 КБ"},       {3000, "2,9 КБ"},         {65536, "64 КБ"},
        {1048576, "1 МБ"},     {5368709120, "5 ГБ"},
    };
    for (const auto& [bytes, shown] : rows)
        QTest::newRow(shown) << bytes << QString::fromUtf8(shown);
}

void FileDialogTest::sizesAsARussianDesktopWritesThem()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(FileSizeText(bytes, QLocale(QLocale::Russian, QLocale::Russia)), shown);
}

QTEST_MAIN(FileDialogTest)
#include "tst_file_dialog.moc"
