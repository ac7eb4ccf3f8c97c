/*
 * Tests how DIngestSettings reads an ini file, given by path, into typed values. Each test writes
 * ini bytes (or a FIFO, a symlink, or nothing) into the shared temporary directory and constructs
 * DIngestSettings from that path. It then renders the getters as text through the getters() table
 * and compares them with expected text or with defaults(). initTestCase must run first, because
 * the organisation and application names it sets decide the data location that dataRoot()
 * predicts. Tests that change the working directory or TMPDIR restore them before comparing, so
 * later tests see the original process state.
 */
#include "app/core/DIngestSettings.h"
#include "framework/platform/PlatformProcessInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

#include <sys/stat.h>

namespace {

using Getter = std::function<QString(const DIngestSettings&)>;

// Gives the same "true"/"false" spellings used in defaults() and the data rows, so boolean getters
// compare as plain text.
QString fromBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Every getter, rendered as text, so one table can check any of them.
const std::map<QString, Getter>& getters() {
    // Function-local static, built on first call. std::map keeps the keys sorted, so loops over it
    // run in key order, not declaration order.
    static const std::map<QString, Getter> table = {
        {QStringLiteral("LOG_LEVEL"),
         [](const DIngestSettings& s) { return QString::number(s.getLogLevel()); }},
        {QStringLiteral("DELETE_TEMP_FILES"),
         [](const DIngestSettings& s) { return fromBool(s.getDeleteTempFiles()); }},
        {QStringLiteral("HIDE_CONSOLE_WINDOW"),
         [](const DIngestSettings& s) { return fromBool(s.getHideConsoleWindow()); }},
        {QStringLiteral("ALLOW_EMPTY_METADATA"),
         [](const DIngestSettings& s) { return fromBool(s.getAllowEmptyMetadata()); }},
        {QStringLiteral("AUTO_OPEN_METADATA_EDIT"),
         [](const DIngestSettings& s) { return fromBool(s.getAutoOpenMetadataEdit()); }},
        {QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"),
         [](const DIngestSettings& s) { return fromBool(s.getAutoOpenPackageMetadataEdit()); }},
        {QStringLiteral("COMMIT_SINGLE_PACKAGE"),
         [](const DIngestSettings& s) { return fromBool(s.getCommitSinglePackage()); }},
        {QStringLiteral("ENABLE_FILE_METADATA_EDIT"),
         [](const DIngestSettings& s) { return fromBool(s.getEnableFileMetadataEdit()); }},
        {QStringLiteral("SHOW_ADD_FILES_BUTTON"),
         [](const DIngestSettings& s) { return fromBool(s.getShowAddFilesButton()); }},
        {QStringLiteral("AUTOFILL_LAST_INPUT_PACKAGE_METADATA"),
         [](const DIngestSettings& s) { return fromBool(s.getAutofillLastInputPackageMetadata()); }},
        {QStringLiteral("MAX_BUNDLE_SIZE"),
         [](const DIngestSettings& s) { return QString::number(s.getMaxBundleSize()); }},
        {QStringLiteral("APPLICATION_STYLE_SHEET"),
         [](const DIngestSettings& s) { return fromStd(s.getApplicationStyleSheet()); }},
        {QStringLiteral("TEMP_FILES_DIRECTORY"),
         [](const DIngestSettings& s) { return fromStd(s.getTempFilesDirectory()); }},
        {QStringLiteral("USER_DATA_DIRECTORY"),
         [](const DIngestSettings& s) { return fromStd(s.getUserDataDirectory()); }},
        {QStringLiteral("REPORTS_DIRECTORY"),
         [](const DIngestSettings& s) { return fromStd(s.getReportsDirectory()); }},
        {QStringLiteral("VALIDATE_FILENAME_REGEX"),
         [](const DIngestSettings& s) { return fromStd(s.getValidateFilenameRegex()); }},
        {QStringLiteral("PRIMARY_LOGO"),
         [](const DIngestSettings& s) { return fromStd(s.getPrimaryLogo()); }},
        {QStringLiteral("SECONDARY_LOGO"),
         [](const DIngestSettings& s) { return fromStd(s.getSecondaryLogo()); }},
        {QStringLiteral("RIGHT_LOGO"), [](const DIngestSettings& s) { return fromStd(s.getRightLogo()); }},
        {QStringLiteral("MAIN_WINDOW_TITLE"),
         [](const DIngestSettings& s) { return fromStd(s.getMainWindowTitle()); }},
        {QStringLiteral("MAIN_WINDOW_ICON"),
         [](const DIngestSettings& s) { return fromStd(s.getMainWindowIcon()); }},
        {QStringLiteral("APPLICATION_LANGUAGE"),
         [](const DIngestSettings& s) { return fromStd(s.getApplicationLanguage()); }},
        {QStringLiteral("COMMIT_BUTTON_TEXT"),
         [](const DIngestSettings& s) { return fromStd(s.getCommitButtonText()); }},
    };
    return table;
}

// Predicts the temporary root the default is built on: TMPDIR if set, else /tmp. cleanPath drops a
// trailing slash, so TMPDIR=/var/tmp/ gives /var/tmp.
QString tempRoot() {
    const QByteArray tmp = qgetenv("TMPDIR");
    QString root = tmp.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(QString::fromLocal8Bit(tmp));
    return root;
}

// The default temporary directory lies in the folder that every account shares.
QString ownTempName() {
    // Leading slash so it can be appended straight to a root. A userId() of 1000 gives
    // /daxo_ingest-1000, and with tempRoot() that becomes /tmp/daxo_ingest-1000.
    return QStringLiteral("/daxo_ingest-%1").arg(platform::userId());
}

// Where Qt puts the application data of "Daxo"/"daxo_ingest", worked out from the environment.
QString dataRoot() {
    // Falls back to ~/.local/share when XDG_DATA_HOME is unset or empty. A home of /home/a gives
    // /home/a/.local/share/Daxo/daxo_ingest.
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const QString base = xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share")
                                       : QDir::cleanPath(QString::fromLocal8Bit(xdg));
    return base + QStringLiteral("/Daxo/daxo_ingest");
}

// What a file without any of the keys gives.
std::map<QString, QString> defaults() {
    // Temp has no trailing separator, while data and reports end in "/". An absent LOG_LEVEL gives
    // 3, unlike an unknown or empty level, which gives 1 in the rows below.
    return {
        {QStringLiteral("LOG_LEVEL"), QStringLiteral("3")},
        {QStringLiteral("DELETE_TEMP_FILES"), QStringLiteral("true")},
        {QStringLiteral("HIDE_CONSOLE_WINDOW"), QStringLiteral("true")},
        {QStringLiteral("ALLOW_EMPTY_METADATA"), QStringLiteral("false")},
        {QStringLiteral("AUTO_OPEN_METADATA_EDIT"), QStringLiteral("true")},
        {QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("false")},
        {QStringLiteral("COMMIT_SINGLE_PACKAGE"), QStringLiteral("false")},
        {QStringLiteral("ENABLE_FILE_METADATA_EDIT"), QStringLiteral("true")},
        {QStringLiteral("SHOW_ADD_FILES_BUTTON"), QStringLiteral("true")},
        {QStringLiteral("AUTOFILL_LAST_INPUT_PACKAGE_METADATA"), QStringLiteral("false")},
        {QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("1")},
        {QStringLiteral("APPLICATION_STYLE_SHEET"), QString()},
        {QStringLiteral("TEMP_FILES_DIRECTORY"), tempRoot() + ownTempName()},
        {QStringLiteral("USER_DATA_DIRECTORY"), dataRoot() + QStringLiteral("/")},
        {QStringLiteral("REPORTS_DIRECTORY"), dataRoot() + QStringLiteral("/")},
        {QStringLiteral("VALIDATE_FILENAME_REGEX"), QStringLiteral("[^ ]+")},
        {QStringLiteral("PRIMARY_LOGO"), QString()},
        {QStringLiteral("SECONDARY_LOGO"), QString()},
        {QStringLiteral("RIGHT_LOGO"), QString()},
        {QStringLiteral("MAIN_WINDOW_TITLE"), QString()},
        {QStringLiteral("MAIN_WINDOW_ICON"), QString()},
        {QStringLiteral("APPLICATION_LANGUAGE"), QString()},
        {QStringLiteral("COMMIT_BUTTON_TEXT"), QString()},
    };
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Short-circuits, so it is true only if the open, a complete write and the flush all succeed.
    // Empty bytes still create an empty file, because write returns 0, which equals size 0. The
    // QFile destructor closes the file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Passes the path to DIngestSettings as UTF-8 bytes, which the non-ASCII folder test relies on.
std::string toStd(const QString& path) {
    return path.toUtf8().toStdString();
}

} // namespace

// QtTest runs the private slots in declaration order, feeding each test the rows of its same-named
// _data slot. Every test shares the member directory, which QTemporaryDir deletes when the object
// is destroyed.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void valueFromIniText_data();
    void valueFromIniText();
    void noKeysGiveTheDefaults_data();
    void noKeysGiveTheDefaults();
    void pathIsUtf8AndRelativeToWorkingDirectory();
    void readingLeavesTheFileUnchanged();
    void missingTempFolderFallsBackToTmp_data();
    void missingTempFolderFallsBackToTmp();

private:
    QTemporaryDir dir;
};

