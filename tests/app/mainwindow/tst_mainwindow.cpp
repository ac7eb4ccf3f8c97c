// The main window's form and construction: settings against what the window shows, the clean-up of
// the temporary directory, and the message-box seam.
#include "framework/DLogScope.h"
#include "framework/platform/DFolderLock.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PlantedFolder.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using ZRVN::DDaxoIngestMainWindow;

namespace {
// findChild looks the widget up by object name and returns null when none matches; the callers
// dereference the result without checking.
template <typename T> T* child(DDaxoIngestMainWindow& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// A folder's path as a box must name it: every character, a leading U+FEFF included.
QString shownAsUsed(const std::string& path) {
    // Each leading three-byte sequence compared here becomes one U+FEFF, and only the rest goes to
    // fromUtf8, whose conversion can drop a leading U+FEFF as a byte order mark; two marks and
    // "tmp/" give two U+FEFF and "tmp/".
    std::size_t start = 0;
    QString shown;
    while (path.compare(start, 3, "\xef\xbb\xbf") == 0) {
        shown += QChar(0xFEFF);
        start += 3;
    }
    return shown + QString::fromUtf8(path.data() + start, int(path.size() - start));
}

// Enters a folder given by its bytes, and goes back when it goes.
class EnteredFolder {
public:
    // The current folder is kept as encoded bytes and entered with chdir on raw bytes, so a folder
    // whose name is no UTF-8 can still be entered and left.
    explicit EnteredFolder(const QByteArray& folder) : previous(QFile::encodeName(QDir::currentPath())) {
        entered = ::chdir(folder.constData()) == 0;
    }
    // Goes back only if entering worked; failing to go back is only warned about, as a destructor
    // cannot fail the test.
    ~EnteredFolder() {
        if (entered && ::chdir(previous.constData()) != 0)
            qWarning("cannot go back to %s", previous.constData());
    }
    // Copying is deleted so that exactly one object goes back to the previous folder.
    EnteredFolder(const EnteredFolder&) = delete;
    EnteredFolder& operator=(const EnteredFolder&) = delete;

    // The constructor cannot fail, so callers must check this flag after making one.
    bool entered = false;

private:
    QByteArray previous;
};

// Writes a PNG of the given size filled with one colour and returns the path; whether save
// succeeded is not checked here.
QString savePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}
} // namespace

// Each data-driven slot reads its rows from the _data slot of the same name through QFETCH.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void form();
    void resources_data();
    void resources();
    void settingsToWindow_data();
    void settingsToWindow();
    void logos_data();
    void logos();
    void picturesThatAreNoFiles_data();
    void picturesThatAreNoFiles();
    void cleanupAtStartAndEnd_data();
    void cleanupAtStartAndEnd();
    void reportsFolderUnusableAtStartAndEnd_data();
    void reportsFolderUnusableAtStartAndEnd();
    void unsafeTempDir_data();
    void unsafeTempDir();
    void openTempDirTightened();
    void cleanupKeepsWhatIsNotOurs();
    void overlappingFoldersRefused_data();
    void overlappingFoldersRefused();
    void parentOthersCanWrite_data();
    void parentOthersCanWrite();
    void emptyingFollowsNoSwappedLink();
    void transactionFolderAsLink_data();
    void transactionFolderAsLink();
    void otherUserCannotLockUsOut();
    void plantedLockFile_data();
    void plantedLockFile();
    void createdFoldersArePrivate_data();
    void createdFoldersArePrivate();
    void secondWindowOnSameFolders_data();
    void secondWindowOnSameFolders();
    void lockFileHeldElsewhere_data();
    void lockFileHeldElsewhere();
    void reportsFolderNotEnterable();
    void existingTempDirMode_data();
    void existingTempDirMode();
    void tempDirParentOfAnotherUser_data();
    void tempDirParentOfAnotherUser();
    void folderBoxesKeepEveryCharacter_data();
    void folderBoxesKeepEveryCharacter();
    void dataFolderToldWithTempDir();
    void messageBoxShowsPlainText();
};

// Checks what the window shows straight after construction, with the fixture's settings and no
// picture settings.
void TestMainWindow::form() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();

    // Size, title and palette as the form gives them when no setting overrides them.
    QCOMPARE(window.size(), QSize(685, 516));
    QCOMPARE(window.windowTitle(), QStringLiteral("Daxo Ingest"));
    QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(216, 213, 205));
    QCOMPARE(window.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    QCOMPARE(window.palette().color(QPalette::Disabled, QPalette::Base), QColor(216, 213, 205));

    QCOMPARE(child<QLabel>(window, "primaryLogo")->size(), QSize(323, 106));
    // The secondary logo is held to 1x1 when no picture is set for it, so it takes no room in the
    // layout.
    QCOMPARE(child<QLabel>(window, "secondaryLogo")->maximumSize(), QSize(1, 1));
    QCOMPARE(child<QLabel>(window, "rightLogo")->maximumSize(), QSize(338, 106));
    // The primary logo has a picture from the compiled-in resources even with no setting.
    QVERIFY(!child<QLabel>(window, "primaryLogo")->pixmap(Qt::ReturnByValue).isNull());

    QTreeWidget* tree = child<QTreeWidget>(window, "treeWidget");
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->columnCount(), 1);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

    QPlainTextEdit* view = child<QPlainTextEdit>(window, "informationView");
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->font().family(), QStringLiteral("Courier New"));

    QPushButton* placeHolder = child<QPushButton>(window, "placeHolderButton");
    // The placeholder is hidden but keeps its size, so the layout leaves its space free.
    QVERIFY(placeHolder->isHidden());
    QVERIFY(placeHolder->sizePolicy().retainSizeWhenHidden());

    // Del removes files and Return opens the metadata editing.
    QCOMPARE(child<QPushButton>(window, "deleteFilesButton")->shortcut(),
             QKeySequence(QStringLiteral("Del")));
    QCOMPARE(child<QPushButton>(window, "editMetadataButton")->shortcut(),
             QKeySequence(QStringLiteral("Return")));
    QCOMPARE(child<QPushButton>(window, "addFilesButton")->text(), QStringLiteral("Add files"));
    QVERIFY(window.acceptDrops());

    // Nothing selected yet: the three buttons wait for a selection.
    QVERIFY(!child<QPushButton>(window, "commitButton")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "deleteFilesButton")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "editMetadataButton")->isEnabled());
    // takeBoxes returns the message boxes raised so far; an empty list means the start raised
    // none.
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestMainWindow::resources_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("banner") << "banner.png" << QSize(968, 319);
    QTest::newRow("banner_right") << "banner_right.png" << QSize(1015, 319);
    QTest::newRow("commit_button") << "commit_button.png" << QSize(51, 39);
    QTest::newRow("icon_16x16") << "icon_16x16.png" << QSize(277, 260);
    QTest::newRow("icon_32x32") << "icon_32x32.ico" << QSize(256, 256);
    QTest::newRow("start") << "navigate_button_start.svg" << QSize();
    QTest::newRow("previous") << "navigate_button_previous.svg" << QSize();
    QTest::newRow("next") << "navigate_button_next.svg" << QSize();
    QTest::newRow("end") << "navigate_button_end.svg" << QSize();
}

void TestMainWindow::resources() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    MainWindowFixture fixture;
    fixture.create(); // registers the compiled-in resources
    const QString path = QStringLiteral(":/images/gui/resources/") + name;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    // Rows with an invalid QSize are SVG files, checked by their viewBox text instead of a pixel
    // size.
    if (size.isValid()) {
        QCOMPARE(QImage(path).size(), size);
    } else {
        const QByteArray svg = TestFiles::readFile(path);
        QVERIFY(svg.contains("viewBox=\"0 0 100 100\""));
    }
}

