// The real file dialog behind "Выбрать", answered from the event loop the way a
// person would: its filters, and that any name, existing or not, is taken as is.
#include "app/FileDialog.h"
#include "app/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vetlis;

namespace {

struct SeenDialog {
    QStringList filters;
    QString shownFilter;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
};

} // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void answered_data();
    void answered();
    // Last: the translation stays installed.
    void speaksRussian();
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
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr)
            return;
        // A person answers once the folder is listed; until then the dialog's
        // own late selection of the earlier name could overtake the answer.
        const auto* listing = shown->findChild<QFileSystemModel*>();
        if (listing == nullptr || listing->rowCount(listing->index(folder.path())) == 0)
            return;
        answer.stop();
        seen = {shown->nameFilters(), shown->selectedNameFilter(), shown->fileMode(), shown->acceptMode()};
        if (!switchToFilter.isEmpty())
            shown->selectNameFilter(switchToFilter);
        // Typed into the name field, as a person does: selectFile() leaves the
        // field alone once it has the focus, which the window gets at its own time.
        auto* typed = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed == nullptr) {
            shown->reject();
            return;
        }
        typed->setText(chosen);
        QMetaObject::invokeMethod(shown, accept ? "accept" : "reject");
    });
    answer.start(10);

    QCOMPARE(dialog.Choose(nullptr), accept);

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

void FileDialogTest::speaksRussian()
{
    // Qt's own texts in the dialog are Russian like the rest of the window.
    QVERIFY2(LoadQtRussianTranslation(), "Qt's Russian translation (qt6-translations-l10n) is installed");
    FileDialog dialog;
    QStringList buttons;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr)
            return;
        answer.stop();
        for (const QAbstractButton* button : shown->findChild<QDialogButtonBox*>()->buttons())
            buttons.append(button->text());
        shown->reject();
    });
    answer.start(10);
    QVERIFY(!dialog.Choose(nullptr));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Открыть", "Отмена"}));
}

QTEST_MAIN(FileDialogTest)
#include "tst_file_dialog.moc"
