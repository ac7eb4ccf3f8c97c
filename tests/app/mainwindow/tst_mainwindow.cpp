// The main window's form and construction: settings against what the window shows, the clean-up of
// the temporary directory, and the message-box seam.
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using ZRVN::DDaxoIngestMainWindow;

namespace {
template <typename T> T* child(DDaxoIngestMainWindow& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

QString savePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}
} // namespace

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
    void unsafeTempDir_data();
    void unsafeTempDir();
    void openTempDirTightened();
    void secondWindowOnSameFolders_data();
    void secondWindowOnSameFolders();
    void messageBoxShowsPlainText();
};

void TestMainWindow::form() {
    MainWindowFixture fixture;
    DDaxoIngestMainWindow& window = fixture.create();

    QCOMPARE(window.size(), QSize(685, 516));
    QCOMPARE(window.windowTitle(), QStringLiteral("Daxo Ingest"));
    QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(216, 213, 205));
    QCOMPARE(window.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    QCOMPARE(window.palette().color(QPalette::Disabled, QPalette::Base), QColor(216, 213, 205));

    QCOMPARE(child<QLabel>(window, "primaryLogo")->size(), QSize(323, 106));
    QCOMPARE(child<QLabel>(window, "secondaryLogo")->maximumSize(), QSize(1, 1));
    QCOMPARE(child<QLabel>(window, "rightLogo")->maximumSize(), QSize(338, 106));
    QVERIFY(!child<QLabel>(window, "primaryLogo")->pixmap(Qt::ReturnByValue).isNull());

    QTreeWidget* tree = child<QTreeWidget>(window, "treeWidget");
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->columnCount(), 1);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

    QPlainTextEdit* view = child<QPlainTextEdit>(window, "informationView");
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->font().family(), QStringLiteral("Courier New"));

    QPushButton* placeHolder = child<QPushButton>(window, "placeHolderButton");
    QVERIFY(placeHolder->isHidden());
    QVERIFY(placeHolder->sizePolicy().retainSizeWhenHidden());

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

    QTest::newRow("defaults") << ""
                              << ""
                              << "Daxo Ingest"
                              << "" << true << true << true;
    QTest::newRow("title") << "MAIN_WINDOW_TITLE"
                           << "Scans 2021"
                           << "Scans 2021"
                           << "" << true << true << true;
    QTest::newRow("commit text") << "COMMIT_BUTTON_TEXT"
                                 << "Go"
                                 << "Daxo Ingest"
                                 << "Go" << true << true << true;
    QTest::newRow("no add button") << "SHOW_ADD_FILES_BUTTON"
                                   << "false"
                                   << "Daxo Ingest"
                                   << "" << false << true << true;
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
    if (!key.isEmpty())
        fixture.set(key, value);
    DDaxoIngestMainWindow& window = fixture.create();

    QCOMPARE(window.windowTitle(), title);
    QPushButton* commit = child<QPushButton>(window, "commitButton");
    QCOMPARE(commit->text(), commitText);
    if (commitText.isEmpty()) {
        QVERIFY(!commit->icon().isNull());
        QCOMPARE(commit->iconSize(), QSize(51, 39));
        QCOMPARE(commit->minimumSize(), QSize(51, 39));
        QCOMPARE(commit->maximumSize(), QSize(51, 39));
    } else {
        QVERIFY(commit->icon().isNull());
        const QSize expected = commit->sizeHint() + QSize(10, 10);
        QCOMPARE(commit->minimumSize(), expected);
        QCOMPARE(commit->maximumSize(), expected);
    }
    QCOMPARE(!child<QPushButton>(window, "addFilesButton")->isHidden(), addVisible);
    QCOMPARE(!child<QPushButton>(window, "editMetadataButton")->isHidden(), editVisible);

    // A double click on a folder without files reaches the metadata editing only when it is enabled.
    DIngestFileList list;
    list.addFile(DIngestFile(fixture.path(QStringLiteral("in/")).toStdString(), FILE_TYPE_DIRECTORY, 0, -2));
    window.setFileList(list);
    window.updateGui();
    QTreeWidget* tree = child<QTreeWidget>(window, "treeWidget");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    QVERIFY(item != nullptr);
    item->setSelected(true);
    LogCapture capture(LOG_INFO);
    emit tree->itemDoubleClicked(item, 0);
    QCOMPARE(capture.hasMessage(LOG_INFO, "No files were selected"), doubleClickConnected);
}