void TestMainWindow::settingsToWindow_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("commitText");
    QTest::addColumn<bool>("addVisible");
    QTest::addColumn<bool>("editVisible");
    QTest::addColumn<bool>("doubleClickConnected");

    // Empty key: nothing is set, so every value is the default, and an empty commit text means an
    // icon button.
    QTest::newRow("defaults") << ""
                              << ""
                              << "Daxo Ingest"
                              << "" << true << true << true;
    // The title setting replaces the window title as given.
    QTest::newRow("title") << "MAIN_WINDOW_TITLE"
                           << "Scans 2021"
                           << "Scans 2021"
                           << "" << true << true << true;
    // The .ini reader takes the first of two for a byte order mark; the window keeps the second.
    QTest::newRow("title, U+FEFF first") << "MAIN_WINDOW_TITLE" << QStringLiteral("\uFEFF\uFEFFScans")
                                         << QStringLiteral("\uFEFFScans") << "" << true << true << true;
    // A commit text turns the commit button into a text button without icon.
    QTest::newRow("commit text") << "COMMIT_BUTTON_TEXT"
                                 << "Go"
                                 << "Daxo Ingest"
                                 << "Go" << true << true << true;
    // "false" hides the add-files button only.
    QTest::newRow("no add button") << "SHOW_ADD_FILES_BUTTON"
                                   << "false"
                                   << "Daxo Ingest"
                                   << "" << false << true << true;
    // Disabling metadata editing hides the edit button and also leaves the double click
    // unconnected.
    QTest::newRow("no metadata edit") << "ENABLE_FILE_METADATA_EDIT"
                                      << "false"
                                      << "Daxo Ingest"
                                      << "" << true << false << false;
}

void TestMainWindow::settingsToWindow() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, title);
    QFETCH(QString, commitText);
    QFETCH(bool, addVisible);
    QFETCH(bool, editVisible);
    QFETCH(bool, doubleClickConnected);

    MainWindowFixture fixture;
    // The defaults row sets nothing.
    if (!key.isEmpty())
        fixture.set(key, value);
    DDaxoIngestMainWindow& window = fixture.create();

    QCOMPARE(window.windowTitle(), title);
    QPushButton* commit = child<QPushButton>(window, "commitButton");
    QCOMPARE(commit->text(), commitText);
    // An icon button is fixed to 51x39, the size of commit_button.png in the resources.
    if (commitText.isEmpty()) {
        QVERIFY(!commit->icon().isNull());
        QCOMPARE(commit->iconSize(), QSize(51, 39));
        QCOMPARE(commit->minimumSize(), QSize(51, 39));
        QCOMPARE(commit->maximumSize(), QSize(51, 39));
    } else {
        QVERIFY(commit->icon().isNull());
        // A text button is fixed at its size hint plus 10 pixels each way: a hint of 40x24 gives
        // 50x34.
        const QSize expected = commit->sizeHint() + QSize(10, 10);
        QCOMPARE(commit->minimumSize(), expected);
        QCOMPARE(commit->maximumSize(), expected);
    }
    // isHidden is checked rather than isVisible, as the window is never shown and isVisible would
    // be false for every button.
    QCOMPARE(!child<QPushButton>(window, "addFilesButton")->isHidden(), addVisible);
    QCOMPARE(!child<QPushButton>(window, "editMetadataButton")->isHidden(), editVisible);

    // A double click on a folder without files reaches the metadata editing only when it is enabled.
    DIngestFileList list;
    // One folder entry under "in/" with no files in it, so a double click on it has nothing to
    // edit.
    list.addFile(DIngestFile(fixture.path(QStringLiteral("in/")).toStdString(), FILE_TYPE_DIRECTORY, 0, -2));
    window.setFileList(list);
    window.updateGui();
    QTreeWidget* tree = child<QTreeWidget>(window, "treeWidget");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    QVERIFY(item != nullptr);
    item->setSelected(true);
    // The capture starts at LOG_INFO so that the info message of the metadata editing reaches it.
    LogCapture capture(LOG_INFO);
    // The signal is emitted directly, so only whether the window connected a slot to it is under
    // test.
    emit tree->itemDoubleClicked(item, 0);
    // The message appears only when the double click reaches the metadata editing.
    QCOMPARE(capture.hasMessage(LOG_INFO, "No files were selected"), doubleClickConnected);
}

void TestMainWindow::logos_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QSize>("picture"); // invalid: the file is missing
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("error");

    // A loaded picture sets the label's minimum and maximum size to the picture's own size.
    QTest::newRow("secondary loaded") << "SECONDARY_LOGO"
                                      << "secondaryLogo" << QSize(200, 50) << QSize(200, 50) << "";
    QTest::newRow("primary loaded") << "PRIMARY_LOGO"
                                    << "primaryLogo" << QSize(40, 30) << QSize(40, 30) << "";
    // A missing file leaves the form's 323x106 and logs an error that ends with the path.
    QTest::newRow("primary missing") << "PRIMARY_LOGO"
                                     << "primaryLogo" << QSize() << QSize(323, 106)
                                     << "Failed to load primary logo: ";
    QTest::newRow("right missing") << "RIGHT_LOGO"
                                   << "rightLogo" << QSize() << QSize(338, 106)
                                   << "Failed to load right logo: ";
}

void TestMainWindow::logos() {
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QSize, picture);
    QFETCH(QSize, expected);
    QFETCH(QString, error);

    MainWindowFixture fixture;
    const QString path = fixture.path(QStringLiteral("logo.png"));
    // For an invalid size no file is written, so the path names nothing.
    if (picture.isValid())
        savePicture(path, picture.width(), picture.height());
    fixture.set(key, path);
    // The capture begins before create, so messages logged during construction are kept.
    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();

    QLabel* logo = window.findChild<QLabel*>(label);
    QCOMPARE(logo->maximumSize(), expected);
    QCOMPARE(logo->minimumSize(), expected);
    // The secondary logo is exempt from the picture check, as the form gives it none of its own.
    QVERIFY(!logo->pixmap(Qt::ReturnByValue).isNull() || label == QLatin1String("secondaryLogo"));
    if (error.isEmpty())
        QVERIFY(!capture.contains("logo"));
    else
        QVERIFY(capture.hasMessage(LOG_ERROR, error.toStdString() + path.toStdString()));
}

void TestMainWindow::picturesThatAreNoFiles_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label"); // empty: the window icon
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("fifo"); // else a link to an endless device

    // A FIFO with no writer in place of the primary logo: the label keeps the form's 323x106.
    QTest::newRow("primary FIFO") << "PRIMARY_LOGO"
                                  << "primaryLogo" << QSize(323, 106)
                                  << "Failed to load primary logo: " << true;
    // A link to an endless device in place of the secondary logo: the label stays 1x1.
    QTest::newRow("secondary device")
        << "SECONDARY_LOGO"
        << "secondaryLogo" << QSize(1, 1) << "Failed to load secondary logo: " << false;
    QTest::newRow("right FIFO") << "RIGHT_LOGO"
                                << "rightLogo" << QSize(338, 106) << "Failed to load right logo: " << true;
    // An empty label means the window icon, which logs no error when it cannot be read.
    QTest::newRow("icon FIFO") << "MAIN_WINDOW_ICON"
                               << "" << QSize() << "" << true;
    QTest::newRow("icon device") << "MAIN_WINDOW_ICON"
                                 << "" << QSize() << "" << false;
}

// Reading a FIFO without a writer, or an endless device, would never end: the start would hang.
void TestMainWindow::picturesThatAreNoFiles() {
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QSize, expected);
    QFETCH(QString, error);
    QFETCH(bool, fifo);

    MainWindowFixture fixture;
    // A first window, made before the picture is set, gives the form's own icon to compare with.
    const QImage formIcon = fixture.create().windowIcon().pixmap(16, 16).toImage();
    const QString path = fixture.path(QStringLiteral("picture"));
    // Opening a FIFO with no writer for reading would block, so the window must see that it is no
    // regular file before reading it.
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    // The setting points at the FIFO or the link, never at a regular file.
    fixture.set(key, path);
    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();

    if (label.isEmpty()) {
        // An icon that cannot be read leaves the form's icon in place and logs no error.
        QCOMPARE(window.windowIcon().pixmap(16, 16).toImage(), formIcon);
        QVERIFY(capture.messages(LOG_ERROR).empty());
        return;
    }
    QLabel* logo = window.findChild<QLabel*>(label);
    QCOMPARE(logo->maximumSize(), expected);
    // Exactly one error is logged, naming the picture's path.
    QCOMPARE(capture.messages(LOG_ERROR), std::vector<std::string>{error.toStdString() + path.toStdString()});
}

void TestMainWindow::cleanupAtStartAndEnd_data() {
    QTest::addColumn<QString>("deleteTempFiles");
    QTest::addColumn<bool>("emptied");
    // With the setting unset the temporary directory is emptied.
    QTest::newRow("default") << "" << true;
    QTest::newRow("disabled") << "false" << false;
}

