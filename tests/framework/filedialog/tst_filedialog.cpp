/*
 * Tests a file dialog wrapper that keeps, for each id, the last chosen location in QSettings and
 * opens the next dialog of that id there. Most tests use FileDialogAnswers, which records every
 * request the wrapper makes (kind, start location, parent, caption, filter, options) and hands
 * back a queued answer for each. An empty answer, or none queued, gives an empty result, which the
 * tests treat as a cancel. init clears the settings before each test, so a location stored by one
 * test never becomes the start of another. The last test drives a real non-native QFileDialog from
 * a timer that accepts it once it is the active modal widget.
 */
#include "framework/gui/QPersistantFileDialog.h"

#include "support/FileDialogAnswers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Registers Kind with the meta-type system so it can be a QTest data column and be read back by
// QFETCH.
Q_DECLARE_METATYPE(QPersistantFileDialog::Kind)

namespace {

// Used verbatim as the dialog id in most tests, so every test that uses it shares one settings
// key.
const QString id = QStringLiteral("selectFilesButtonPressed");

// One dialog of the given kind with the given id and default start location.
QString openDialog(QPersistantFileDialog::Kind kind, const QString& dialogId, const QString& dir) {
    // Maps each kind to its static getter so one data-driven body can exercise all four.
    // OpenFileNames results are joined with '|' to compare as a single QString, so {"/data/a.txt",
    // "/data/b.txt"} becomes "/data/a.txt|/data/b.txt".
    switch (kind) {
    case QPersistantFileDialog::OpenFileNames:
        return QPersistantFileDialog::getOpenFileNames(dialogId, nullptr, QString(), dir)
            .join(QLatin1Char('|'));
    case QPersistantFileDialog::OpenFileName:
        return QPersistantFileDialog::getOpenFileName(dialogId, nullptr, QString(), dir);
    case QPersistantFileDialog::SaveFileName:
        return QPersistantFileDialog::getSaveFileName(dialogId, nullptr, QString(), dir);
    case QPersistantFileDialog::ExistingDirectory:
        return QPersistantFileDialog::getExistingDirectory(dialogId, nullptr, QString(), dir);
    }
    // Reached only for a kind value outside the four cases.
    return QString();
}

// Reads the raw stored value through the same key function the wrapper uses. It returns an invalid
// QVariant when nothing is stored.
QVariant stored(const QString& dialogId) {
    return QSettings().value(QPersistantFileDialog::settingsKey(dialogId));
}

} // namespace

class TestFileDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void settingsKey();
    void remembersTheFirstChoice_data();
    void remembersTheFirstChoice();
    void cancelKeepsTheStoredLocation_data();
    void cancelKeepsTheStoredLocation();
    void saveWithKeepName_data();
    void saveWithKeepName();
    void kindsShareOneLocationPerId();
    void argumentsReachTheDialog();
    void locationLastsAcrossRuns();
    void realDialogStartsAtTheStoredFile();
};

// QSettings() with no arguments finds its store from the organization and application names, so
// setting them once gives every test the same store.
void TestFileDialog::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest"));
}

void TestFileDialog::init() {
    // Empties the store before every test function and every data row.
    QSettings().clear();
}

void TestFileDialog::settingsKey() {
    // The key is a fixed prefix followed by the id, and the prefix is the same for all dialog
    // kinds.
    QCOMPARE(QPersistantFileDialog::settingsKey(id),
             QStringLiteral("persistant_file_dialog/get_open_file_name/selectFilesButtonPressed"));
    // The id goes in as it is, even when it looks like a placeholder.
    QCOMPARE(QPersistantFileDialog::settingsKey(QStringLiteral("%2")),
             QStringLiteral("persistant_file_dialog/get_open_file_name/%2"));
}