void TestSettings::initTestCase() {
    // The names start-up gives Qt; they decide the application data location.
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest"));
    QVERIFY(dir.isValid());
    // Checks only the counts. A key of defaults() absent from getters() still makes at() throw in
    // noKeysGiveTheDefaults.
    QCOMPARE(getters().size(), defaults().size());
}

void TestSettings::valueFromIniText_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Keys go in as Latin-1, since every key name here is ASCII.
    auto row = [](const char* name, const char* ini, const char* key, const QString& expected) {
        QTest::newRow(name) << QByteArray(ini) << QString::fromLatin1(key) << expected;
    };
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");

    // Log level: any case, anything unknown is INFO.
    row("level Warning", "LOG_LEVEL=Warning\n", "LOG_LEVEL", QStringLiteral("2"));
    row("level always", "LOG_LEVEL=always\n", "LOG_LEVEL", QStringLiteral("5"));
    row("level DEBUG", "LOG_LEVEL=DEBUG\n", "LOG_LEVEL", QStringLiteral("0"));
    row("level fatal", "LOG_LEVEL=fatal\n", "LOG_LEVEL", QStringLiteral("4"));
    row("level verbose", "LOG_LEVEL=verbose\n", "LOG_LEVEL", QStringLiteral("1"));
    // A present but empty level counts as unknown and gives 1, while the "other section" row,
    // whose key is not read at all, gives the default 3.
    row("level empty", "LOG_LEVEL=\n", "LOG_LEVEL", QStringLiteral("1"));
    row("level in General", "[General]\nLOG_LEVEL=debug\n", "LOG_LEVEL", QStringLiteral("0"));
    row("level in other section", "[Other]\nLOG_LEVEL=debug\n", "LOG_LEVEL", QStringLiteral("3"));
    // The first LOG_LEVEL comes before any section header, so it counts as General. The one under
    // [Other] is ignored, giving 1 rather than 0.
    row("level before a section", "LOG_LEVEL=info\n[Other]\nLOG_LEVEL=debug\n", "LOG_LEVEL",
        QStringLiteral("1"));

    // Booleans: false only for empty, 0 and false in any case.
    row("bool no", "DELETE_TEMP_FILES=no\n", "DELETE_TEMP_FILES", t);
    row("bool off", "DELETE_TEMP_FILES=off\n", "DELETE_TEMP_FILES", t);
    row("bool FALSE", "DELETE_TEMP_FILES=FALSE\n", "DELETE_TEMP_FILES", f);
    row("bool False", "DELETE_TEMP_FILES=False\n", "DELETE_TEMP_FILES", f);
    row("bool 0", "DELETE_TEMP_FILES=0\n", "DELETE_TEMP_FILES", f);
    row("bool empty", "DELETE_TEMP_FILES=\n", "DELETE_TEMP_FILES", f);
    row("bool true over false default", "ALLOW_EMPTY_METADATA=true\n", "ALLOW_EMPTY_METADATA", t);
    row("bool 1", "ALLOW_EMPTY_METADATA=1\n", "ALLOW_EMPTY_METADATA", t);
    row("bool yes", "ALLOW_EMPTY_METADATA=yes\n", "ALLOW_EMPTY_METADATA", t);
    // Each key against its default, so a swapped key name shows.
    row("HIDE_CONSOLE_WINDOW", "HIDE_CONSOLE_WINDOW=false\n", "HIDE_CONSOLE_WINDOW", f);
    row("AUTO_OPEN_METADATA_EDIT", "AUTO_OPEN_METADATA_EDIT=false\n", "AUTO_OPEN_METADATA_EDIT", f);
    row("AUTO_OPEN_PACKAGE_METADATA_EDIT", "AUTO_OPEN_PACKAGE_METADATA_EDIT=true\n",
        "AUTO_OPEN_PACKAGE_METADATA_EDIT", t);
    row("COMMIT_SINGLE_PACKAGE", "COMMIT_SINGLE_PACKAGE=true\n", "COMMIT_SINGLE_PACKAGE", t);
    row("ENABLE_FILE_METADATA_EDIT", "ENABLE_FILE_METADATA_EDIT=false\n", "ENABLE_FILE_METADATA_EDIT", f);
    row("SHOW_ADD_FILES_BUTTON", "SHOW_ADD_FILES_BUTTON=false\n", "SHOW_ADD_FILES_BUTTON", f);
    row("AUTOFILL_LAST_INPUT_PACKAGE_METADATA", "AUTOFILL_LAST_INPUT_PACKAGE_METADATA=true\n",
        "AUTOFILL_LAST_INPUT_PACKAGE_METADATA", t);
    // Setting one boolean must leave another at its default.
    row("other bool keys untouched", "DELETE_TEMP_FILES=false\n", "HIDE_CONSOLE_WINDOW", t);

    // Bundle size: not a whole number reads as 0, which the record does not check.
    row("size 25", "MAX_BUNDLE_SIZE=25\n", "MAX_BUNDLE_SIZE", QStringLiteral("25"));
    // Surrounding blanks are trimmed before the number is parsed.
    row("size blanks", "MAX_BUNDLE_SIZE=  7  \n", "MAX_BUNDLE_SIZE", QStringLiteral("7"));
    row("size negative", "MAX_BUNDLE_SIZE=-3\n", "MAX_BUNDLE_SIZE", QStringLiteral("-3"));
    row("size abc", "MAX_BUNDLE_SIZE=abc\n", "MAX_BUNDLE_SIZE", QStringLiteral("0"));
    row("size 2.5", "MAX_BUNDLE_SIZE=2.5\n", "MAX_BUNDLE_SIZE", QStringLiteral("0"));
    row("size empty", "MAX_BUNDLE_SIZE=\n", "MAX_BUNDLE_SIZE", QStringLiteral("0"));
    // 2147483647 is the largest 32-bit int and still reads back.
    row("size largest", "MAX_BUNDLE_SIZE=2147483647\n", "MAX_BUNDLE_SIZE", QStringLiteral("2147483647"));
    // Values past the int range give 0. The next row's 4294967297 is 2^32+1, which would read as 1
    // if the value were truncated to 32 bits, and it too must give 0.
    row("size beyond 32 bits", "MAX_BUNDLE_SIZE=3000000000\n", "MAX_BUNDLE_SIZE", QStringLiteral("0"));
    row("size wrapping to 1", "MAX_BUNDLE_SIZE=4294967297\n", "MAX_BUNDLE_SIZE", QStringLiteral("0"));

    // Folders: the suffix is appended to whatever the key yields.
    row("temp folder", "TEMP_FILES_DIRECTORY=/work\n", "TEMP_FILES_DIRECTORY",
        QStringLiteral("/work/daxo_ingest"));
    row("temp folder with separator", "TEMP_FILES_DIRECTORY=/work/\n", "TEMP_FILES_DIRECTORY",
        QStringLiteral("/work//daxo_ingest"));
    row("temp folder empty", "TEMP_FILES_DIRECTORY=\n", "TEMP_FILES_DIRECTORY",
        QStringLiteral("/daxo_ingest"));
    row("data folder", "USER_DATA_DIRECTORY=/data\n", "USER_DATA_DIRECTORY", QStringLiteral("/data/"));
    row("data folder empty", "USER_DATA_DIRECTORY=\n", "USER_DATA_DIRECTORY", QStringLiteral("/"));
    row("data folder relative", "USER_DATA_DIRECTORY=./data\n", "USER_DATA_DIRECTORY",
        QStringLiteral("./data/"));
    row("reports folder with separator", "REPORTS_DIRECTORY=/reports/\n", "REPORTS_DIRECTORY",
        QStringLiteral("/reports//"));
    // The raw UTF-8 bytes in the ini must decode to the QString literal, not be read as Latin-1.
    row("reports folder non-ASCII", "REPORTS_DIRECTORY=/r\xC3\xA9ports\n", "REPORTS_DIRECTORY",
        QStringLiteral("/r\u00E9ports/"));
    row("reports leaves data default", "REPORTS_DIRECTORY=/reports\n", "USER_DATA_DIRECTORY",
        dataRoot() + QStringLiteral("/"));

    // Texts: UTF-8, and a present empty value is not the default.
    row("regex", "VALIDATE_FILENAME_REGEX=[A-Za-z0-9_.-]+\n", "VALIDATE_FILENAME_REGEX",
        QStringLiteral("[A-Za-z0-9_.-]+"));
    // A present empty value stays empty rather than falling back to "[^ ]+".
    row("regex empty", "VALIDATE_FILENAME_REGEX=\n", "VALIDATE_FILENAME_REGEX", QString());
    // The unquoted comma must come back as one string, the full text.
    row("regex with comma", "VALIDATE_FILENAME_REGEX=[a-z]{1,3}\n", "VALIDATE_FILENAME_REGEX",
        QStringLiteral("[a-z]{1,3}"));
    // The surrounding double quotes are stripped, and the semicolon, comma and blank inside them
    // stay part of the value.
    row("regex quoted", "VALIDATE_FILENAME_REGEX=\"[^;]{1, 3}\"\n", "VALIDATE_FILENAME_REGEX",
        QStringLiteral("[^;]{1, 3}"));
    row("style sheet quoted", "APPLICATION_STYLE_SHEET=\"QWidget { color: red; }\"\n",
        "APPLICATION_STYLE_SHEET", QStringLiteral("QWidget { color: red; }"));
    row("title non-ASCII", "MAIN_WINDOW_TITLE=Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC\n", "MAIN_WINDOW_TITLE",
        QStringLiteral("Gr\u00FC\u00DFe \u20AC"));
    row("title with comma", "MAIN_WINDOW_TITLE=Ingest,Inc\n", "MAIN_WINDOW_TITLE",
        QStringLiteral("Ingest,Inc"));
    row("primary logo", "PRIMARY_LOGO=images/one.png\n", "PRIMARY_LOGO", QStringLiteral("images/one.png"));
    row("secondary logo", "SECONDARY_LOGO=images/two.png\n", "SECONDARY_LOGO",
        QStringLiteral("images/two.png"));
    row("right logo", "RIGHT_LOGO=images/three.png\n", "RIGHT_LOGO", QStringLiteral("images/three.png"));
    row("icon", "MAIN_WINDOW_ICON=icon.ico\n", "MAIN_WINDOW_ICON", QStringLiteral("icon.ico"));
    row("language", "APPLICATION_LANGUAGE=de\n", "APPLICATION_LANGUAGE", QStringLiteral("de"));
    row("commit text", "COMMIT_BUTTON_TEXT=Send\n", "COMMIT_BUTTON_TEXT", QStringLiteral("Send"));
    // Checked on the second key, so a stray carriage return left on either line would show up in
    // the value or break the key.
    row("CRLF line ends", "MAIN_WINDOW_TITLE=Ingest\r\nAPPLICATION_LANGUAGE=fr\r\n", "APPLICATION_LANGUAGE",
        QStringLiteral("fr"));
}