void TestMainWindow::cleanupAtStartAndEnd() {
    QFETCH(QString, deleteTempFiles);
    QFETCH(bool, emptied);

    MainWindowFixture fixture;
    // Only a non-empty cell is written as DELETE_TEMP_FILES, so the default row keeps it unset.
    if (!deleteTempFiles.isEmpty())
        fixture.set(QStringLiteral("DELETE_TEMP_FILES"), deleteTempFiles);
    // The names transaction_3 and context1234 match what the program counts as its own, as
    // cleanupKeepsWhatIsNotOurs shows.
    const QString leftOver = fixture.tempDir() + QStringLiteral("/transaction_3/context1234");
    QVERIFY(TestFiles::writeFile(leftOver, "x"));
    // The folder writeFile made gets mode 0700, so whether emptying is enabled is the only thing
    // that decides the outcome.
    QFile::setPermissions(fixture.tempDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    fixture.create();
    QCOMPARE(QFileInfo::exists(leftOver), !emptied);
    // Construction makes the user-data and reports folders when they are missing.
    QVERIFY(QFileInfo(fixture.path(QStringLiteral("data"))).isDir());
    QVERIFY(QFileInfo(fixture.path(QStringLiteral("reports"))).isDir());
    QVERIFY(fixture.takeBoxes().isEmpty());

    // What the run leaves in the temporary directory goes with the window.
    const QString duringRun = fixture.tempDir() + QStringLiteral("/transaction_4/file");
    QVERIFY(TestFiles::writeFile(duringRun, "y"));
    // Destroying the window empties the temporary directory again when enabled, but keeps the
    // directory itself.
    fixture.destroy();
    QCOMPARE(QFileInfo::exists(duringRun), !emptied);
    QVERIFY(QFileInfo(fixture.tempDir()).isDir());
}

// A reports folder that cannot be made or written is named in its own box at start and at the end,
// with the same reason a commit gives; the temporary directory is emptied all the same.
void TestMainWindow::reportsFolderUnusableAtStartAndEnd_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("reason");
    const QString notMade = QStringLiteral("Failed to create reports directory: ");
    // A regular file at the reports folder's name gives the reason "Not a directory".
    QTest::newRow("a file in its place") << "file" << notMade << QStringLiteral("Not a directory");
    // A link whose target does not exist gives its own reason rather than the system's error text.
    QTest::newRow("a link that leads nowhere")
        << "link" << notMade << QStringLiteral("is a link that leads nowhere");
    // A read-only file system lets the folder exist but refuses writing, with the system's error
    // text as the reason.
    QTest::newRow("a folder that cannot be written")
        << "read-only" << QStringLiteral("Reports directory cannot be written: ")
        << QStringLiteral("Read-only file system");
}

void TestMainWindow::reportsFolderUnusableAtStartAndEnd() {
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    QFETCH(QString, reason);
    MainWindowFixture fixture;
    const QString reports = fixture.path(QStringLiteral("reports"));
    // Held in a unique_ptr so the mount stays for the whole slot.
    std::unique_ptr<SmallTmpfs> readOnly;
    if (kind == QLatin1String("file")) {
        QVERIFY(TestFiles::writeFile(reports, "a file where the folder belongs"));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(fixture.path(QStringLiteral("gone/reports")), reports));
    } else {
        QVERIFY(QDir().mkpath(reports));
        // A 64 KiB tmpfs on the reports folder; where it cannot be mounted the row is skipped with
        // the reason whyNot gives.
        readOnly = std::make_unique<SmallTmpfs>(64 * 1024, reports);
        if (!readOnly->mounted())
            QSKIP(qPrintable(readOnly->whyNot()));
        QVERIFY(readOnly->makeReadOnly());
    }
    const QString leftOver = fixture.tempDir() + QStringLiteral("/transaction_3/context1234");
    QVERIFY(TestFiles::writeFile(leftOver, "x"));
    QFile::setPermissions(fixture.tempDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same single box is expected once at start and once at the end.
    const QStringList refused{
        QStringLiteral("Failed to create reports folder / The reports folder %1/ cannot be used: %2")
            .arg(reports, reason)};

    LogCapture capture;
    fixture.create();
    QCOMPARE(fixture.takeBoxes(), refused);
    // The reports folder failing does not stop the temporary directory from being emptied.
    QVERIFY(!QFileInfo::exists(leftOver));
    // An unusable reports folder does not mark the context as failed, so the window stays in use.
    QVERIFY(!fixture.window->hasContextError());
    // The log names the folder with a trailing slash, then gives the reason on a line of its own.
    QVERIFY(capture.hasMessage(LOG_ERROR, logged.toStdString() + reports.toStdString() + "/"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString()));

    const QString duringRun = fixture.tempDir() + QStringLiteral("/transaction_4/file");
    QVERIFY(TestFiles::writeFile(duringRun, "y"));
    fixture.destroy();
    QCOMPARE(fixture.takeBoxes(), refused);
    QVERIFY(!QFileInfo::exists(duringRun));
}

// Something not ours at the temporary directory's name, put there first by another user or a
// deployer: nothing of it is emptied or followed, and the boxes at start and at the end name the
// folder and why it cannot be used.
void TestMainWindow::unsafeTempDir_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("defaultName"); // daxo_ingest-<uid> in the system's temporary folder
    QTest::addColumn<QString>("reason");
    // A link at the temporary directory's name is refused even when it leads to a folder.
    QTest::newRow("link to a folder") << "link" << false << QStringLiteral("is a link");
    QTest::newRow("file") << "file" << false << QStringLiteral("Not a directory");
    QTest::newRow("another user's folder")
        << "other user" << false << QStringLiteral("belongs to another user");
    // The same refusal at the default name daxo_ingest-<uid>, used when no temporary folder is
    // configured.
    QTest::newRow("another user's folder at the default name")
        << "other user" << true << QStringLiteral("belongs to another user");
}

void TestMainWindow::unsafeTempDir() {
    QFETCH(QString, kind);
    QFETCH(bool, defaultName);
    QFETCH(QString, reason);
    MainWindowFixture fixture;
    // Relative to the fixture's root; the default name is built from the effective user id, as the
    // program derives it.
    QString relative = QStringLiteral("tmp/daxo_ingest");
    if (defaultName) {
        fixture.unset(QStringLiteral("TEMP_FILES_DIRECTORY"));
        relative = QStringLiteral("systmp/daxo_ingest-%1").arg(::geteuid());
    }
    // TMPDIR points into the fixture only for the default-name row; otherwise it keeps its current
    // value.
    const EnvironmentValue temp("TMPDIR", defaultName
                                              ? QFile::encodeName(fixture.path(QStringLiteral("systmp")))
                                              : qgetenv("TMPDIR"));
    const QString root = fixture.root.path();
    // PlantedFolder places the kind at the name; a folder of another user can only be made as
    // root, else the row is skipped.
    const PlantedFolder::Result planted = PlantedFolder::plant(kind, root, relative);
    if (planted == PlantedFolder::NeedsRoot)
        QSKIP("needs root to act as another user");
    QCOMPARE(planted, PlantedFolder::Planted);
    // A file inside what was planted, whose content must be unchanged at the end.
    const QString kept = PlantedFolder::keptFile(kind, root, relative);
    const QByteArray keptContent = TestFiles::readFile(kept);
    // Boxes name the folder with a trailing slash.
    const QString folder = fixture.path(relative) + QLatin1Char('/');
    const QStringList refused{QStringLiteral("Failed to delete files / Failed to delete temporary files\n"
                                             "The temporary directory %1 cannot be used: %2")
                                  .arg(folder, reason)};

    LogCapture capture;
    fixture.create();
    QCOMPARE(fixture.takeBoxes(), refused);
    // A refused temporary directory does not mark the context as failed.
    QVERIFY(!fixture.window->hasContextError());
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to delete temporary files"));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create temp directory: " + folder.toStdString()));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString()));
    // The end raises the same box, as the directory is still refused.
    fixture.destroy();
    QCOMPARE(fixture.takeBoxes(), refused);
    // Nothing was removed from it or written where the link leads, not even a lock file.
    QCOMPARE(TestFiles::readFile(kept), keptContent);
    // For a link the folder it leads to is listed; for a file there is nothing to list.
    const QString looked =
        kind == QLatin1String("link") ? PlantedFolder::linkTarget(root) : fixture.path(relative);
    // Only the kept file is there, so the program made no lock file or anything else in it.
    if (kind != QLatin1String("file"))
        QCOMPARE(QDir(looked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(kept).fileName()});
}