// Each row gives the dialog's answer, what the getter returns, and what gets stored. For several
// files only the first is stored. A relative answer is returned as given but stored as an absolute
// path, cwd + "/sub/a.txt". A folder's trailing separator is dropped in storage, so "/data/sub/"
// is stored as "/data/sub".
void TestFileDialog::remembersTheFirstChoice_data() {
    QTest::addColumn<QPersistantFileDialog::Kind>("kind");
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("remembered");

    const QString cwd = QDir::currentPath();
    QTest::newRow("open many") << QPersistantFileDialog::OpenFileNames
                               << QStringList{QStringLiteral("/data/a.txt"), QStringLiteral("/data/b.txt")}
                               << QStringLiteral("/data/a.txt|/data/b.txt") << QStringLiteral("/data/a.txt");
    QTest::newRow("open many relative")
        << QPersistantFileDialog::OpenFileNames << QStringList{QStringLiteral("sub/a.txt")}
        << QStringLiteral("sub/a.txt") << cwd + QStringLiteral("/sub/a.txt");
    QTest::newRow("open one") << QPersistantFileDialog::OpenFileName
                              << QStringList{QStringLiteral("/data/c.txt")} << QStringLiteral("/data/c.txt")
                              << QStringLiteral("/data/c.txt");
    QTest::newRow("save") << QPersistantFileDialog::SaveFileName
                          << QStringList{QStringLiteral("/out/new.xml")} << QStringLiteral("/out/new.xml")
                          << QStringLiteral("/out/new.xml");
    QTest::newRow("folder") << QPersistantFileDialog::ExistingDirectory
                            << QStringList{QStringLiteral("/data/sub")} << QStringLiteral("/data/sub")
                            << QStringLiteral("/data/sub");
    QTest::newRow("folder with separator")
        << QPersistantFileDialog::ExistingDirectory << QStringList{QStringLiteral("/data/sub/")}
        << QStringLiteral("/data/sub/") << QStringLiteral("/data/sub");
}

void TestFileDialog::remembersTheFirstChoice() {
    QFETCH(QPersistantFileDialog::Kind, kind);
    QFETCH(QStringList, choice);
    QFETCH(QString, result);
    QFETCH(QString, remembered);

    FileDialogAnswers dialogs;
    // The first call gets the row's choice and the second gets an empty answer, which acts as a
    // cancel.
    dialogs.answers = {choice, QStringList()};
    QCOMPARE(openDialog(kind, id, QStringLiteral(".")), result);
    QCOMPARE(stored(id), QVariant(remembered));
    // Once a location is stored, the second dialog opens at it instead of the passed default ".".
    QCOMPARE(openDialog(kind, id, QStringLiteral(".")), QString());

    QCOMPARE(dialogs.requests.size(), size_t(2));
    QCOMPARE(dialogs.requests[0].kind, kind);
    QCOMPARE(dialogs.requests[0].startLocation, QStringLiteral("."));
    QCOMPARE(dialogs.requests[1].startLocation, remembered);
}

void TestFileDialog::cancelKeepsTheStoredLocation_data() {
    QTest::addColumn<QPersistantFileDialog::Kind>("kind");
    QTest::newRow("open many") << QPersistantFileDialog::OpenFileNames;
    QTest::newRow("open one") << QPersistantFileDialog::OpenFileName;
    QTest::newRow("save") << QPersistantFileDialog::SaveFileName;
    QTest::newRow("folder") << QPersistantFileDialog::ExistingDirectory;
}

// No answers are queued, so every request here is cancelled.
void TestFileDialog::cancelKeepsTheStoredLocation() {
    QFETCH(QPersistantFileDialog::Kind, kind);

    FileDialogAnswers dialogs;
    QCOMPARE(openDialog(kind, id, QStringLiteral("/start")), QString());
    // A cancel with nothing stored writes nothing, so the key stays absent.
    QVERIFY(!QSettings().contains(QPersistantFileDialog::settingsKey(id)));

    // Writes a location directly to show that a cancel neither clears nor replaces it, and that it
    // still beats the passed default "/start".
    QSettings().setValue(QPersistantFileDialog::settingsKey(id), QStringLiteral("/kept/a.txt"));
    QCOMPARE(openDialog(kind, id, QStringLiteral("/start")), QString());
    QCOMPARE(stored(id), QVariant(QStringLiteral("/kept/a.txt")));
    QCOMPARE(dialogs.requests.at(0).startLocation, QStringLiteral("/start"));
    QCOMPARE(dialogs.requests.at(1).startLocation, QStringLiteral("/kept/a.txt"));
}

