// The example PHP scripts of examples/ run by the real interpreter on script contexts written by the
// program's own writers.
#include "framework/DScriptContext.h"
#include "model/DMetadataItemGroupList.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ProcessUmask.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString examplesDir() {
    return QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/examples/");
}

// The "metadata" element as the commit hands it to the script.
std::string metadataText(const DMetadataItemGroupList& list) {
    std::ostringstream out;
    return list.write(out, false) ? out.str() : std::string("<write failed>");
}

DMetadataItemGroupList metadataOf(const QStringList& values) {
    DMetadataItemGroup archive("archive");
    for (int i = 0; i < values.size(); ++i)
        archive.addItem(DMetadataItem("item" + std::to_string(i), values[i].toStdString()));
    // A group name that the writer escapes, and items named like the context's own elements.
    DMetadataItemGroup other("a \"quoted\" & <odd> name");
    other.addItem(DMetadataItem("value", values.isEmpty() ? std::string() : values.last().toStdString()));
    other.addItem(DMetadataItem("values", "v"));
    DMetadataItemGroupList list;
    list.addGroup(archive);
    list.addGroup(other);
    return list;
}

// Runs php in folder; standard output and error together.
bool runPhp(const QString& folder, const QStringList& arguments, QByteArray& output) {
    QProcess php;
    php.setWorkingDirectory(folder);
    php.setProcessChannelMode(QProcess::MergedChannels);
    php.start(QStandardPaths::findExecutable(QStringLiteral("php")), arguments);
    if (!php.waitForFinished(60000))
        return false;
    output = php.readAll();
    return php.exitStatus() == QProcess::NormalExit;
}

QJsonArray jsonValues(const std::vector<std::string>& values) {
    QJsonArray out;
    for (const std::string& value : values)
        out.append(QString::fromStdString(value));
    return out;
}

// Closes a descriptor however the test ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A folder with the example commit script, running it on one transaction's entries.
class CommitWork {
public:
    struct Entry {
        std::string relative; // a folder ends with "/"
        std::string metadata;
    };

    CommitWork() {
        ok = ok &&
             work.copyExampleScripts({QStringLiteral("commit-transaction.php"),
                                      QStringLiteral("cleanup-transaction.php"),
                                      QStringLiteral("script-context.inc.php")}) &&
             QDir().mkpath(path(QStringLiteral("tmp/transaction_3/")));
    }
    QString path(const QString& relative) const { return work.path(relative); }

    // The commit script's arguments for one transaction of entries below in/, as added by the folder
    // in/; empty when the context cannot be written.
    QStringList arguments(const std::vector<Entry>& entries, const std::string& packageMetadata) {
        DScriptContext context = transactionContext();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string& relative = entries[i].relative;
            const bool folder = relative.back() == '/';
            context.addParameterValue("FilePaths", path(QString::fromStdString(relative)).toStdString());
            context.addParameterValue("RelativeFilePaths", relative);
            context.addParameterValue("FileItemTypes", folder ? "directory" : "file");
            context.addParameterValue("FileIds", std::to_string(i));
            context.addParameterValue("ParentFileIds", i == 0 ? "-2" : "0");
            context.addParameterValue("FileMetadata", entries[i].metadata);
        }
        context.addParameterValue("PackageMetadata", packageMetadata);
        return scriptArguments(QStringLiteral("commit-transaction.php"), context);
    }

    QByteArray run(const std::vector<Entry>& entries, const std::string& packageMetadata) {
        return runWith(arguments(entries, packageMetadata));
    }

    // Runs the script while it copies the file entry waiting, a FIFO made here that is held open: plant
    // runs once the file's delivered name is there, then the copy ends with the FIFO's content "first".
    QByteArray runWhileCopying(const std::vector<Entry>& entries, const QString& waiting,
                               const std::function<void()>& plant) {
        const QByteArray source = QFile::encodeName(path(waiting));
        if (::mkfifo(source.constData(), 0600) != 0)
            return QByteArray("<no FIFO>");
        // Read and write, so that neither end waits for the other to open.
        Descriptor fifo;
        fifo.fd = ::open(source.constData(), O_RDWR | O_CLOEXEC);
        const QStringList args = arguments(entries, metadataText(DMetadataItemGroupList()));
        if (fifo.fd < 0 || args.isEmpty())
            return QByteArray("<not run>");

        QProcess php;
        php.setProcessChannelMode(QProcess::MergedChannels);
        php.start(QStandardPaths::findExecutable(QStringLiteral("php")), args);
        const QString delivered = path(QStringLiteral("archive/3/files/") + waiting);
        const bool copying = QTest::qWaitFor([&]() { return QFileInfo::exists(delivered); }, 60000);
        if (copying)
            plant();
        const bool written = ::write(fifo.fd, "first", 5) == 5;
        ::close(fifo.fd);
        fifo.fd = -1;
        if (!php.waitForFinished(60000))
            return QByteArray("<not finished>");
        if (!copying || !written)
            return QByteArray("<not planted while copying>");
        return php.readAll();
    }

    // The clean-up script after the transaction failed.
    QByteArray runCleanup() {
        return runWith(scriptArguments(QStringLiteral("cleanup-transaction.php"), transactionContext()));
    }

    // The archive as the guide sets it up for two operators of one group: a folder of the other
    // user's group with the setgid and sticky bits, in a working folder the other user may enter.
    bool shareArchive() {
        const QByteArray archive = QFile::encodeName(path(QStringLiteral("archive")));
        return ::chmod(QFile::encodeName(work.path()).constData(), 0755) == 0 &&
               ::mkdir(archive.constData(), 0777) == 0 &&
               ::chown(archive.constData(), 0, OtherUser::Id) == 0 &&
               ::chmod(archive.constData(), 03775) == 0;
    }

    // The shared archive, and theirs/, a folder of the other user's where what they plant leads.
    bool shareWithOther() {
        const QByteArray folder = QFile::encodeName(path(QStringLiteral("theirs")));
        return shareArchive() && ::mkdir(folder.constData(), 0755) == 0 &&
               ::chown(folder.constData(), OtherUser::Id, OtherUser::Id) == 0;
    }

    ScriptFolder work;
    bool ok = work.isValid();