void TestMainWindow::logos_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QSize>("picture"); // invalid: the file is missing
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("secondary loaded") << "SECONDARY_LOGO"
                                      << "secondaryLogo" << QSize(200, 50) << QSize(200, 50) << "";
    QTest::newRow("primary loaded") << "PRIMARY_LOGO"
                                    << "primaryLogo" << QSize(40, 30) << QSize(40, 30) << "";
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
    if (picture.isValid())
        savePicture(path, picture.width(), picture.height());
    fixture.set(key, path);
    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();

    QLabel* logo = window.findChild<QLabel*>(label);
    QCOMPARE(logo->maximumSize(), expected);
    QCOMPARE(logo->minimumSize(), expected);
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

    QTest::newRow("primary FIFO") << "PRIMARY_LOGO"
                                  << "primaryLogo" << QSize(323, 106)
                                  << "Failed to load primary logo: " << true;
    QTest::newRow("secondary device")
        << "SECONDARY_LOGO"
        << "secondaryLogo" << QSize(1, 1) << "Failed to load secondary logo: " << false;
    QTest::newRow("right FIFO") << "RIGHT_LOGO"
                                << "rightLogo" << QSize(338, 106) << "Failed to load right logo: " << true;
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
    const QImage formIcon = fixture.create().windowIcon().pixmap(16, 16).toImage();
    const QString path = fixture.path(QStringLiteral("picture"));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    fixture.set(key, path);
    LogCapture capture;
    DDaxoIngestMainWindow& window = fixture.create();

    if (label.isEmpty()) {
        QCOMPARE(window.windowIcon().pixmap(16, 16).toImage(), formIcon);
        QVERIFY(capture.messages(LOG_ERROR).empty());
        return;
    }
    QLabel* logo = window.findChild<QLabel*>(label);
    QCOMPARE(logo->maximumSize(), expected);
    QCOMPARE(capture.messages(LOG_ERROR), std::vector<std::string>{error.toStdString() + path.toStdString()});
}

void TestMainWindow::cleanupAtStartAndEnd_data() {
    QTest::addColumn<QString>("deleteTempFiles");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("default") << "" << true;
    QTest::newRow("disabled") << "false" << false;
}

void TestMainWindow::cleanupAtStartAndEnd() {
    QFETCH(QString, deleteTempFiles);
    QFETCH(bool, emptied);

    MainWindowFixture fixture;
    if (!deleteTempFiles.isEmpty())
        fixture.set(QStringLiteral("DELETE_TEMP_FILES"), deleteTempFiles);
    const QString leftOver = fixture.tempDir() + QStringLiteral("/transaction_3/context1234");
    QVERIFY(TestFiles::writeFile(leftOver, "x"));
    QFile::setPermissions(fixture.tempDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    fixture.create();
    QCOMPARE(QFileInfo::exists(leftOver), !emptied);
    QVERIFY(QFileInfo(fixture.path(QStringLiteral("data"))).isDir());
    QVERIFY(QFileInfo(fixture.path(QStringLiteral("reports"))).isDir());
    QVERIFY(fixture.takeBoxes().isEmpty());

    // What the run leaves in the temporary directory goes with the window.
    const QString duringRun = fixture.tempDir() + QStringLiteral("/transaction_4/file");
    QVERIFY(TestFiles::writeFile(duringRun, "y"));
    fixture.destroy();
    QCOMPARE(QFileInfo::exists(duringRun), !emptied);
    QVERIFY(QFileInfo(fixture.tempDir()).isDir());
}

void TestMainWindow::unsafeTempDir_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("file") << "file";
}