void TestSettings::valueFromIniText() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // A file of its own per row: Qt caches an ini file by name, size and time stamp.
    static int row = 0;
    const QString path = dir.filePath(QStringLiteral("table%1.ini").arg(++row));
    QVERIFY(writeFile(path, ini));
    const DIngestSettings settings(toStd(path));
    // find plus QVERIFY fails the row cleanly on a mistyped key, where at() would throw instead.
    const auto getter = getters().find(key);
    QVERIFY(getter != getters().end());
    QCOMPARE(getter->second(settings), expected);
}

void TestSettings::noKeysGiveTheDefaults_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("special"); // what stands in place of the file: "fifo", or a device's path
    QTest::newRow("empty file") << true << QByteArray() << "";
    QTest::newRow("comments and other keys")
        << true << QByteArray("; comment\nOTHER=1\n[Other]\nLOG_LEVEL=debug\n") << "";
    QTest::newRow("lower-case keys") << true << QByteArray("log_level=debug\nmax_bundle_size=9\n") << "";
    QTest::newRow("missing file") << false << QByteArray() << "";
    // The length is given because the bytes start with a zero, at which the plain char-pointer
    // constructor would stop. That is 4 escaped bytes plus 8 for " garbage". fromRawData does not
    // copy, and the literal has static storage.
    QTest::newRow("not an ini file") << true << QByteArray::fromRawData("\x00\x01\xFF\xFE garbage", 12) << "";
    // Reading these would never end.
    QTest::newRow("FIFO") << true << QByteArray() << "fifo";
    QTest::newRow("link to an endless device") << true << QByteArray() << "/dev/zero";
}

