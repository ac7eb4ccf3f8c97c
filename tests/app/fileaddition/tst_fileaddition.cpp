// The rules of adding to the file list without a window, on small folders made per test.
#include "app/core/DFileAddition.h"
#include "framework/DLogScope.h"
#include "model/DIngestFile.h"
#include "model/DIngestFileList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QStringList names(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}

std::vector<std::string> pathsOf(const DIngestFileList& list) {
    std::vector<std::string> out;
    for (unsigned int i = 0; i < list.size(); ++i) {
        DIngestFile file;
        list.getFileByIndex(file, i);
        out.push_back(file.getFileName(true));
    }
    return out;
}
} // namespace

class TestFileAddition : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& relative) const { return dir->path() + QLatin1Char('/') + relative; }
    QStringList paths(const QStringList& relative) const {
        QStringList out;
        for (const QString& p : relative)
            out << path(p);
        return out;
    }

private slots:
    // in/ holds a.txt and sub/b.txt; linked leads to in/; hard.txt is a second name of single.txt;
    // box/ holds a FIFO; outer/tosub leads to in/sub/, late/tonew to in/new/, which is not there yet;
    // broken/one and broken/two lead to the same missing name.
    void init() {
        dir.reset(new QTemporaryDir(QDir::currentPath() + QStringLiteral("/addition-XXXXXX")));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("in/a.txt")), "a"));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("in/sub/b.txt")), "b"));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("single.txt")), "s"));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("my file.txt")), "m"));
        QVERIFY(QFile::link(path(QStringLiteral("in")), path(QStringLiteral("linked"))));
        QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("single.txt"))).constData(),
                        QFile::encodeName(path(QStringLiteral("hard.txt"))).constData()),
                 0);
        QVERIFY(QDir().mkpath(path(QStringLiteral("box"))));
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("box/pipe"))).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(path(QStringLiteral("outer"))));
        QVERIFY(QFile::link(QStringLiteral("../in/sub"), path(QStringLiteral("outer/tosub"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("late"))));
        QVERIFY(QFile::link(QStringLiteral("../in/new"), path(QStringLiteral("late/tonew"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("broken"))));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), path(QStringLiteral("broken/one"))));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), path(QStringLiteral("broken/two"))));
    }

    void add_data() {
        QTest::addColumn<QStringList>("listed"); // added first, relative to the folder
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("newEntries");  // on success
        QTest::addColumn<QString>("error");   // %1 is the folder; empty: added
        QTest::addColumn<QString>("created"); // a file made after the first addition

        const QStringList none;
        QTest::newRow("folder and file") << none << names({"in", "single.txt"}) << 5 << ""
                                         << "";
        QTest::newRow("folder through dot dot")
            << names({"in/a.txt"}) << names({"in/sub/.."}) << 0 << "The file was already added: a.txt"
            << "";
        QTest::newRow("file through a linked folder")
            << names({"in"}) << names({"linked/sub/b.txt"}) << 0 << "The file was already added: b.txt"
            << "";
        QTest::newRow("hard link in one call")
            << none << names({"single.txt", "hard.txt"}) << 0 << "The file was already added: single.txt"
            << "";
        // A path that names nothing is compared by its text, tidied.
        QTest::newRow("missing file twice") << names({"gone.txt"}) << names({"x/..//./gone.txt"}) << 0
                                            << "The file was already added: gone.txt"
                                            << "";
        QTest::newRow("missing files apart") << names({"gone.txt"}) << names({"x/gone.txt"}) << 1 << ""
                                             << "";
        // A link that leads nowhere is the link itself, not what it names.
        QTest::newRow("dangling links in a folder") << none << names({"broken"}) << 3 << ""
                                                    << "";
        QTest::newRow("dangling links named") << none << names({"broken/one", "broken/two"}) << 2 << ""
                                              << "";
        QTest::newRow("FIFO inside a folder")
            << none << names({"box"}) << 0 << "Unsupported file type: %1/box/pipe"
            << "";
        QTest::newRow("name pattern")
            << none << names({"my file.txt"}) << 0 << "File 'my file.txt' contains invalid characters"
            << "";
        QTest::newRow("name Qt could not decode")
            << none << QStringList{QStringLiteral("caf\uFFFD.txt")} << 0
            << QStringLiteral("Unsupported characters in file name: %1/caf\uFFFD.txt") << "";
        // Inside a folder of the list, on disk, though not listed yet.
        QTest::newRow("file new in a listed folder")
            << names({"in"}) << names({"linked/late.txt"}) << 0 << "The file was already added: late.txt"
            << "in/late.txt";
        QTest::newRow("folder new in a listed folder")
            << names({"in/sub"}) << names({"in/../in/sub/../sub/new"}) << 0
            << "The file was already added: new"
            << "in/sub/new/c.txt";
        QTest::newRow("missing file in a listed folder")
            << names({"in"}) << names({"linked/gone.txt"}) << 0 << "The file was already added: gone.txt"
            << "";
        QTest::newRow("folder holding a link to a folder") << none << names({"outer"}) << 3 << ""
                                                           << "";
        QTest::newRow("link to a listed folder")
            << names({"in"}) << names({"outer"}) << 0 << "The file was already added: sub"
            << "";
        QTest::newRow("link to a folder new in a listed folder")
            << names({"in"}) << names({"late"}) << 0 << "The file was already added: tonew"
            << "in/new/c.txt";
        QTest::newRow("file beside a listed folder")
            << names({"in/sub"}) << names({"linked/late.txt"}) << 1 << ""
            << "in/late.txt";
    }

    void add() {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, added);
        QFETCH(int, newEntries);
        QFETCH(QString, error);
        QFETCH(QString, created);

        DLogScope log("TestFileAddition::add");
        DIngestFileList list;
        DFileAddition first(list, "[^ ]+", log);
        QVERIFY(listed.isEmpty() || first.add(paths(listed)));
        if (!created.isEmpty())
            QVERIFY(TestFiles::writeFile(path(created), "c"));
        const std::vector<std::string> before = pathsOf(list);

        LogCapture capture;
        DFileAddition addition(list, "[^ ]+", log);
        const bool ok = addition.add(paths(added));
        QCOMPARE(addition.errorText(), error.contains(QLatin1String("%1")) ? error.arg(dir->path()) : error);
        QCOMPARE(ok, error.isEmpty());
        QVERIFY(!addition.readFailed());
        if (!ok) {
            QCOMPARE(pathsOf(list), before);
            QCOMPARE(capture.messages(LOG_ERROR).size(), std::size_t(1));
            return;
        }
        QCOMPARE(list.size(), unsigned(before.size()) + unsigned(newEntries));
        QCOMPARE(addition.addedIds().size(), std::size_t(newEntries));
        for (int k = 0; k < newEntries; ++k) {
            DIngestFile file;
            QVERIFY(list.getFileByIndex(file, unsigned(before.size()) + unsigned(k)));
            QCOMPARE(file.getId(), addition.addedIds()[std::size_t(k)]);
        }
    }

    // A folder that cannot be listed: nothing of the call stays, and the caller learns it came
    // from the disk.
    void folderNotRead() {
        TestFiles::writeFile(QFile::encodeName(path(QStringLiteral("in/sub/"))).toStdString() +
                             "na\xefve.txt");
        DLogScope log("TestFileAddition::folderNotRead");
        DIngestFileList list;
        DFileAddition addition(list, "[^ ]+", log);
        LogCapture capture;
        QVERIFY(!addition.add(paths({QStringLiteral("single.txt"), QStringLiteral("in")})));
        QVERIFY(addition.readFailed());
        QCOMPARE(addition.errorText(), QStringLiteral("Failed to add file: ") + path(QStringLiteral("in/")));
        QCOMPARE(list.size(), 0u);
    }

    // A folder the operator may enter but not list is refused, not added as an empty folder; only
    // another user can be refused a listing.
    void folderNotListed() {
        QVERIFY(::chmod(QFile::encodeName(dir->path()).constData(), 0711) == 0);
        const QByteArray shut = QFile::encodeName(path(QStringLiteral("shut")));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("shut/inside.txt")), "i"));
        QVERIFY(::chown(shut.constData(), OtherUser::Id, OtherUser::Id) == 0);
        QVERIFY(::chmod(shut.constData(), 0300) == 0);
        const OtherUser::Result result = OtherUser::run(dir->path().toStdString(), [] {
            DLogScope log("TestFileAddition::folderNotListed");
            DIngestFileList list;
            DFileAddition addition(list, "[^ ]+", log);
            return !addition.add({QStringLiteral("in/a.txt"), QStringLiteral("shut")}) &&
                   addition.readFailed() &&
                   addition.errorText() == QStringLiteral("Failed to add file: shut/") && list.size() == 0;
        });
        if (!result.ran)
            QSKIP("needs root to run a child as another user");
        QVERIFY2(result.value, result.log.c_str());
        QVERIFY2(
            result.hasMessage(LOG_ERROR, "Failed to read folder: 'shut/'. Reason: Permission denied (13)"),
            result.log.c_str());
    }

    // A link that would list a folder a second time stops the walk: nothing of the call stays,
    // and the log says which link and why.
    void folderLinkRefused_data() {
        QTest::addColumn<QString>("link"); // made below the folder
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason"); // the log's
        QTest::addColumn<QString>("text");   // %1 is the link

        QTest::newRow("into a loop") << "in/sub/up"
                                     << ".."
                                     << "Folder link leads into a loop: "
                                     << "The folder link %1 leads into a loop";
        QTest::newRow("to a folder already added") << "in/zsub"
                                                   << "sub"
                                                   << "Folder link leads to a folder already added: "
                                                   << "The folder link %1 leads to a folder already added";
    }

    void folderLinkRefused() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QVERIFY(QFile::link(target, path(link)));
        DLogScope log("TestFileAddition::folderLinkRefused");
        DIngestFileList list;
        DFileAddition addition(list, "[^ ]+", log);
        LogCapture capture;
        QVERIFY(!addition.add(paths({QStringLiteral("single.txt"), QStringLiteral("in")})));
        QVERIFY(addition.readFailed());
        QCOMPARE(addition.errorText(), text.arg(path(link)));
        QCOMPARE(capture.messages(LOG_ERROR),
                 (std::vector<std::string>{(reason + path(link)).toStdString(),
                                           "File is invalid: " + path(QStringLiteral("in/")).toStdString()}));
        QCOMPARE(list.size(), 0u);
    }

    // A link to a folder above the added one it lies in is refused before anything beside that
    // folder is read, whichever of the call's folders it lies in; far/ holds a name that is not
    // UTF-8, which a walk through far/ would stop at.
    void linkAboveAddedFolder_data() {
        QTest::addColumn<QStringList>("links"); // "name>target"
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("error"); // %1 is the folder

        QTest::newRow("second folder's link to its folder")
            << names({"far/x/up>.."}) << names({"in", "far/x"})
            << "The folder link %1/far/x/up leads into a loop";
        QTest::newRow("link to the root") << names({"far/x/top>/"}) << names({"in", "far/x"})
                                          << "The folder link %1/far/x/top leads into a loop";
        // Above another folder of the call only: followed as any link to a folder beside.
        QTest::newRow("link to a folder above another added one")
            << names({"in/tofar>../far"}) << names({"in", "far/x"}) << "Failed to add file: %1/in/";
    }

    void linkAboveAddedFolder() {
        QFETCH(QStringList, links);
        QFETCH(QStringList, added);
        QFETCH(QString, error);
        QVERIFY(QDir().mkpath(path(QStringLiteral("far/x"))));
        TestFiles::writeFile(QFile::encodeName(path(QStringLiteral("far/"))).toStdString() + "na\xefve.txt");
        for (const QString& link : links) {
            const QStringList parts = link.split(QLatin1Char('>'));
            QVERIFY(QFile::link(parts[1], path(parts[0])));
        }
        DLogScope log("TestFileAddition::linkAboveAddedFolder");
        DIngestFileList list;
        DFileAddition addition(list, "[^ ]+", log);
        LogCapture capture;
        QVERIFY(!addition.add(paths(added)));
        QCOMPARE(addition.errorText(), error.arg(dir->path()));
        QCOMPARE(list.size(), 0u);
    }

    // The operator may not read a folder beside the added one, or a folder above it or above a
    // folder reached through a link, but may pass through it: a link to such a folder above is
    // refused as a loop, not walked and failed as a folder that could not be read.
    void linkAboveUnreadable_data() {
        QTest::addColumn<QStringList>("modes"); // "folder=mode", "." the one that holds in/
        QTest::addColumn<QStringList>("links"); // "name>target"
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("refused");

        QTest::newRow("a folder beside not readable")
            << names({".=755", "closed=700"}) << names({"in/sub/up>../.."}) << "in"
            << "in/sub/up";
        QTest::newRow("the folder above not readable")
            << names({".=711", "closed=700"}) << names({"in/sub/up>../.."}) << "in"
            << "in/sub/up";
        QTest::newRow("the folder above a linked added folder not readable")
            << names({".=755", "shut=711"}) << names({"toinner>shut/inner", "shut/inner/up>.."}) << "toinner"
            << "toinner/up";
        QTest::newRow("the folder above a linked folder inside not readable")
            << names({".=755", "shut=711"}) << names({"in/toinner>../shut/inner", "shut/inner/up>.."}) << "in"
            << "in/toinner/up";
    }

    void linkAboveUnreadable() {
        QFETCH(QStringList, modes);
        QFETCH(QStringList, links);
        QFETCH(QString, added);
        QFETCH(QString, refused);
        const std::string base = dir->path().toStdString();
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("closed/secret.txt")), "s"));
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("shut/inner/x.txt")), "x"));
        for (const QString& link : links) {
            const QStringList parts = link.split(QLatin1Char('>'));
            QVERIFY(QFile::link(parts[1], path(parts[0])));
        }
        for (const QString& folderMode : modes) {
            const QStringList parts = folderMode.split(QLatin1Char('='));
            const mode_t mode = static_cast<mode_t>(parts[1].toInt(nullptr, 8));
            QVERIFY(::chmod(QFile::encodeName(path(parts[0])).constData(), mode) == 0);
        }

        const OtherUser::Result result = OtherUser::run(base, [&] {
            DLogScope log("TestFileAddition::linkAboveUnreadable");
            DIngestFileList list;
            DFileAddition addition(list, "[^ ]+", log);
            return !addition.add(QStringList{added}) &&
                   addition.errorText() ==
                       QStringLiteral("The folder link %1 leads into a loop").arg(refused) &&
                   list.size() == 0;
        });
        if (!result.ran)
            QSKIP("needs root to run a child as another user");
        QVERIFY2(result.value, result.log.c_str());
        QVERIFY(result.hasMessage(LOG_ERROR, "Folder link leads into a loop: " + refused.toStdString()));
        QVERIFY2(result.log.find("Failed to read folder") == std::string::npos, result.log.c_str());
    }

    // Another process swaps a link in the added folder between a folder beside it and a folder
    // above, while the folder is added again and again: a link met leading beside may lead above by
    // the time it is opened. Each addition either lists what lies beside or refuses the link as a
    // loop; none lists the folder above nor takes the link for a file added twice. far/ holds a name
    // that is not UTF-8, which a walk through the folder above would stop at; a folder above that
    // the operator may enter but not read shows a walk that reads it before it looks which it is.
    void linkSwappedAbove_data() {
        QTest::addColumn<QString>("link"); // below the folder, swapped
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("above");
        QTest::addColumn<int>("mode"); // of the folder that holds in/
        QTest::addColumn<bool>("otherUser");

        QTest::newRow("to the folder above") << "in/sub/up"
                                             << "../../side"
                                             << "../.." << 0755 << false;
        QTest::newRow("to the root") << "in/lnk"
                                     << "../side"
                                     << "/" << 0755 << false;
        QTest::newRow("to the folder above, not readable") << "in/lnk"
                                                           << "../side"
                                                           << ".." << 0711 << true;
    }

    void linkSwappedAbove() {
        QFETCH(QString, link);
        QFETCH(QString, beside);
        QFETCH(QString, above);
        QFETCH(int, mode);
        QFETCH(bool, otherUser);
        const std::string base = dir->path().toStdString();
        QVERIFY(TestFiles::writeFile(path(QStringLiteral("side/s.txt")), "s"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("far"))));
        TestFiles::writeFile(base + "/far/na\xefve.txt");
        QVERIFY(::chmod(base.c_str(), static_cast<mode_t>(mode)) == 0);
        const std::string linkPath = path(link).toStdString();
        const std::string spare = base + "/spare";
        const std::string besideTarget = beside.toStdString();
        const std::string aboveTarget = above.toStdString();
        QVERIFY(::symlink(besideTarget.c_str(), linkPath.c_str()) == 0);

        // What the folder holds with the link leading beside, by the paths the child uses.
        std::vector<std::string> besideEntries;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        {
            DLogScope log("TestFileAddition::linkSwappedAbove");
            DIngestFileList list;
            DFileAddition addition(list, "[^ ]+", log);
            const bool added = addition.add(QStringList{QStringLiteral("in")});
            besideEntries = pathsOf(list);
            QVERIFY(QDir::setCurrent(previous));
            QVERIFY(added);
        }

        const pid_t swapper = ::fork();
        QVERIFY(swapper >= 0);
        if (swapper == 0) {
            // Each rename puts a whole link in place: the name never lacks one.
            for (long round = 0; round < 50000000; ++round) {
                ::unlink(spare.c_str());
                if (::symlink(round % 2 == 0 ? aboveTarget.c_str() : besideTarget.c_str(), spare.c_str()) !=
                        0 ||
                    ::rename(spare.c_str(), linkPath.c_str()) != 0)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        const QString loop = QStringLiteral("The folder link %1 leads into a loop").arg(link);
        const auto additions = [&]() {
            int refused = 0;
            int followed = 0;
            // Until the swap was met a good many times, in whatever way the machine shares its time.
            for (int attempt = 0; (attempt < 3000 || refused < 100 || followed < 100) && attempt < 100000;
                 ++attempt) {
                DLogScope log("TestFileAddition::linkSwappedAbove");
                DIngestFileList list;
                DFileAddition addition(list, "[^ ]+", log);
                QString wrong;
                if (addition.add(QStringList{QStringLiteral("in")})) {
                    ++followed;
                    if (pathsOf(list) != besideEntries) {
                        for (const std::string& added : pathsOf(list))
                            wrong += QString::fromStdString(added) + QLatin1Char(' ');
                    }
                } else if (addition.errorText() == loop && list.size() == 0) {
                    ++refused;
                } else {
                    wrong = addition.errorText();
                }
                if (!wrong.isEmpty()) {
                    log(LOG_ERROR) << "Wrong answer: " << wrong.toStdString() << std::endl;
                    return false;
                }
            }
            return refused > 0 && followed > 0;
        };
        bool ok = false;
        std::string log;
        if (otherUser) {
            const OtherUser::Result result = OtherUser::run(base, additions);
            ::kill(swapper, SIGKILL);
            ::waitpid(swapper, nullptr, 0);
            if (!result.ran)
                QSKIP("needs root to run a child as another user");
            ok = result.value;
            log = result.log;
        } else {
            LogCapture capture;
            QVERIFY(QDir::setCurrent(dir->path()));
            ok = additions();
            QDir::setCurrent(previous);
            ::kill(swapper, SIGKILL);
            ::waitpid(swapper, nullptr, 0);
            log = capture.text();
        }
        // The additions stop at the first wrong answer, with the lines that led to it.
        const std::size_t wrong = log.rfind("Wrong answer: ");
        const std::size_t from = log.rfind("Adding as directory: in/\n", wrong);
        QVERIFY2(ok, wrong == std::string::npos
                         ? "the swap was not met both ways"
                         : log.substr(from == std::string::npos ? wrong : from).c_str());
    }
};

QTEST_GUILESS_MAIN(TestFileAddition)
#include "tst_fileaddition.moc"