private:
    DScriptContext transactionContext() const {
        DScriptContext context;
        context.addParameterValue("TempFileDirectory",
                                  path(QStringLiteral("tmp/transaction_3/")).toStdString());
        return context;
    }

    QStringList scriptArguments(const QString& script, const DScriptContext& context) const {
        const QString contextPath = path(QStringLiteral("tmp/context-") + script);
        if (!context.write(contextPath.toStdString()))
            return {};
        return {QStringLiteral("-f"), script, QStringLiteral("--"), QString(), contextPath};
    }

    QByteArray runWith(const QStringList& args) const {
        QByteArray output;
        if (args.isEmpty() || !runPhp(work.path(), args, output))
            return QByteArray("<not run>");
        return output;
    }
};

// The names below folder that are links or not the operator's own.
QStringList namesOfOthers(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(name).constData(), &info) != 0 || S_ISLNK(info.st_mode) ||
            info.st_uid != ::geteuid())
            found << name;
    }
    return found;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class TestExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsContext_data();
    void readsContext();
    void metadataOfSameNamedFile();
    void sameNameTwice();
    void archiveMade_data();
    void archiveMade();
    void linkedFolder();
    void sharedArchive_data();
    void sharedArchive();
    void linkPlantedWhileCopying();
    void plantedWhileCopying_data();
    void plantedWhileCopying();
    void deliveryFolderMadeFirst_data();
    void deliveryFolderMadeFirst();
};

void TestExamples::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
        QFAIL("php is not installed");
}

void TestExamples::readsContext_data() {
    QTest::addColumn<QStringList>("values"); // item values of the metadata

    QTest::newRow("plain") << QStringList{QStringLiteral("Annual report")};
    QTest::newRow("empty") << QStringList{QString()};
    QTest::newRow("cdata start") << QStringList{QStringLiteral("a <![CDATA[ b")};
    QTest::newRow("cdata end") << QStringList{QStringLiteral("x]]>y")};
    QTest::newRow("value end tag") << QStringList{QStringLiteral("</value>")};
    QTest::newRow("metadata end tag") << QStringList{QStringLiteral("</metadata>")};
    QTest::newRow("split look-alike") << QStringList{QStringLiteral("]]><![CDATA[")};
    QTest::newRow("all in one value") << QStringList{QStringLiteral("<![CDATA[ ]]> </value> </metadata>")};
    QTest::newRow("tails of the layout")
        << QStringList{QStringLiteral("<![CDATA["), QStringLiteral("]]></value></values></parameter>"),
                       QStringLiteral("    </metadata>\n]]></value>"), QStringLiteral("]]]]>>")};
    // The writer puts these between two sections as references.
    QTest::newRow("carriage returns") << QStringList{QStringLiteral("\rl1\r\nl2\r\r"), QStringLiteral("\r")};
    QTest::newRow("carriage return next to ]]>") << QStringList{QStringLiteral("]]>\r]]\r>")};
}