// A temporary directory of ours that others may write into is closed to them before use.
void TestMainWindow::openTempDirTightened() {
    MainWindowFixture fixture;
    QVERIFY(QDir().mkpath(fixture.tempDir()));
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The directory starts as mode 0777, open to everyone.
    QVERIFY(QFile::setPermissions(
        fixture.tempDir(), owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    fixture.create();
    QVERIFY(fixture.takeBoxes().isEmpty());
    // The User flags are masked out since QFile::permissions sets them for the current user alike;
    // what remains must be owner-only, so group and other bits were cleared.
    QCOMPARE(QFile::permissions(fixture.tempDir()) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             owner);
}

// Only what the program makes in the temporary directory goes; anything else stays, named in the log.
void TestMainWindow::cleanupKeepsWhatIsNotOurs() {
    MainWindowFixture fixture;
    const QString temp = fixture.tempDir() + QLatin1Char('/');
    // These match the program's own names as these rows show: transaction_ followed by digits,
    // context followed by letters and digits.
    const QStringList ours{QStringLiteral("transaction_3/sub/a"), QStringLiteral("transaction_12"),
                           QStringLiteral("context9AbZ0q")};
    // Near misses: transaction_ with a letter or nothing after it, context with a dot or nothing
    // after it.
    const QStringList notOurs{QStringLiteral("notes.txt"),      QStringLiteral("mine"),
                              QStringLiteral("transaction_x"),  QStringLiteral("transaction_"),
                              QStringLiteral("contextual.txt"), QStringLiteral("context")};
    QVERIFY(TestFiles::writeFile(temp + ours[0], "x"));
    QVERIFY(QDir().mkpath(temp + ours[1]));
    QVERIFY(TestFiles::writeFile(temp + ours[2], "x"));
    // A folder not named like ours, with a file in it that must survive.
    QVERIFY(TestFiles::writeFile(temp + QStringLiteral("mine/b.txt"), "keep"));
    // "mine" is skipped, as it was made as a folder just above.
    for (const QString& name : notOurs) {
        if (name != QLatin1String("mine"))
            QVERIFY(TestFiles::writeFile(temp + name, "keep"));
    }

    // The first pass checks the start and the second the end; each must remove ours and keep the
    // rest.
    for (int pass = 0; pass < 2; ++pass) {
        LogCapture capture(LOG_WARNING);
        if (pass == 0)
            fixture.create();
        else
            fixture.destroy();
        QVERIFY(fixture.takeBoxes().isEmpty());
        QVERIFY(!QFileInfo::exists(temp + QStringLiteral("transaction_3")));
        QVERIFY(!QFileInfo::exists(temp + ours[1]));
        QVERIFY(!QFileInfo::exists(temp + ours[2]));
        QCOMPARE(TestFiles::readFile(temp + QStringLiteral("mine/b.txt")), QByteArray("keep"));
        for (const QString& name : notOurs) {
            QVERIFY2(QFileInfo::exists(temp + name), qPrintable(name));
            // Every entry left in place is named in a warning with its full path, on each pass.
            QVERIFY2(capture.hasMessage(LOG_WARNING, "Not made by this program, left in place: " +
                                                         (temp + name).toStdString()),
                     capture.text().c_str());
        }
        // Removing our own entries logs nothing about them.
        QVERIFY(!capture.contains("transaction_3"));
        // transaction_3 is made again so that the second pass has something of ours to remove.
        QVERIFY(TestFiles::writeFile(temp + ours[0], "x"));
    }
}

// A temporary directory that is, holds or lies inside a folder of the operator's is never emptied:
// the start stops with a box naming both.
void TestMainWindow::overlappingFoldersRefused_data() {
    QTest::addColumn<QString>("key");     // the setting changed, relative to the fixture's folder
    QTest::addColumn<QString>("value");   // absolute when it starts with "/", "=" for the root
    QTest::addColumn<QString>("workDir"); // the working folder, relative to the fixture's folder
    QTest::addColumn<QString>("other");   // the folder the box names, relative; "." for workDir
    QTest::addColumn<bool>("refused");
    // The user-data folder set to the temporary folder's parent setting, so it names the same
    // folder as the temporary directory.
    QTest::newRow("user data is the temp dir") << "USER_DATA_DIRECTORY"
                                               << "tmp/daxo_ingest"
                                               << ""
                                               << "tmp/daxo_ingest/" << true;
    QTest::newRow("reports inside the temp dir") << "REPORTS_DIRECTORY"
                                                 << "tmp/daxo_ingest/reports"
                                                 << ""
                                                 << "tmp/daxo_ingest/reports/" << true;
    QTest::newRow("temp dir inside the user data") << "TEMP_FILES_DIRECTORY"
                                                   << "data"
                                                   << ""
                                                   << "data/" << true;
    // alias is a link to a folder inside the temporary directory, so the overlap is only seen
    // through the link's target.
    QTest::newRow("user data through a link into the temp dir") << "USER_DATA_DIRECTORY"
                                                                << "alias"
                                                                << ""
                                                                << "alias/" << true;
    // ".." stays relative: from the working folder daxo_ingest it makes the temporary directory
    // ../daxo_ingest/, the working folder itself.
    QTest::newRow("temp dir is the working folder") << "TEMP_FILES_DIRECTORY"
                                                    << ".."
                                                    << "daxo_ingest"
                                                    << "." << true;
    // "=" sets the fixture's root, so the temporary directory root/daxo_ingest holds the working
    // folder daxo_ingest/work.
    QTest::newRow("temp dir holds the working folder") << "TEMP_FILES_DIRECTORY"
                                                       << "="
                                                       << "daxo_ingest/work"
                                                       << "." << true;
    // A temporary directory that lies inside the working folder is accepted and emptied.
    QTest::newRow("temp dir inside the working folder") << "TEMP_FILES_DIRECTORY"
                                                        << "tmp"
                                                        << ""
                                                        << "" << false;
}

void TestMainWindow::overlappingFoldersRefused() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, workDir);
    QFETCH(QString, other);
    QFETCH(bool, refused);

    MainWindowFixture fixture;
    const QString root = fixture.root.path();
    std::unique_ptr<ScriptFolder> work;
    if (!workDir.isEmpty()) {
        work.reset(new ScriptFolder(fixture.path(workDir)));
        QVERIFY(work->isValid());
    }
    // Makes a data folder inside the temporary directory and a link "alias" to it in the fixture.
    if (value == QLatin1String("alias"))
        QVERIFY(QDir().mkpath(fixture.tempDir() + QStringLiteral("/data")) &&
                QFile::link(fixture.tempDir() + QStringLiteral("/data"), fixture.path(value)));
    // "=" becomes the fixture's root, ".." is kept as written, and anything else is taken relative
    // to the fixture.
    const QString setting = value == QLatin1String("=")    ? root
                            : value == QLatin1String("..") ? value
                                                           : fixture.path(value);
    fixture.set(key, setting);
    // The temporary directory as the box names it: the setting plus "/daxo_ingest/", left
    // unresolved for "..".
    const QString temp = key == QLatin1String("TEMP_FILES_DIRECTORY")
                             ? (value == QLatin1String("..") ? QStringLiteral("../daxo_ingest/")
                                                             : setting + QStringLiteral("/daxo_ingest/"))
                             : fixture.tempDir() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(temp));
    // A file in a folder named like ours, kept only if emptying was refused.
    const QString kept = temp + QStringLiteral("transaction_1/kept");
    QVERIFY(TestFiles::writeFile(kept, "x"));

    LogCapture capture;
    fixture.create();
    // The accepted row raises no box and empties the temporary directory.
    if (!refused) {
        QVERIFY(fixture.takeBoxes().isEmpty());
        QVERIFY(!fixture.window->hasContextError());
        QVERIFY(!QFileInfo::exists(kept));
        return;
    }
    // "." names the working folder as QDir::currentPath gives it, with a trailing slash.
    const QString named =
        other == QLatin1String(".") ? QDir::currentPath() + QLatin1Char('/') : fixture.path(other);
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Unsafe temporary directory / The temporary directory %1 overlaps "
                                        "the folder %2")
                             .arg(temp, named)});
    QVERIFY2(capture.hasMessage(LOG_ERROR, "Temporary directory overlaps another folder: " +
                                               temp.toStdString() + " and " + named.toStdString()),
             capture.text().c_str());
    // The overlap marks the context as failed, so destroying the window empties nothing and raises
    // no box.
    QVERIFY(fixture.window->hasContextError());
    fixture.destroy();
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(fixture.takeBoxes().isEmpty());
}