// With keepName set, the file name of dir is placed in the folder of the stored location. For
// example, "/out/old.xml" with "/elsewhere/report.xml" gives "/out/report.xml". Without keepName,
// the stored location is used unchanged. With nothing stored, dir itself is used, and a bare name
// resolves against "." as "./report.xml".
void TestFileDialog::saveWithKeepName_data() {
    QTest::addColumn<QString>("storedLocation");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("keepName");
    QTest::addColumn<QString>("start");

    QTest::newRow("keep name") << QStringLiteral("/out/old.xml") << QStringLiteral("report.xml") << true
                               << QStringLiteral("/out/report.xml");
    QTest::newRow("keep name of a path")
        << QStringLiteral("/out/old.xml") << QStringLiteral("/elsewhere/report.xml") << true
        << QStringLiteral("/out/report.xml");
    QTest::newRow("without keep name") << QStringLiteral("/out/old.xml") << QStringLiteral("report.xml")
                                       << false << QStringLiteral("/out/old.xml");
    QTest::newRow("keep name, nothing stored") << QString() << QStringLiteral("/proposed/report.xml") << true
                                               << QStringLiteral("/proposed/report.xml");
    QTest::newRow("keep name, bare name, nothing stored")
        << QString() << QStringLiteral("report.xml") << true << QStringLiteral("./report.xml");
}

void TestFileDialog::saveWithKeepName() {
    QFETCH(QString, storedLocation);
    QFETCH(QString, dir);
    QFETCH(bool, keepName);
    QFETCH(QString, start);

    // An empty row value means the key is left unset.
    if (!storedLocation.isEmpty())
        QSettings().setValue(QPersistantFileDialog::settingsKey(id), storedLocation);
    FileDialogAnswers dialogs;
    // keepName is the last parameter, so the arguments before it are passed explicitly with empty
    // values.
    QCOMPARE(QPersistantFileDialog::getSaveFileName(id, nullptr, QString(), dir, QString(), nullptr,
                                                    QFileDialog::Options(), keepName),
             QString());
    QCOMPARE(dialogs.requests.size(), size_t(1));
    QCOMPARE(dialogs.requests[0].startLocation, start);
}

// The answers are one file, then one folder, then two cancels. All kinds with the same id share
// one key, so the folder chosen second replaces the file chosen first.
void TestFileDialog::kindsShareOneLocationPerId() {
    FileDialogAnswers dialogs;
    dialogs.answers = {{QStringLiteral("/data/a.txt")}, {QStringLiteral("/folders/x")}, {}, {}};
    QPersistantFileDialog::getOpenFileNames(id);
    QPersistantFileDialog::getExistingDirectory(id);
    QPersistantFileDialog::getOpenFileNames(id);
    // Another id keeps its own location.
    QPersistantFileDialog::getOpenFileNames(QStringLiteral("other"), nullptr, QString(),
                                            QStringLiteral("/other"));

    QCOMPARE(dialogs.requests.size(), size_t(4));
    // The second request starts where the first one ended.
    QCOMPARE(dialogs.requests[1].startLocation, QStringLiteral("/data/a.txt"));
    QCOMPARE(dialogs.requests[2].startLocation, QStringLiteral("/folders/x"));
    QCOMPARE(dialogs.requests[3].startLocation, QStringLiteral("/other"));
    // The two cancelled calls leave the folder from the second call stored.
    QCOMPARE(stored(id), QVariant(QStringLiteral("/folders/x")));
}