void TestSettings::noKeysGiveTheDefaults() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, ini);
    QFETCH(QString, special);

    static int row = 0;
    const QString path = dir.filePath(QStringLiteral("defaults%1.ini").arg(++row));
    // A FIFO is created with mode 0600. Another special value becomes the target of a symlink at
    // path, while "missing file" writes nothing at all.
    if (special == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (!special.isEmpty())
        QVERIFY(QFile::link(special, path));
    else if (exists)
        QVERIFY(writeFile(path, ini));
    const DIngestSettings settings(toStd(path));
    // Every key of defaults() is checked, so the table's rows need no per-key expectations.
    for (const auto& entry : defaults()) {
        const QString key = entry.first;
        QCOMPARE(getters().at(key)(settings), entry.second);
    }
    // Reading must not create the file. A missing path stays missing, and the FIFO and the link
    // count as existing.
    QCOMPARE(QFileInfo::exists(path), exists);
}

void TestSettings::pathIsUtf8AndRelativeToWorkingDirectory() {
    // A non-ASCII folder name checks that the UTF-8 path from toStd() is decoded as UTF-8 when the
    // file is opened.
    const QString sub = QStringLiteral("d\u00FCr");
    QVERIFY(QDir(dir.path()).mkpath(sub));
    QVERIFY(writeFile(dir.filePath(sub + QStringLiteral("/conf.ini")), "COMMIT_BUTTON_TEXT=Go\n"));

    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const DIngestSettings settings(toStd(sub + QStringLiteral("/conf.ini")));
    // The old directory comes back before the getter runs, so the test passes only if the value
    // was read while the relative path was still resolvable. Restoring before any QCOMPARE also
    // keeps a failure from leaving the process in the wrong directory.
    QVERIFY(QDir::setCurrent(saved));
    QCOMPARE(settings.getCommitButtonText(), std::string("Go"));
}