void TestExamples::readsContext() {
    QFETCH(QStringList, values);
    ScriptFolder folder;
    QVERIFY(folder.isValid());

    const std::string fileMetadata = metadataText(metadataOf(values));
    const std::string emptyMetadata = metadataText(DMetadataItemGroupList());
    const std::string packageMetadata = metadataText(metadataOf(QStringList(values.mid(0, 1))));
    DScriptContext context;
    context.addParameterValue("TempFileDirectory", "/t/transaction_1/");
    for (const char* path : {"/in/a.txt", "/in/b</value>.txt"})
        context.addParameterValue("FilePaths", path);
    context.addParameterValue("FileMetadata", fileMetadata);
    context.addParameterValue("FileMetadata", emptyMetadata);
    context.addParameterValue("PackageMetadata", packageMetadata);
    const QString contextPath = folder.path(QStringLiteral("context"));
    QVERIFY(context.write(contextPath.toStdString()));

    QVERIFY(TestFiles::writeFile(folder.path(QStringLiteral("probe.php")),
                                 "<?php\nrequire $argv[1];\n"
                                 "echo json_encode(daxo_read_script_context($argv[2]));\n"));
    QByteArray output;
    QVERIFY(runPhp(folder.path(),
                   {QStringLiteral("-f"), QStringLiteral("probe.php"), QStringLiteral("--"),
                    examplesDir() + QStringLiteral("script-context.inc.php"), contextPath},
                   output));

    QJsonObject expected;
    for (std::size_t k = 0; k < context.keys.size(); ++k)
        expected.insert(QString::fromStdString(context.keys[k]), jsonValues(context.values[k]));
    const QJsonDocument read = QJsonDocument::fromJson(output);
    QVERIFY2(read.isObject(), output.constData());
    QCOMPARE(read.object(), expected);
}

void TestExamples::metadataOfSameNamedFile() {
    // A folder that holds report.txt and report.txt.metadata.xml, both with metadata of their own.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/report.txt")), "report"));
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/report.txt.metadata.xml")), "<mine/>"));
    const std::string reportMetadata = metadataText(metadataOf({QStringLiteral("of the report")}));
    const std::string ownMetadata = metadataText(metadataOf({QStringLiteral("of the XML file")}));
    const std::string packageMetadata = metadataText(metadataOf({QStringLiteral("of the package")}));

    const QByteArray output = work.run({{"in/", metadataText(DMetadataItemGroupList())},
                                        {"in/report.txt", reportMetadata},
                                        {"in/report.txt.metadata.xml", ownMetadata}},
                                       packageMetadata);
    QVERIFY2(output.endsWith("SUCCESS 3 entries archived in archive/3\n"), output.constData());

    const auto stored = [](const std::string& element) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
               QByteArray::fromStdString(element).trimmed() + '\n';
    };
    const QString archive = work.path(QStringLiteral("archive/3/"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("files/in/report.txt")), QByteArray("report"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("files/in/report.txt.metadata.xml")),
             QByteArray("<mine/>"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("metadata/in/report.txt")), stored(reportMetadata));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("metadata/in/report.txt.metadata.xml")),
             stored(ownMetadata));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("package.metadata.xml")), stored(packageMetadata));
    QCOMPARE(QDir(archive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({QStringLiteral("files"), QStringLiteral("metadata"),
                          QStringLiteral("package.metadata.xml")}));
}

void TestExamples::sameNameTwice() {
    // Two entries that arrive under one relative path: the second does not overwrite the first.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/a.txt")), "first"));
    const QByteArray output = work.run({{"in/", metadataText(DMetadataItemGroupList())},
                                        {"in/a.txt", metadataText(DMetadataItemGroupList())},
                                        {"in/a.txt", metadataText(DMetadataItemGroupList())}},
                                       metadataText(DMetadataItemGroupList()));
    QVERIFY2(output.endsWith("ERROR in/a.txt is delivered twice\n"), output.constData());
    QVERIFY(!output.contains("SUCCESS"));
}