// Others who may rename names in the folder above the temporary directory could swap it between
// the check and its use: such a parent is refused unless it is sticky.
void TestMainWindow::parentOthersCanWrite_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("used");
    // Writable by all without the sticky bit: refused whether the temporary directory exists yet
    // or not.
    QTest::newRow("open to all") << 0777 << true << false;
    QTest::newRow("open to all, not made yet") << 0777 << false << false;
    // Writable by the group is refused as well.
    QTest::newRow("open to the group") << 0775 << true << false;
    QTest::newRow("open to the group, not made yet") << 0775 << false << false;
    // The sticky bit keeps others from renaming what they do not own, so 01777 is accepted.
    QTest::newRow("open to all, sticky") << 01777 << true << true;
    QTest::newRow("closed") << 0755 << true << true;
}

void TestMainWindow::parentOthersCanWrite() {
    QFETCH(int, mode);
    QFETCH(bool, existing);
    QFETCH(bool, used);
    MainWindowFixture fixture;
    const QString left = fixture.tempDir() + QStringLiteral("/transaction_2/x");
    // writeFile makes tmp/daxo_ingest and the file; otherwise only the parent tmp is made.
    if (existing)
        QVERIFY(TestFiles::writeFile(left, "x"));
    else
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("tmp"))));
    QVERIFY(::chmod(QFile::encodeName(fixture.path(QStringLiteral("tmp"))).constData(),
                    static_cast<mode_t>(mode)) == 0);
    LogCapture capture;
    fixture.create();
    // The left file goes only when the directory existed and was accepted.
    QCOMPARE(QFileInfo::exists(left), existing && !used);
    // Nothing is made in a folder that is refused.
    QCOMPARE(QFileInfo::exists(fixture.tempDir()), existing || used);
    if (used) {
        QVERIFY(fixture.takeBoxes().isEmpty());
        return;
    }
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Failed to delete files / Failed to delete temporary files\n"
                                        "The temporary directory %1/ cannot be used: lies in a folder that "
                                        "others may write into: %2")
                             .arg(fixture.tempDir(), fixture.path(QStringLiteral("tmp")))});
    QVERIFY(capture.hasMessage(LOG_ERROR,
                               "Failed to create temp directory: " + fixture.tempDir().toStdString() + "/"));
    DPath folder;
    // After the refusal, creating a transaction folder fails too.
    QVERIFY(!fixture.window->createTempDir(folder, 0));
}

// A second process keeps swapping a folder inside the temporary directory for a link to the
// operator's files while the program empties it: nothing outside is ever deleted.
void TestMainWindow::emptyingFollowsNoSwappedLink() {
    MainWindowFixture fixture;
    const QString precious = fixture.path(QStringLiteral("home"));
    // The number of files that must still be there at the end.
    const int count = 20;
    for (int i = 0; i < count; ++i)
        QVERIFY(TestFiles::writeFile(precious + QStringLiteral("/f%1").arg(i), "keep"));
    DDaxoIngestMainWindow& window = fixture.create();

    QProcess swapper;
    // The helper swaps entries under transaction_1 for links to the user's folder while the window
    // empties.
    swapper.start(QStringLiteral(HELPER_SWAPPER),
                  {fixture.tempDir() + QStringLiteral("/transaction_1"), precious, QString::number(count),
                   QStringLiteral("100000000")});
    QVERIFY(swapper.waitForStarted());
    // Up to 3000 rounds of emptying race the swapper; the loop stops early if a file of the user's
    // folder is gone.
    for (int round = 0; round < 3000; ++round) {
        window.cleanup(-1);
        if (QDir(precious).entryList(QDir::Files).size() != count)
            break;
    }
    // The swapper is stopped and waited for before the final checks.
    swapper.kill();
    swapper.waitForFinished();
    QCOMPARE(QDir(precious).entryList(QDir::Files).size(), count);
    // With the swapper gone, one more emptying succeeds and leaves the temporary directory empty.
    QVERIFY(window.cleanup(-1));
    QVERIFY(QDir(fixture.tempDir()).isEmpty());
}

// A transaction folder that already exists is used only when it is a real folder of ours: a link
// planted while the folders are kept is never handed to the script.
void TestMainWindow::transactionFolderAsLink_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("made");
    QTest::newRow("link to a folder") << "link" << false;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("folder") << "folder" << true;
}

void TestMainWindow::transactionFolderAsLink() {
    QFETCH(QString, kind);
    QFETCH(bool, made);
    MainWindowFixture fixture;
    // Temporary files are kept, the setting under which an existing transaction folder may be
    // reused.
    fixture.set(QStringLiteral("DELETE_TEMP_FILES"), QStringLiteral("false"));
    DDaxoIngestMainWindow& window = fixture.create();
    const QString elsewhere = fixture.path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString planted = fixture.tempDir() + QStringLiteral("/transaction_0");
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, planted));
    else if (kind == QLatin1String("file"))
        QVERIFY(TestFiles::writeFile(planted, "x"));
    else
        QVERIFY(QDir().mkpath(planted));

    LogCapture capture;
    DPath folder;
    // Index 0 names transaction_0, where the link, file or folder was planted.
    QCOMPARE(window.createTempDir(folder, 0), made);
    QCOMPARE(
        capture.hasMessage(LOG_ERROR, "Failed to create transaction dir: " + planted.toStdString() + "/"),
        !made);
    // A real folder is reused and handed back with a trailing slash.
    if (made)
        QCOMPARE(QString::fromStdString(folder.toString()), planted + QLatin1Char('/'));
    // Nothing was written where the link leads.
    QVERIFY(QDir(elsewhere).isEmpty());
}

// Another user can read the user-data folder and lock what it may open: that never keeps the
// operator's program from starting.
void TestMainWindow::otherUserCannotLockUsOut() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    MainWindowFixture fixture;
    const QString root = fixture.root.path();
    QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("data"))));
    // The root becomes 0755 so the other user can reach the data folder below it.
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("data/readable.txt")), "x"));

    // Set when the other user's run ends, so the probe below stops even if that run failed before
    // locking.
    std::atomic<bool> done(false);
    OtherUser::Result held;
    // The other user's run has the fixture's root as working folder, so "data" is opened relative
    // to it.
    std::thread other([&]() {
        held = OtherUser::run(root.toStdString(), []() {
            const int folder = ::open("data", O_RDONLY | O_DIRECTORY);
            // Waits, as the test's own probe below holds the lock for a moment at a time.
            if (folder < 0 || ::flock(folder, LOCK_EX) != 0)
                return false;
            // Waits up to 60000 rounds of 1 ms for the release file written after the window is
            // checked.
            for (int wait = 0; wait < 60000 && ::access("release", F_OK) != 0; ++wait)
                ::usleep(1000);
            ::close(folder);
            return true;
        });
        done = true;
    });
    // Locked once our own attempt on the folder is refused.
    bool lockedByOther = false;
    // A non-blocking exclusive flock that fails means the other user holds the folder.
    for (int wait = 0; wait < 60000 && !lockedByOther && !done; ++wait) {
        const int fd = ::open(QFile::encodeName(fixture.path(QStringLiteral("data"))).constData(),
                              O_RDONLY | O_DIRECTORY);
        lockedByOther = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (!lockedByOther)
            ::usleep(1000);
    }
    // The window starts while the other user holds the lock on the data folder.
    fixture.create();
    const QStringList boxes = fixture.takeBoxes();
    const bool refused = fixture.window->hasContextError();
    // The release file lets the other user close the folder and return, so the thread can be
    // joined.
    TestFiles::writeFile(fixture.path(QStringLiteral("release")), "x");
    other.join();
    // Checked after join, so the thread is always ended before a failed check leaves the slot.
    QVERIFY(lockedByOther);
    QVERIFY(held.ran && held.value);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
    QVERIFY(!refused);
}