void TestSettings::readingLeavesTheFileUnchanged() {
    // Odd but valid content that a rewrite would normalise: comments, blanks, order, CRLF.
    const QByteArray ini("; site settings\r\n"
                         "MAX_BUNDLE_SIZE = 4\r\n"
                         "LOG_LEVEL=debug\r\n"
                         "\r\n"
                         "[General]\r\n"
                         "MAIN_WINDOW_TITLE=\"Ingest, test\"\r\n"
                         "[Other]\r\n"
                         "x=1\r\n");
    // A directory of its own, so the entry list holds only this file and would reveal any backup
    // or lock file that reading left behind.
    QTemporaryDir own;
    QVERIFY(own.isValid());
    const QString path = own.filePath(QStringLiteral("daxo_ingest.ini"));
    QVERIFY(writeFile(path, ini));
    // A fixed time in the past, so any write during reading would move the modification time away
    // from it.
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    const QStringList entriesBefore =
        QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    const DIngestSettings first(toStd(path));
    // A second reader of the unchanged file must give exactly the first one's values.
    const DIngestSettings second(toStd(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ini);
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), past);
    QCOMPARE(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entriesBefore);

    // The spaces around "=" are trimmed. The quoted title after [General] keeps its comma, and the
    // key in [Other] is ignored.
    QCOMPARE(first.getMaxBundleSize(), 4);
    QCOMPARE(first.getLogLevel(), 0);
    QCOMPARE(first.getMainWindowTitle(), std::string("Ingest, test"));
    for (const auto& entry : getters())
        QCOMPARE(entry.second(second), entry.second(first));
}