void TestExamples::archiveMade_data() {
    QTest::addColumn<int>("mask"); // the operator's umask
    QTest::addColumn<int>("mode"); // of the archive folder the script makes

    QTest::newRow("umask 022") << 022 << 01755;
    QTest::newRow("umask 002") << 002 << 01775;
    QTest::newRow("umask 077") << 077 << 01700;
}

// An archive folder that is not there is made by the script, with the sticky bit, so that nobody who
// may write into it renames a delivery of another's away.
void TestExamples::archiveMade() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    const ProcessUmask operatorMask(static_cast<mode_t>(mask));
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/a.txt")), "first"));
    const std::string none = metadataText(DMetadataItemGroupList());
    const QByteArray output = work.run({{"in/", none}, {"in/a.txt", none}}, none);
    QVERIFY2(output.endsWith("SUCCESS 2 entries archived in archive/3\n"), output.constData());

    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(work.path(QStringLiteral("archive"))).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(mode, 8));
}

void TestExamples::linkedFolder() {
    // in/more leads to extra/: its content is read through the link and delivered under its name.
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("extra/c.txt")), "linked"));
    QVERIFY(QDir().mkpath(work.path(QStringLiteral("in"))));
    QVERIFY(QFile::link(QStringLiteral("../extra"), work.path(QStringLiteral("in/more"))));
    const std::string none = metadataText(DMetadataItemGroupList());
    const QByteArray output = work.run({{"in/", none}, {"in/more/", none}, {"in/more/c.txt", none}}, none);
    QVERIFY2(output.endsWith("SUCCESS 3 entries archived in archive/3\n"), output.constData());
    const QString files = work.path(QStringLiteral("archive/3/files/"));
    QCOMPARE(TestFiles::readFile(files + QStringLiteral("in/more/c.txt")), QByteArray("linked"));
    QVERIFY(!QFileInfo(files + QStringLiteral("in/more")).isSymLink());
}

void TestExamples::sharedArchive_data() {
    QTest::addColumn<QString>("action"); // what the second operator tries
    QTest::addColumn<QString>("target"); // below archive/3/

    for (const char* file : {"files/in/a.txt", "metadata/in/a.txt", "package.metadata.xml"}) {
        for (const char* action : {"delete", "replace", "rewrite"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(action), QLatin1String(file))))
                << QString::fromLatin1(action) << QString::fromLatin1(file);
    }
    for (const char* folder : {"", "files", "files/in", "metadata/in"})
        QTest::newRow(qPrintable(QStringLiteral("rename folder %1").arg(QLatin1String(folder))))
            << QStringLiteral("rename") << QString::fromLatin1(folder);
    for (const char* name : {"mine", "files/mine", "files/in/mine", "metadata/in/mine"})
        QTest::newRow(qPrintable(QStringLiteral("add %1").arg(QLatin1String(name))))
            << QStringLiteral("add") << QString::fromLatin1(name);
}

// Two operators of one group share the archive, as the guide sets it up: a folder of the group with the
// setgid and sticky bits (3775), both under umask 002. What the first delivered, the second can neither
// delete, nor replace, nor rewrite, nor add a name to.
void TestExamples::sharedArchive() {
    QFETCH(QString, action);
    QFETCH(QString, target);
    const ProcessUmask shared(002);
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(work.shareArchive());
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/a.txt")), "first"));

    const std::string none = metadataText(DMetadataItemGroupList());
    const std::string metadata = metadataText(metadataOf({QStringLiteral("of a.txt")}));
    const QByteArray output = work.run({{"in/", none}, {"in/a.txt", metadata}}, metadata);
    QVERIFY2(output.endsWith("SUCCESS 2 entries archived in archive/3\n"), output.constData());

    // Folders of the archive's group that only their maker may write into; files read-only.
    const QString delivery = work.path(QStringLiteral("archive/3/"));
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_gid != OtherUser::Id)
            return -1;
        return static_cast<int>(info.st_mode & 07777);
    };
    for (const char* folder : {"", "files", "files/in", "metadata", "metadata/in"})
        QCOMPARE(modeOf(delivery + QLatin1String(folder)), 02755);
    QMap<QString, QByteArray> delivered;
    for (const char* file : {"files/in/a.txt", "metadata/in/a.txt", "package.metadata.xml"}) {
        QCOMPARE(modeOf(delivery + QLatin1String(file)), 0444);
        delivered.insert(QLatin1String(file), TestFiles::readFile(delivery + QLatin1String(file)));
    }

    const std::string path = "archive/3/" + target.toStdString();
    const std::string mode = action.toStdString();
    const OtherUser::Result other = OtherUser::run(work.work.path().toStdString(), [&]() {
        const auto refused = [](int result) { return result != 0 && (errno == EPERM || errno == EACCES); };
        if (mode == "delete")
            return refused(::unlink(path.c_str()));
        if (mode == "rewrite")
            return ::open(path.c_str(), O_WRONLY) < 0 && (errno == EPERM || errno == EACCES);
        if (mode == "add")
            return refused(::symlink("a.txt", path.c_str()));
        // A name of its own in the archive, where the group may create files, to put in its place.
        const char* const mine = mode == "replace" ? "archive/mine" : "archive/moved";
        if (mode == "replace") {
            const int fd = ::open(mine, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::write(fd, "second", 6) != 6 || ::close(fd) != 0)
                return false;
            return refused(::rename(mine, path.c_str()));
        }
        return refused(::rename(path.c_str(), mine));
    });
    QVERIFY(other.ran);
    QVERIFY2(other.value, qPrintable(action + QLatin1Char(' ') + target));
    for (auto file = delivered.cbegin(); file != delivered.cend(); ++file)
        QCOMPARE(TestFiles::readFile(delivery + file.key()), file.value());
}