namespace {
// lstat does not follow links; the mode keeps the permission, set-id and sticky bits, and 0 means
// lstat failed.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// A FIFO another user planted at the lock file's name in a user-data folder open to all: the
// program still holds the folder, with a WARNING; only when the user has no private place for the
// lock either does the start stop, with a box and the reason.
void TestMainWindow::plantedLockFile_data() {
    QTest::addColumn<bool>("privatePlace");
    QTest::newRow("runtime folder of the user") << true;
    QTest::newRow("no private place") << false;
}

void TestMainWindow::plantedLockFile() {
    QFETCH(bool, privatePlace);
    MainWindowFixture fixture;
    const QString data = fixture.path(QStringLiteral("data"));
    // The root becomes 0755 so the other user can reach the data folder.
    QVERIFY(::chmod(QFile::encodeName(fixture.root.path()).constData(), 0755) == 0);
    QVERIFY(QDir().mkpath(data));
    // The data folder is open to all with the sticky bit.
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 01777) == 0);
    // As another user, a FIFO is made at the lock file's name inside the data folder.
    const OtherUser::Result planted = OtherUser::run(fixture.root.path().toStdString(), []() {
        return ::mkfifo((std::string("data/") + DFolderLock::fileName()).c_str(), 0666) == 0;
    });
    if (!planted.ran)
        QSKIP("needs root to act as another user");
    QVERIFY(planted.value);
    // A TMPDIR open to everyone, which must not count as a private place for the lock.
    const QString openTemp = fixture.path(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(openTemp));
    QVERIFY(::chmod(QFile::encodeName(openTemp).constData(), 0777) == 0);
    // In the no-private-place row the runtime folder is emptied and TMPDIR points at the open
    // folder.
    const EnvironmentValue runtime("XDG_RUNTIME_DIR",
                                   privatePlace ? qgetenv("XDG_RUNTIME_DIR") : QByteArray());
    const EnvironmentValue temp("TMPDIR", privatePlace ? qgetenv("TMPDIR") : QFile::encodeName(openTemp));

    const std::string folder = data.toStdString() + "/";
    const std::string lockFile = folder + DFolderLock::fileName();
    LogCapture capture(LOG_WARNING);
    fixture.create();
    const QStringList boxes = fixture.takeBoxes();
    const std::vector<std::string> errors = capture.messages(LOG_ERROR);
    const std::vector<std::string> warnings = capture.messages(LOG_WARNING);
    // True if a line starts with the given text and names the lock file anywhere after it.
    const auto naming = [&lockFile](const std::vector<std::string>& lines, const std::string& start) {
        for (const std::string& line : lines) {
            if (line.compare(0, start.size(), start) == 0 && line.find(lockFile) != std::string::npos)
                return true;
        }
        return false;
    };
    // With a private place the start goes on: only a warning naming the folder and a reason naming
    // the lock file.
    if (privatePlace) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        QVERIFY(!fixture.window->hasContextError());
        QVERIFY(capture.hasMessage(LOG_WARNING, "Folder lock incomplete: " + folder));
        QVERIFY(naming(warnings, "Reason: "));
        QVERIFY(errors.empty());
        return;
    }
    // Without one, one box names the folder, the context is marked failed, and no context file is
    // written.
    QCOMPARE(boxes, QStringList{QStringLiteral("Failed to lock folder / The folder %1/ cannot be locked "
                                               "against a second program")
                                    .arg(data)});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to lock folder: " + folder));
    QVERIFY(naming(errors, "Reason: "));
    QVERIFY(fixture.window->hasContextError());
    QVERIFY(!QFileInfo::exists(fixture.contextPath()));
}

// Folders the program makes for itself are the user's alone; a folder that is there keeps its mode.
void TestMainWindow::createdFoldersArePrivate_data() {
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<int>("existingMode");
    QTest::addColumn<QString>("temp"); // TEMP_FILES_DIRECTORY in the fixture; empty: the fixture's
    QTest::addColumn<QStringList>("made");
    // Defaults go under XDG_DATA_HOME plus the organization and application names, and each of
    // those three folders is made.
    QTest::newRow("defaults under the data home")
        << true << 0 << QString()
        << QStringList{QStringLiteral("xdg"), QStringLiteral("xdg/Daxo"),
                       QStringLiteral("xdg/Daxo/daxo_ingest")};
    // Configured folders that do not exist are made together with their missing parent.
    QTest::newRow("configured, missing")
        << false << 0 << QString()
        << QStringList{QStringLiteral("new"), QStringLiteral("new/data"), QStringLiteral("new/reports")};
    // Folders that already exist with mode 0775 keep it, and none is made.
    QTest::newRow("configured, there and shared") << false << 0775 << QString() << QStringList();
    // A configured temporary folder with missing parents gets each parent made private too.
    QTest::newRow("temporary folder with missing parents")
        << false << 0 << QStringLiteral("deep/er")
        << QStringList{QStringLiteral("deep"), QStringLiteral("deep/er"),
                       QStringLiteral("deep/er/daxo_ingest")};
}

void TestMainWindow::createdFoldersArePrivate() {
    QFETCH(bool, defaults);
    QFETCH(int, existingMode);
    QFETCH(QString, temp);
    QFETCH(QStringList, made);
    MainWindowFixture fixture;
    if (!temp.isEmpty())
        fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), fixture.path(temp));
    // XDG_DATA_HOME points into the fixture for this slot only.
    const EnvironmentValue dataHome("XDG_DATA_HOME", QFile::encodeName(fixture.path(QStringLiteral("xdg"))));
    // The names are kept so that they can be restored after the window is made.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest"));
    if (defaults) {
        fixture.unset(QStringLiteral("USER_DATA_DIRECTORY"));
        fixture.unset(QStringLiteral("REPORTS_DIRECTORY"));
    } else {
        fixture.set(QStringLiteral("USER_DATA_DIRECTORY"), fixture.path(QStringLiteral("new/data")));
        fixture.set(QStringLiteral("REPORTS_DIRECTORY"), fixture.path(QStringLiteral("new/reports")));
    }
    if (existingMode != 0) {
        for (const char* name : {"new", "new/data", "new/reports"}) {
            const QString folder = fixture.path(QString::fromLatin1(name));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), static_cast<mode_t>(existingMode)) == 0);
        }
    }
    // With umask 022 a folder made with the default mode would be 0755, so 0700 shows the program
    // asks for a private mode.
    const mode_t mask = ::umask(022);
    fixture.create();
    ::umask(mask);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    QVERIFY(fixture.takeBoxes().isEmpty());
    // Every folder the program made must be 0700.
    for (const QString& name : made)
        QCOMPARE(modeOf(fixture.path(name)), static_cast<mode_t>(0700));
    if (existingMode != 0) {
        for (const char* name : {"new", "new/data", "new/reports"})
            QCOMPARE(modeOf(fixture.path(QString::fromLatin1(name))), static_cast<mode_t>(existingMode));
    }
}

// A second program on the same folders (here a second window of this process) stops with a box that
// names the folder and neither empties nor writes anything of the first one's.
void TestMainWindow::secondWindowOnSameFolders_data() {
    QTest::addColumn<QString>("shared");
    // Both windows use the same temporary and user-data folders.
    QTest::newRow("both folders") << "both";
    QTest::newRow("only the user-data folder") << "data";
}

void TestMainWindow::secondWindowOnSameFolders() {
    QFETCH(QString, shared);
    MainWindowFixture fixture;
    // The first window holds the folders for the rest of the slot.
    fixture.create();
    QVERIFY(fixture.takeBoxes().isEmpty());
    // A file in a transaction folder of the first window, which the second must not remove.
    const QString inUse = fixture.tempDir() + QStringLiteral("/transaction_0/context1");
    QVERIFY(TestFiles::writeFile(inUse, "running"));
    const QByteArray context = TestFiles::readFile(fixture.contextPath());
    QVERIFY(!context.isEmpty());

    QString folder = fixture.tempDir() + QLatin1Char('/');
    if (shared == QLatin1String("data")) {
        // The second window gets a temporary folder of its own, so only the user-data folder is
        // shared and named.
        fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), fixture.path(QStringLiteral("tmp2")));
        folder = fixture.path(QStringLiteral("data/"));
    }
    // The ini file is written again so that the second window's settings include the changed
    // TEMP_FILES_DIRECTORY.
    fixture.writeIni();
    DIngestSettings settings(fixture.iniPath().toStdString());
    LogCapture capture;
    // The second window is made directly, not through the fixture, so the fixture's window stays
    // alive.
    std::unique_ptr<DDaxoIngestMainWindow> second(new DDaxoIngestMainWindow(&settings));
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Folder in use / The folder %1 is used by another "
                                        "running program")
                             .arg(folder)});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Folder is in use by another instance: " + folder.toStdString()));
    QVERIFY(second->hasContextError());
    // A window with a context error refuses to save its context.
    QVERIFY(!second->saveContext());
    // Ending the refused window raises no box, and the first window's file and context are
    // unchanged.
    second.reset();
    QVERIFY(fixture.takeBoxes().isEmpty());
    QVERIFY(QFileInfo::exists(inUse));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), context);

    // Once the first has ended, the folders are free again.
    fixture.destroy();
    // With the first window gone, a new one on the same settings starts without error.
    second.reset(new DDaxoIngestMainWindow(&settings));
    QVERIFY(!second->hasContextError());
    QVERIFY(fixture.takeBoxes().isEmpty());
}