// Qt reports no temporary location when TMPDIR names a missing folder; the default must not then
// become a folder at the root. A configured folder is used as given.
void TestSettings::missingTempFolderFallsBackToTmp_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    // The expectation spells out /tmp instead of using tempRoot(), because TMPDIR is overridden
    // during construction.
    QTest::newRow("default") << QByteArray() << QStringLiteral("/tmp") + ownTempName();
    QTest::newRow("configured") << QByteArray("TEMP_FILES_DIRECTORY=/work\n")
                                << QStringLiteral("/work/daxo_ingest");
}

void TestSettings::missingTempFolderFallsBackToTmp() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    const QString path = dir.filePath(QStringLiteral("missing-tmp.ini"));
    QVERIFY(writeFile(path, ini));
    const QByteArray previous = qgetenv("TMPDIR");
    // The folder is never created, so TMPDIR names a missing folder.
    qputenv("TMPDIR", dir.filePath(QStringLiteral("no-such-folder")).toLocal8Bit());
    const DIngestSettings settings(toStd(path));
    // qgetenv returns a null array only when the variable was unset, so an unset TMPDIR is unset
    // again rather than set to empty. This restore comes before QCOMPARE, which returns early on
    // failure.
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    QCOMPARE(QString::fromStdString(settings.getTempFilesDirectory()), expected);
}

// Creates a QCoreApplication without a GUI and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