void TestMainWindow::unsafeTempDir() {
    QFETCH(QString, kind);
    MainWindowFixture fixture;
    const QString elsewhere = fixture.path(QStringLiteral("elsewhere"));
    const QString precious = elsewhere + QStringLiteral("/precious.txt");
    QVERIFY(TestFiles::writeFile(precious, "keep"));
    QDir().mkpath(fixture.path(QStringLiteral("tmp")));
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, fixture.tempDir()));
    else
        QVERIFY(TestFiles::writeFile(fixture.tempDir(), "not a folder"));

    LogCapture capture;
    fixture.create();
    QVERIFY(fixture.takeBoxes().contains(
        QStringLiteral("Failed to delete files / Failed to delete temporary files")));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to delete temporary files"));
    QVERIFY(capture.hasMessage(LOG_ERROR,
                               "Failed to create temp directory: " + fixture.tempDir().toStdString() + "/"));
    fixture.destroy();
    QVERIFY(QFileInfo::exists(precious));
}

// A temporary directory of ours that others may write into is closed to them before use.
void TestMainWindow::openTempDirTightened() {
    MainWindowFixture fixture;
    QVERIFY(QDir().mkpath(fixture.tempDir()));
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(
        fixture.tempDir(), owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    fixture.create();
    QVERIFY(fixture.takeBoxes().isEmpty());
    QCOMPARE(QFile::permissions(fixture.tempDir()) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             owner);
}

// A second program on the same folders (here a second window of this process) stops with a box that
// names the folder and neither empties nor writes anything of the first one's.
void TestMainWindow::secondWindowOnSameFolders_data() {
    QTest::addColumn<QString>("shared");
    QTest::newRow("both folders") << "both";
    QTest::newRow("only the user-data folder") << "data";
}

void TestMainWindow::secondWindowOnSameFolders() {
    QFETCH(QString, shared);
    MainWindowFixture fixture;
    fixture.create();
    QVERIFY(fixture.takeBoxes().isEmpty());
    const QString inUse = fixture.tempDir() + QStringLiteral("/transaction_0/context1");
    QVERIFY(TestFiles::writeFile(inUse, "running"));
    const QByteArray context = TestFiles::readFile(fixture.contextPath());
    QVERIFY(!context.isEmpty());

    QString folder = fixture.tempDir() + QLatin1Char('/');
    if (shared == QLatin1String("data")) {
        fixture.set(QStringLiteral("TEMP_FILES_DIRECTORY"), fixture.path(QStringLiteral("tmp2")));
        folder = fixture.path(QStringLiteral("data/"));
    }
    fixture.writeIni();
    DIngestSettings settings(fixture.iniPath().toStdString());
    LogCapture capture;
    std::unique_ptr<DDaxoIngestMainWindow> second(new DDaxoIngestMainWindow(&settings));
    QCOMPARE(fixture.takeBoxes(),
             QStringList{QStringLiteral("Folder in use / The folder %1 is used by another "
                                        "running program")
                             .arg(folder)});
    QVERIFY(capture.hasMessage(LOG_ERROR, "Folder is in use by another instance: " + folder.toStdString()));
    QVERIFY(second->hasContextError());
    QVERIFY(!second->saveContext());
    second.reset();
    QVERIFY(fixture.takeBoxes().isEmpty());
    QVERIFY(QFileInfo::exists(inUse));
    QCOMPARE(TestFiles::readFile(fixture.contextPath()), context);

    // Once the first has ended, the folders are free again.
    fixture.destroy();
    second.reset(new DDaxoIngestMainWindow(&settings));
    QVERIFY(!second->hasContextError());
    QVERIFY(fixture.takeBoxes().isEmpty());
}

void TestMainWindow::messageBoxShowsPlainText() {
    DMessageBox::setTestMode(false);
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&]() {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        format = box->textFormat();
        text = box->text();
        box->accept();
        box->done(QMessageBox::Ok);
    });
    const QMessageBox::StandardButton answer =
        DMessageBox::critical(nullptr, QStringLiteral("Add files error"),
                              QStringLiteral("The file was already added: <b>x</b>.txt"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral("The file was already added: <b>x</b>.txt"));
    Q_UNUSED(answer);

    // The test mode answers from the queue, else with the first button.
    DMessageBox::setTestMode(true);
    DMessageBox::setNextAnswer(QMessageBox::Cancel);
    QCOMPARE(DMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Cancel);
    QCOMPARE(DMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), QMessageBox::Ok);
    QCOMPARE(DMessageBox::takeRecords().size(), std::size_t(2));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