// The lock file inside a folder, held through a descriptor of its own (as a program of the user on
// another machine holds it over a network file system), keeps the folder in use, although the lock
// in the user's own place is free.
void TestMainWindow::lockFileHeldElsewhere_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("temporary directory") << QStringLiteral("tmp/daxo_ingest");
    QTest::newRow("user-data folder") << QStringLiteral("data");
}

void TestMainWindow::lockFileHeldElsewhere() {
    QFETCH(QString, folder);
    MainWindowFixture fixture;
    const QString path = fixture.path(folder);
    QVERIFY(QDir().mkpath(path));
    // Mode 0700 makes the folder acceptable, so only the held lock can refuse it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
    const QByteArray lockFile =
        QFile::encodeName(path + QLatin1Char('/') + QLatin1String(DFolderLock::fileName()));
    // A separate open of the lock file, whose flock conflicts with the window's own even within
    // one process.
    const int held = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    fixture.create();
    const QStringList boxes = fixture.takeBoxes();
    const bool refused = fixture.window->hasContextError();
    // Read before destroy, as destroying the window may write the context.
    const bool contextWritten = QFileInfo::exists(fixture.contextPath());
    // The window ends before the lock is released, so it never sees the folder free.
    fixture.destroy();
    ::close(held);
    QCOMPARE(
        boxes,
        QStringList{
            QStringLiteral("Folder in use / The folder %1/ is used by another running program").arg(path)});
    QVERIFY(refused);
    QVERIFY(!contextWritten);
}

// A reports folder that its user may write into but not enter takes no report. Only a second user
// meets it (root enters every folder), so the window starts and ends as that user; the folder is
// named at start and at the end, as one the system refuses outright is.
void TestMainWindow::reportsFolderNotEnterable() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    MainWindowFixture fixture;
    const QString own = fixture.path(QStringLiteral("own"));
    QVERIFY(QDir().mkpath(own + QStringLiteral("/reports")));
    // The other user owns its working folder and the reports folder inside it.
    for (const QString& folder : {own, own + QStringLiteral("/reports")})
        QVERIFY(::chown(QFile::encodeName(folder).constData(), OtherUser::Id, OtherUser::Id) == 0);
    // Mode 0600 lets the owner write but not enter the reports folder.
    QVERIFY(::chmod(QFile::encodeName(own + QStringLiteral("/reports")).constData(), 0600) == 0);
    // Relative to the second user's working folder: it cannot pass the test's folders above it.
    fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), QStringLiteral("tmp"));
    // Relative names are resolved from the other user's working folder.
    fixture.set(QStringLiteral("USER_DATA_DIRECTORY"), QStringLiteral("data"));
    fixture.set(QStringLiteral("REPORTS_DIRECTORY"), QStringLiteral("reports"));
    // The settings are read from the written ini before switching to the other user.
    fixture.writeIni();
    DIngestSettings settings(fixture.iniPath().toStdString());

    // Runs as the other user with "own" as working folder; what its log lines say comes back in
    // result.log.
    const OtherUser::Result result = OtherUser::run(own.toStdString(), [&settings]() {
        // Its own place for lock files, reached through its working folder for the same reason.
        if (::mkdir("runtime", 0700) != 0 || ::setenv("XDG_RUNTIME_DIR", "/proc/self/cwd/runtime", 1) != 0)
            return false;
        DLogScope log("reportsFolderNotEnterable");
        bool started = false;
        {
            // The window lives in its own block so that it is destroyed before the end's boxes are
            // logged.
            DDaxoIngestMainWindow window(&settings);
            started = !window.hasContextError();
            // The static takeBoxes gathers the boxes, joined by " | " on one log line.
            log(LOG_INFO) << "At start: "
                          << MainWindowFixture::takeBoxes().join(QStringLiteral(" | ")).toStdString()
                          << std::endl;
        }
        log(LOG_INFO) << "At the end: "
                      << MainWindowFixture::takeBoxes().join(QStringLiteral(" | ")).toStdString()
                      << std::endl;
        // The start counts as successful when the context has no error.
        return started;
    });
    QVERIFY(result.ran);
    QVERIFY2(result.value, result.log.c_str());
    // The same box text is expected at start and at the end.
    const std::string box =
        "Failed to create reports folder / The reports folder reports/ cannot be used: Permission denied";
    QVERIFY2(result.hasMessage(LOG_INFO, "At start: " + box), result.log.c_str());
    QVERIFY2(result.hasMessage(LOG_INFO, "At the end: " + box), result.log.c_str());
    QVERIFY(result.hasMessage(LOG_ERROR, "Reports directory cannot be written: reports/"));
    QVERIFY(result.hasMessage(LOG_ERROR, "Reason: Permission denied"));
}

// A temporary directory that is there already is closed to everyone else when others may write
// into it, and keeps a mode that lets nobody else write.
void TestMainWindow::existingTempDirMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("used");
    // Group write clears every group bit: 0770 becomes 0700.
    QTest::newRow("the group may write") << 0770 << 0700;
    // Without write for group or others the mode stays, so 0750 is kept.
    QTest::newRow("the group may read") << 0750 << 0750;
}

void TestMainWindow::existingTempDirMode() {
    QFETCH(int, mode);
    QFETCH(int, used);
    MainWindowFixture fixture;
    // The directory exists before the window starts, with the mode of the row.
    QVERIFY(QDir().mkpath(fixture.tempDir()));
    QVERIFY(::chmod(QFile::encodeName(fixture.tempDir()).constData(), static_cast<mode_t>(mode)) == 0);
    fixture.create();
    QVERIFY(fixture.takeBoxes().isEmpty());
    QCOMPARE(modeOf(fixture.tempDir()), static_cast<mode_t>(used));
}

// Whoever owns the folder above the temporary directory may rename names in it, whatever its mode:
// one of another user (root aside) is refused, and nothing is made or emptied in it.
void TestMainWindow::tempDirParentOfAnotherUser_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("temporary directory there") << true;
    QTest::newRow("temporary directory not made yet") << false;
}

void TestMainWindow::tempDirParentOfAnotherUser() {
    QFETCH(bool, existing);
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    MainWindowFixture fixture;
    const QString parent = fixture.path(QStringLiteral("tmp"));
    const QString left = fixture.tempDir() + QStringLiteral("/transaction_2/x");
    // writeFile makes tmp/daxo_ingest and a file in it; otherwise only tmp is made.
    if (existing)
        QVERIFY(TestFiles::writeFile(left, "x"));
    else
        QVERIFY(QDir().mkpath(parent));
    // The parent is given to another user with mode 0755, writable by no one else by its mode.
    QVERIFY(::chown(QFile::encodeName(parent).constData(), OtherUser::Id, OtherUser::Id) == 0);
    QVERIFY(::chmod(QFile::encodeName(parent).constData(), 0755) == 0);

    LogCapture capture;
    fixture.create();
    const QStringList refused{QStringLiteral("Failed to delete files / Failed to delete temporary files\n"
                                             "The temporary directory %1/ cannot be used: lies in a folder "
                                             "that others may write into: %2")
                                  .arg(fixture.tempDir(), parent)};
    QCOMPARE(fixture.takeBoxes(), refused);
    QVERIFY(capture.hasMessage(LOG_ERROR,
                               "Failed to create temp directory: " + fixture.tempDir().toStdString() + "/"));
    // Nothing in the temporary directory is emptied, and a missing one is not made.
    QCOMPARE(QFileInfo::exists(left), existing);
    QCOMPARE(QFileInfo::exists(fixture.tempDir()), existing);
    fixture.destroy();
    QCOMPARE(fixture.takeBoxes(), refused);
    QCOMPARE(QFileInfo::exists(left), existing);
}