// Under umask 002 in the shared archive, the other member puts a link that leads into a folder of
// theirs at the next file's name while the first file is copied. The first file is a FIFO that the test
// holds open, so that the copy lasts until the link is planted.
void TestExamples::linkPlantedWhileCopying() {
    const ProcessUmask shared(002);
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(work.shareWithOther());
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/b.txt")), "second"));
    const std::string none = metadataText(DMetadataItemGroupList());
    const std::string target = work.path(QStringLiteral("theirs/b.txt")).toStdString();
    OtherUser::Result other;
    const QByteArray output = work.runWhileCopying(
        {{"in/", none}, {"in/a.bin", none}, {"in/b.txt", none}}, QStringLiteral("in/a.bin"), [&]() {
            other = OtherUser::run(work.work.path().toStdString(), [&]() {
                return ::symlink(target.c_str(), "archive/3/files/in/b.txt") == 0;
            });
        });
    QVERIFY(other.ran);

    QCOMPARE(entriesOf(work.path(QStringLiteral("theirs"))), QStringList());
    QVERIFY2(output.endsWith("SUCCESS 3 entries archived in archive/3\n"), output.constData());
    QCOMPARE(namesOfOthers(work.path(QStringLiteral("archive/3"))), QStringList());
    QCOMPARE(TestFiles::readFile(work.path(QStringLiteral("archive/3/files/in/a.bin"))), QByteArray("first"));
    QCOMPARE(TestFiles::readFile(work.path(QStringLiteral("archive/3/files/in/b.txt"))),
             QByteArray("second"));
}

void TestExamples::plantedWhileCopying_data() {
    QTest::addColumn<bool>("member");  // the other member plants, else a process of the operator's own
    QTest::addColumn<QString>("kind"); // folder, file or link
    QTest::addColumn<QString>("name"); // below archive/3/, a name the run makes later

    const struct {
        const char* what;
        const char* kind;
        const char* name;
    } plants[] = {{"folder below files/", "folder", "files/in/sub"},
                  {"folder below metadata/", "folder", "metadata/in/sub"},
                  {"file at the next file's name", "file", "files/in/b.txt"},
                  {"file at the next metadata's name", "file", "metadata/in/b.txt"},
                  {"link at the next metadata's name", "link", "metadata/in/b.txt"}};
    for (const bool member : {true, false}) {
        for (const auto& plant : plants) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                QLatin1String(member ? "member" : "operator"), QLatin1String(plant.what))))
                << member << QString::fromLatin1(plant.kind) << QString::fromLatin1(plant.name);
        }
    }
}