// Checks that the wrapper forwards parent, caption, filter, the selectedFilter pointer and the
// options untouched.
void TestFileDialog::argumentsReachTheDialog() {
    FileDialogAnswers dialogs;
    QString selectedFilter;
    QWidget parentWidget;
    QWidget* const parent = &parentWidget;
    // The application's own call.
    QPersistantFileDialog::getOpenFileNames(id, parent, QStringLiteral("Select files to upload"),
                                            QStringLiteral("."), QStringLiteral("*"), &selectedFilter,
                                            QFileDialog::DontUseNativeDialog, true);
    QPersistantFileDialog::getExistingDirectory(id, parent, QStringLiteral("Pick"), QStringLiteral("/d"));

    QCOMPARE(dialogs.requests.size(), size_t(2));
    const QPersistantFileDialog::Request& open = dialogs.requests[0];
    QCOMPARE(open.kind, QPersistantFileDialog::OpenFileNames);
    QCOMPARE(open.parent, parent);
    QCOMPARE(open.caption, QStringLiteral("Select files to upload"));
    QCOMPARE(open.filter, QStringLiteral("*"));
    QCOMPARE(open.selectedFilter, &selectedFilter);
    QCOMPARE(open.options, QFileDialog::Options(QFileDialog::DontUseNativeDialog));
    const QPersistantFileDialog::Request& folder = dialogs.requests[1];
    QCOMPARE(folder.caption, QStringLiteral("Pick"));
    // The folder call passes no options, yet the request carries ShowDirsOnly |
    // DontUseNativeDialog, so those are what getExistingDirectory sends by default.
    QCOMPARE(folder.options, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Only the id is passed, so the other parameters take their defaults.
void TestFileDialog::locationLastsAcrossRuns() {
    FileDialogAnswers dialogs;
    dialogs.answers = {{QStringLiteral("/data/a.txt")}};
    QPersistantFileDialog::getOpenFileNames(id);

    // The default store is a file of its own, which the next run reads.
    const QString storeFile = QSettings().fileName();
    // The store exists as a file on disk, not only in this process's memory.
    QVERIFY(QFileInfo(storeFile).isFile());
    // Opening the store by file name in native format reads it the way a fresh process would.
    const QSettings nextRun(storeFile, QSettings::NativeFormat);
    QCOMPARE(nextRun.value(QPersistantFileDialog::settingsKey(id)), QVariant(QStringLiteral("/data/a.txt")));
}

void TestFileDialog::realDialogStartsAtTheStoredFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Canonical form lets the folder compare equal to the dialog's absolute directory even when
    // the temporary path goes through links.
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString first = folder + QStringLiteral("/b.txt");
    // Creates both files empty. Opening WriteOnly creates each file, and the QFile closes when it
    // goes out of scope.
    for (const QString& name : {QStringLiteral("/a.txt"), QStringLiteral("/b.txt")}) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The stored location is a file, so the dialog should open in that file's folder with the file
    // already selected.
    QSettings().setValue(QPersistantFileDialog::settingsKey(id), first);

    // Accept the modal dialog once it is up, after noting where it opened.
    QString openedIn;
    QStringList preselected;
    bool answered = false;
    // The dialog is shown inside the blocking getter, so the lambda checks again every 10 ms until
    // a QFileDialog is the active modal widget. It captures answer by reference so it can
    // reschedule itself. That is sound because answer outlives the blocking call below.
    std::function<void()> answer = [&]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        openedIn = dialog->directory().absolutePath();
        preselected = dialog->selectedFiles();
        answered = true;
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides the public slot
    };
    // Queued before the blocking call, so it first runs inside the dialog's own event loop.
    QTimer::singleShot(0, answer);
    // DontUseNativeDialog makes the dialog a QFileDialog widget that activeModalWidget can find.
    const QStringList chosen = QPersistantFileDialog::getOpenFileNames(
        id, nullptr, QStringLiteral("Select files to upload"), QStringLiteral("."), QStringLiteral("*"),
        nullptr, QFileDialog::DontUseNativeDialog, true);

    QVERIFY(answered);
    QCOMPARE(openedIn, folder);
    QCOMPARE(preselected, QStringList{first});
    // Accepting without touching the selection returns the preselected stored file, and that
    // choice is stored again.
    QCOMPARE(chosen, QStringList{first});
    QCOMPARE(stored(id), QVariant(first));
}

// QTEST_MAIN creates a QApplication, which the real dialog and the QWidget parent need.
QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