// Every box that names a folder names the one the program uses: a relative folder whose name starts
// with U+FEFF keeps it (the .ini reader takes the first of two for a byte order mark). A working
// folder whose name is not UTF-8 is shown as before, each such byte as U+FFFD.
void TestMainWindow::folderBoxesKeepEveryCharacter_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box"); // %1 and %2: the folders as the window uses them
    const QString cleanup = QStringLiteral("Failed to delete files / Failed to delete temporary files\n");
    // A file is placed where daxo_ingest belongs inside the temporary folder.
    QTest::newRow("temporary directory")
        << "temp" << cleanup + QStringLiteral("The temporary directory %1 cannot be used: Not a directory");
    // A file is placed at the reports folder's name.
    QTest::newRow("reports folder") << "reports"
                                    << QStringLiteral("Failed to create reports folder / The reports folder "
                                                      "%1 cannot be used: Not a directory");
    // A file is placed at the user-data folder's name.
    QTest::newRow("data folder") << "data"
                                 << cleanup +
                                        QStringLiteral("The data folder %1 cannot be used: Not a directory");
    // The temporary folder and the user-data folder are both set to the same name.
    QTest::newRow("overlapping folders")
        << "overlap"
        << QStringLiteral("Unsafe temporary directory / The temporary directory %1 overlaps the folder %2");
    // The user-data folder's lock file is held through a descriptor of its own.
    QTest::newRow("folder in use") << "in use"
                                   << QStringLiteral(
                                          "Folder in use / The folder %1 is used by another running program");
    // The box names the working folder, whose last byte is shown as U+FFFD.
    QTest::newRow("working folder not UTF-8")
        << "not UTF-8"
        << QStringLiteral("Unsafe temporary directory / The temporary directory %1 overlaps the folder %2");
}

void TestMainWindow::folderBoxesKeepEveryCharacter() {
    QFETCH(QString, kind);
    QFETCH(QString, box);
    MainWindowFixture fixture;
    // Relative settings are resolved from the fixture's root as working folder.
    ScriptFolder work(fixture.root.path());
    QVERIFY(work.isValid());
    const QString mark(QChar(0xFEFF));
    // Two marks are written because the ini reader takes the first for a byte order mark, leaving
    // one in the value.
    const QString twice = mark + mark;
    const QString key = kind == QLatin1String("temp")      ? QStringLiteral("TEMP_FILES_DIRECTORY")
                        : kind == QLatin1String("reports") ? QStringLiteral("REPORTS_DIRECTORY")
                                                           : QStringLiteral("USER_DATA_DIRECTORY");
    // The temporary folder is called tmp; the user-data and reports folders are called folder.
    const QString name = kind == QLatin1String("temp") ? QStringLiteral("tmp") : QStringLiteral("folder");
    fixture.set(key, twice + name);
    // Both settings name the same folder, so the temporary directory lies inside the user-data
    // folder.
    if (kind == QLatin1String("overlap"))
        fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), twice + name);

    // The name the program uses: one U+FEFF and the name, relative to the working folder.
    const QString used = mark + name;
    if (kind == QLatin1String("temp"))
        QVERIFY(
            TestFiles::writeFile(used + QStringLiteral("/daxo_ingest"), "a file where the folder belongs"));
    else if (kind == QLatin1String("reports") || kind == QLatin1String("data"))
        QVERIFY(TestFiles::writeFile(used, "a file where the folder belongs"));
    int held = -1;
    // The user-data folder is made private and its lock file held, so the program finds it in use.
    if (kind == QLatin1String("in use")) {
        QVERIFY(QDir().mkpath(used));
        QVERIFY(::chmod(QFile::encodeName(used).constData(), 0700) == 0);
        held = ::open(QFile::encodeName(used + QLatin1Char('/') + QLatin1String(DFolderLock::fileName())),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    // The temporary directory holds the working folder, whose name ends in a byte that is no UTF-8.
    std::unique_ptr<EnteredFolder> inside;
    QByteArray oddFolder;
    QByteArray workBytes;
    // The temporary folder is the fixture's root, so the temporary directory root/daxo_ingest
    // holds the working folder made below.
    if (kind == QLatin1String("not UTF-8")) {
        fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), fixture.root.path());
        const QString temp = fixture.path(QStringLiteral("daxo_ingest"));
        QVERIFY(QDir().mkpath(temp));
        // Raw bytes ending in 0xff, which a QString could not hold, so the folder is made with
        // mkdir.
        oddFolder = QFile::encodeName(temp) + "/w\xff";
        QVERIFY(::mkdir(oddFolder.constData(), 0700) == 0);
        inside.reset(new EnteredFolder(oddFolder));
        QVERIFY(inside->entered);
        // realpath gives the working folder's bytes as the system resolves them.
        char* resolved = ::realpath(".", nullptr);
        QVERIFY(resolved != nullptr);
        // The trailing slash matches how boxes name folders.
        workBytes = QByteArray(resolved) + '/';
        std::free(resolved);
    }

    fixture.create();
    const QStringList boxes = fixture.takeBoxes();
    const DDaxoIngestMainWindow& window = *fixture.window;
    // The folder named first: reports for "reports", user-data for "data" and "in use", otherwise
    // the temporary directory.
    const std::string first = kind == QLatin1String("reports") ? window.getReportsDir().toString()
                              : kind == QLatin1String("data") || kind == QLatin1String("in use")
                                  ? window.getUserDataDir().toString()
                                  : window.getTempDir().toString();
    // The second folder is the working folder for "not UTF-8", read with fromLocal8Bit, and
    // otherwise the user-data folder.
    const QString second = kind == QLatin1String("not UTF-8")
                               ? QString::fromLocal8Bit(workBytes)
                               : shownAsUsed(window.getUserDataDir().toString());
    // Built before destroy, while the window's folders can still be read.
    const QString expected = box.arg(shownAsUsed(first), second);
    fixture.destroy();
    // The boxes from the end are dropped, as only the start's first box is compared.
    fixture.takeBoxes();
    if (held >= 0)
        ::close(held);
    // A name Qt cannot hold would stay behind the fixture.
    inside.reset();
    // The odd folder is removed here after leaving it.
    if (!oddFolder.isEmpty())
        ::rmdir(oddFolder.constData());

    // The used name must start with the three bytes of a single U+FEFF.
    QVERIFY2(kind == QLatin1String("not UTF-8") || first.rfind("\xef\xbb\xbf", 0) == 0, first.c_str());
    // value(0) gives an empty string when no box was raised, so that case fails as a mismatch.
    QCOMPARE(boxes.value(0), expected);
}

// Neither the temporary directory nor the user-data folder can be used: one box names both, each
// with its reason, and the window is not used.
void TestMainWindow::dataFolderToldWithTempDir() {
    MainWindowFixture fixture;
    // Files are written where the temporary directory and the user-data folder belong.
    QVERIFY(TestFiles::writeFile(fixture.tempDir(), "a file where the folder belongs"));
    QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("data")), "a file where the folder belongs"));
    LogCapture capture;
    fixture.create();
    // A single box with one line per folder, each with its reason.
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Failed to delete files / Failed to delete temporary files\n"
                                        "The temporary directory %1/ cannot be used: Not a directory\n"
                                        "The data folder %2/ cannot be used: Not a directory")
                             .arg(fixture.tempDir(), fixture.path(QStringLiteral("data")))});
    QVERIFY(fixture.window->hasContextError());
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create data directory: " +
                                              fixture.path(QStringLiteral("data/")).toStdString()));
    // With the data folder refused, no context is loaded.
    QVERIFY(!capture.contains("Failed to load context"));
    fixture.destroy();
    // The end raises no box, as the window was never used.
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestMainWindow::messageBoxShowsPlainText() {
    // Test mode is off, so a real modal box opens and critical blocks until it is closed.
    DMessageBox::setTestMode(false);
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    // A zero timer fires once the box's own event loop runs, reads the box and closes it.
    QTimer::singleShot(0, [&]() {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no modal box the format stays AutoText, so the check below fails.
        if (box == nullptr)
            return;
        format = box->textFormat();
        text = box->text();
        // accept and done close the box, so critical returns.
        box->accept();
        box->done(QMessageBox::Ok);
    });
    const QMessageBox::StandardButton answer =
        DMessageBox::critical(nullptr, QStringLiteral("Add files error"),
                              QStringLiteral("The file was already added: <b>x</b>.txt"));
    // Plain text makes the <b> tags appear as typed instead of bold.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral("The file was already added: <b>x</b>.txt"));
    Q_UNUSED(answer);

    // The test mode answers from the queue, else with the first button.
    DMessageBox::setTestMode(true);
    // One Cancel is queued; the second call finds the queue empty and gets the first button, Ok.
    DMessageBox::setNextAnswer(QMessageBox::Cancel);
    QCOMPARE(DMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Cancel);
    QCOMPARE(DMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Ok);
    // Test mode records both calls.
    QCOMPARE(DMessageBox::takeRecords().size(), std::size_t(2));
}

// Makes the application object the window needs and runs the private slots in declaration order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