// While a file is copied, a name the run is still to make is taken. The other member of the group
// cannot put anything into the delivery's folders; a name that is there all the same (the operator's
// own process put it there) was not made by this run: the transaction fails and leaves it as it is.
void TestExamples::plantedWhileCopying() {
    QFETCH(bool, member);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const ProcessUmask shared(002);
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(work.shareWithOther());
    for (const char* file : {"in/x.txt", "in/sub/c.txt", "in/b.txt"})
        QVERIFY(TestFiles::writeFile(work.path(QLatin1String(file)), file));
    const std::string none = metadataText(DMetadataItemGroupList());
    const std::string metadata = metadataText(metadataOf({QStringLiteral("value")}));

    const std::string planted = "archive/3/" + name.toStdString();
    const std::string theirs = work.path(QStringLiteral("theirs/planted")).toStdString();
    const auto plant = [&]() {
        if (kind == QLatin1String("folder"))
            return ::mkdir(planted.c_str(), 0755) == 0;
        if (kind == QLatin1String("link"))
            return ::symlink(theirs.c_str(), planted.c_str()) == 0;
        const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::write(fd, "planted", 7) == 7 && ::close(fd) == 0;
    };
    bool planting = false;
    OtherUser::Result other;
    const QByteArray output =
        work.runWhileCopying({{"in/", none},
                              {"in/x.txt", metadata},
                              {"in/a.bin", metadata},
                              {"in/sub/", none},
                              {"in/sub/c.txt", metadata},
                              {"in/b.txt", metadata}},
                             QStringLiteral("in/a.bin"), [&]() {
                                 if (!member) {
                                     planting = plant();
                                     return;
                                 }
                                 other = OtherUser::run(work.work.path().toStdString(),
                                                        [&]() { return !plant() && errno == EACCES; });
                             });

    const QString delivery = work.path(QStringLiteral("archive/3/"));
    if (member) {
        QVERIFY(other.ran);
        QVERIFY2(other.value, "the member's name was made");
        QVERIFY2(output.endsWith("SUCCESS 6 entries archived in archive/3\n"), output.constData());
        QCOMPARE(namesOfOthers(delivery), QStringList());
        QCOMPARE(entriesOf(work.path(QStringLiteral("theirs"))), QStringList());
        QCOMPARE(TestFiles::readFile(delivery + QStringLiteral("files/in/sub/c.txt")),
                 QByteArray("in/sub/c.txt"));
        QCOMPARE(TestFiles::readFile(delivery + QStringLiteral("files/in/b.txt")), QByteArray("in/b.txt"));
        QVERIFY(TestFiles::readFile(delivery + QStringLiteral("metadata/in/b.txt")).contains("value"));
        return;
    }
    QVERIFY(planting);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QVERIFY2(lines.last().startsWith("ERROR ") && !output.contains("SUCCESS"), output.constData());
    const QString path = delivery + name;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(entriesOf(path), QStringList());
    } else if (kind == QLatin1String("link")) {
        QCOMPARE(QFileInfo(path).symLinkTarget(), QString::fromStdString(theirs));
        QCOMPARE(entriesOf(work.path(QStringLiteral("theirs"))), QStringList());
    } else {
        QCOMPARE(TestFiles::readFile(path), QByteArray("planted"));
    }
}

void TestExamples::deliveryFolderMadeFirst_data() {
    QTest::addColumn<bool>("link"); // a link into a folder of theirs, else a folder

    QTest::newRow("folder") << false;
    QTest::newRow("link that leads nowhere") << true;
}

// The other member makes the coming delivery's name first: the transaction fails, and neither the commit
// nor the clean-up script touches what the member put there.
void TestExamples::deliveryFolderMadeFirst() {
    QFETCH(bool, link);
    const ProcessUmask shared(002);
    CommitWork work;
    QVERIFY(work.ok);
    QVERIFY(work.shareWithOther());
    QVERIFY(TestFiles::writeFile(work.path(QStringLiteral("in/a.txt")), "first"));
    const std::string target = work.path(QStringLiteral("theirs/3")).toStdString();
    const OtherUser::Result other = OtherUser::run(work.work.path().toStdString(), [&]() {
        return link ? ::symlink(target.c_str(), "archive/3") == 0 : ::mkdir("archive/3", 0775) == 0;
    });
    QVERIFY(other.ran && other.value);

    const std::string none = metadataText(DMetadataItemGroupList());
    const QByteArray output = work.run({{"in/", none}, {"in/a.txt", none}}, none);
    QVERIFY2(output.startsWith("ERROR ") && !output.contains("SUCCESS"), output.constData());
    work.runCleanup();

    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(work.path(QStringLiteral("archive/3"))).constData(), &info), 0);
    QCOMPARE(info.st_uid, OtherUser::Id);
    QVERIFY(link ? S_ISLNK(info.st_mode) : S_ISDIR(info.st_mode));
    QCOMPARE(entriesOf(work.path(QStringLiteral("theirs"))), QStringList());
    if (!link)
        QCOMPARE(entriesOf(work.path(QStringLiteral("archive/3"))), QStringList());
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
