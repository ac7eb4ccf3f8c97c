/*
 * Qt Test cases for DPath, a path value that splits text into dir, name and extension under
 * Windows or Posix rules and composes the text back, plus its filesystem helpers. Each data-driven
 * slot pairs an X_data table with a slot X that reads each column by name with QFETCH, so the
 * column types declared in addColumn must match the streamed row values. The splitting tests pass
 * the syntax explicitly, so both rule sets run on any host. The filesystem tests build host-syntax
 * paths under a QTemporaryDir, which is removed when the test ends, and use LogCapture to check
 * what DPath logs.
 */
#include "framework/DLogLevel.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"

#include "framework/platform/PlatformFs.h"
#include "support/LogCapture.h"
#include "support/StdStringToString.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// QTest::addColumn and QFETCH can only hold types known to the meta-type system, so these
// declarations let the tables carry DPathSyntax, std::string and string vectors as row values.
Q_DECLARE_METATYPE(DPathSyntax)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

using namespace std::string_literals;
using Strings = std::vector<std::string>;

namespace {

// q and s convert between QString and std::string for calls into Qt file APIs and DPath. The
// std::string overload of s returns its argument unchanged, so any fetched value can be wrapped in
// s(...) whatever its type.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const QString& text) {
    return text.toStdString();
}
const std::string& s(const std::string& text) {
    return text;
}

// Short aliases keep the table rows aligned. Win selects the rules with drives, devices and
// backslashes; Posix selects the slash-only rules.
const DPathSyntax Win = DPathSyntax::Windows;
const DPathSyntax Posix = DPathSyntax::Posix;

} // namespace

using TestFiles::readFile;
using TestFiles::writeFile;

// QTest runs the private slots in declaration order, and it calls a slot named X_data first to
// fill the rows for slot X.
class TestPath : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void componentLimits();
    void components_data();
    void components();
    void appendSeparator_data();
    void appendSeparator();
    void composeFromFolderAndName_data();
    void composeFromFolderAndName();
    void addDir_data();
    void addDir();
    void toNativeSeparators_data();
    void toNativeSeparators();
    void dirLevels_data();
    void dirLevels();
    void emptyTextKeepsParts_data();
    void emptyTextKeepsParts();
    void sameTextIsNotSplitAgain();
    void copyResplitsComposedText_data();
    void copyResplitsComposedText();
    void hostSyntaxIsPosix();
    void logInserterWritesComposedText();

    // The slots from here on act on real files under a fresh temporary folder, using host syntax.
    void existence();
    void tempFilenameCreatesPrivateFile();
    void tempFilenameInMissingFolderFails_data();
    void tempFilenameInMissingFolderFails();
    void tempDirnameCreatesFolder();
    void tempDirFollowsTmpdir();
    void renameReportsReason();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void copy();
    void copyFailureKeepsTarget_data();
    void copyFailureKeepsTarget();
};

// Each row gives the input text and the expected dir, name and ext after splitting. It also gives
// whether a drive was seen, the text toString composes back, and whether the path names a folder.
// The composed text differs from the input wherever the folder was only implied.
void TestPath::split_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("dir");
    QTest::addColumn<std::string>("name");
    QTest::addColumn<std::string>("ext");
    QTest::addColumn<bool>("hasDrive");
    QTest::addColumn<std::string>("composed");
    QTest::addColumn<bool>("isDirectory");

    // Windows rules, as the platform's run time splits.
    QTest::newRow("win file") << Win << "C:\\a\\b.txt"s
                              << "C:\\a\\"s
                              << "b"s
                              << "txt"s << true << "C:\\a\\b.txt"s << false;
    // A trailing separator leaves name and ext empty, and the path counts as a folder.
    QTest::newRow("win folder") << Win << "C:\\a\\"s
                                << "C:\\a\\"s
                                << ""s
                                << ""s << true << "C:\\a\\"s << true;
    QTest::newRow("win no ext") << Win << "C:\\a\\b"s
                                << "C:\\a\\"s
                                << "b"s
                                << ""s << true << "C:\\a\\b"s << false;
    // Text without a folder gets the current folder "." plus a separator as dir, so toString
    // returns ".\\b.txt" rather than the input.
    QTest::newRow("win bare") << Win << "b.txt"s
                              << ".\\"s
                              << "b"s
                              << "txt"s << false << ".\\b.txt"s << false;
    // A drive with no separator after it is drive-relative, so dir becomes "C:.\\", which keeps
    // the drive and adds the current folder.
    QTest::newRow("win drive file") << Win << "C:b.txt"s
                                    << "C:.\\"s
                                    << "b"s
                                    << "txt"s << true << "C:.\\b.txt"s << false;
    QTest::newRow("win drive") << Win << "C:"s
                               << "C:.\\"s
                               << ""s
                               << ""s << true << "C:.\\"s << true;
    // A UNC prefix leaves hasDrive false, even though server and share end up in dir.
    QTest::newRow("win unc") << Win << "\\\\server\\share\\x"s
                             << "\\\\server\\share\\"s
                             << "x"s
                             << ""s << false << "\\\\server\\share\\x"s << false;
    // Forward slashes also separate under Windows, and they are kept in dir as written rather than
    // turned into backslashes.
    QTest::newRow("win slashes") << Win << "C:/data/a.txt"s
                                 << "C:/data/"s
                                 << "a"s
                                 << "txt"s << true << "C:/data/a.txt"s << false;
    // A path rooted without a drive splits like any other, with hasDrive false.
    QTest::newRow("win rooted") << Win << "/data/a.txt"s
                                << "/data/"s
                                << "a"s
                                << "txt"s << false << "/data/a.txt"s << false;
    QTest::newRow("win dot in folder") << Win << "a.b\\c"s
                                       << "a.b\\"s
                                       << "c"s
                                       << ""s << false << "a.b\\c"s << false;
    // Only the last dot starts the extension, so "archive.tar.gz" gives name "archive.tar" and ext
    // "gz".
    QTest::newRow("win two dots") << Win << "archive.tar.gz"s
                                  << ".\\"s
                                  << "archive.tar"s
                                  << "gz"s << false << ".\\archive.tar.gz"s << false;
    // A leading dot also starts the extension, so ".hidden" has an empty name and ext "hidden".
    // The Posix row below shows the same.
    QTest::newRow("win hidden") << Win << ".hidden"s
                                << ".\\"s
                                << ""s
                                << "hidden"s << false << ".\\.hidden"s << false;
    // Under Windows a trailing dot gives an empty ext and is dropped from the composed text, so
    // "name." composes to ".\\name".
    QTest::newRow("win trailing dot") << Win << "name."s
                                      << ".\\"s
                                      << "name"s
                                      << ""s << false << ".\\name"s << false;
    // "COM1:" and "cOmX:", with four characters before the colon in any letter case, are taken
    // whole as a device. The device sets hasDrive and counts as a folder, while the six-character
    // "COM10:" below is an ordinary file name.
    QTest::newRow("win device") << Win << "COM1:"s
                                << "COM1:"s
                                << ""s
                                << ""s << true << "COM1:"s << true;
    QTest::newRow("win device any case") << Win << "cOmX:"s
                                         << "cOmX:"s
                                         << ""s
                                         << ""s << true << "cOmX:"s << true;
    QTest::newRow("win six chars no device") << Win << "COM10:"s
                                             << ".\\"s
                                             << "COM10:"s
                                             << ""s << false << ".\\COM10:"s << false;

    // The same table translated to this platform.
    QTest::newRow("posix file") << Posix << "/a/b.txt"s
                                << "/a/"s
                                << "b"s
                                << "txt"s << false << "/a/b.txt"s << false;
    // Posix rows mirror the Windows ones where the rules agree. Drives, devices and backslash
    // separators do not exist here, so hasDrive is false in every Posix row.
    QTest::newRow("posix folder") << Posix << "/a/"s
                                  << "/a/"s
                                  << ""s
                                  << ""s << false << "/a/"s << true;
    QTest::newRow("posix no ext") << Posix << "/a/b"s
                                  << "/a/"s
                                  << "b"s
                                  << ""s << false << "/a/b"s << false;
    QTest::newRow("posix bare") << Posix << "b.txt"s
                                << "./"s
                                << "b"s
                                << "txt"s << false << "./b.txt"s << false;
    // The root "/" is its own dir and counts as a folder.
    QTest::newRow("posix root") << Posix << "/"s
                                << "/"s
                                << ""s
                                << ""s << false << "/"s << true;
    // A leading double slash has no special meaning under Posix and is kept verbatim in dir.
    QTest::newRow("posix double slash") << Posix << "//server/share/x"s
                                        << "//server/share/"s
                                        << "x"s
                                        << ""s << false << "//server/share/x"s << false;
    QTest::newRow("posix dot in folder") << Posix << "a.b/c"s
                                         << "a.b/"s
                                         << "c"s
                                         << ""s << false << "a.b/c"s << false;
    QTest::newRow("posix two dots") << Posix << "archive.tar.gz"s
                                    << "./"s
                                    << "archive.tar"s
                                    << "gz"s << false << "./archive.tar.gz"s << false;
    QTest::newRow("posix hidden") << Posix << ".hidden"s
                                  << "./"s
                                  << ""s
                                  << "hidden"s << false << "./.hidden"s << false;
    // Here "name." and "name" are two files, and "..." must not lose a dot.
    QTest::newRow("posix trailing dot") << Posix << "name."s
                                        << "./"s
                                        << "name."s
                                        << ""s << false << "./name."s << false;
    QTest::newRow("posix three dots") << Posix << "/a/..."s
                                      << "/a/"s
                                      << "..."s
                                      << ""s << false << "/a/..."s << false;
    // Without drive rules, "C:b.txt" is a plain name "C:b" with ext "txt" in the current folder.
    QTest::newRow("posix no drive") << Posix << "C:b.txt"s
                                    << "./"s
                                    << "C:b"s
                                    << "txt"s << false << "./C:b.txt"s << false;
    // "COM1:" is an ordinary file name here, not a device.
    QTest::newRow("posix no device") << Posix << "COM1:"s
                                     << "./"s
                                     << "COM1:"s
                                     << ""s << false << "./COM1:"s << false;
    // A backslash is an ordinary character under Posix, so "a\\b" is the name and dir stops at the
    // first "/".
    QTest::newRow("posix backslash is a character") << Posix << "/a\\b.txt"s
                                                    << "/"s
                                                    << "a\\b"s
                                                    << "txt"s << false << "/a\\b.txt"s << false;
}

// Each row runs every check. Beyond the parts, hasFileName must equal "not a folder and
// getFileName non-empty" in every row, which ties these three accessors together.
void TestPath::split() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);
    QFETCH(std::string, dir);
    QFETCH(std::string, name);
    QFETCH(std::string, ext);
    QFETCH(bool, hasDrive);
    QFETCH(std::string, composed);
    QFETCH(bool, isDirectory);

    DPath p(s(text), syntax);
    QVERIFY(p.valid);
    // path keeps the input text unchanged, while toString below recomposes from the parts. For
    // "b.txt" the two differ, giving "b.txt" versus "./b.txt".
    QCOMPARE(p.path, text);
    QCOMPARE(p.dir, dir);
    QCOMPARE(p.name, name);
    QCOMPARE(p.ext, ext);
    QCOMPARE(p.hasDrive, hasDrive);
    QCOMPARE(p.toString(), composed);
    QCOMPARE(p.isDirectory(), isDirectory);
    QCOMPARE(p.hasFileName(), !isDirectory && !p.getFileName().empty());
}

// This checks the length limit on one component. Under Windows, a name of 255 'n' characters plus
// ".txt" still splits, while 300 characters clears valid.
void TestPath::componentLimits() {
    const std::string longName(300, 'n');
    // Windows splits into 256-character buffers: a longer component cannot be held.
    DPath win("C:\\a\\" + longName + ".txt", Win);
    QVERIFY(!win.valid);
    DPath winOk("C:\\a\\" + std::string(255, 'n') + ".txt", Win);
    QVERIFY(winOk.valid);
    // Here the system reports what is too long; the value itself has no limit.
    DPath posix("/a/" + longName + ".txt", Posix);
    QVERIFY(posix.valid);
    QCOMPARE(posix.name, longName);
}

// getComponents cuts the text at separators. A leading separator gives an empty first entry, a
// trailing one gives an empty last entry, and a bare name gets "." as its folder entry. The "win
// slashes" row keeps "C:/data/" as one piece, so here Windows cuts only at backslashes, unlike
// split above.
void TestPath::components_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<Strings>("components");

    QTest::newRow("win file") << Win << "C:\\a\\b.txt"s << Strings{"C:"s, "a"s, "b.txt"s};
    QTest::newRow("win folder") << Win << "C:\\a\\b\\"s << Strings{"C:"s, "a"s, "b"s, ""s};
    QTest::newRow("win bare") << Win << "b.txt"s << Strings{"."s, "b.txt"s};
    // A UNC path yields two empty entries for its two leading backslashes.
    QTest::newRow("win unc") << Win << "\\\\server\\share\\x"s
                             << Strings{""s, ""s, "server"s, "share"s, "x"s};
    QTest::newRow("win slashes") << Win << "C:/data/a.txt"s << Strings{"C:/data/"s, "a.txt"s};
    // A device gives itself plus an empty trailing entry, the same shape as a folder.
    QTest::newRow("win device") << Win << "COM1:"s << Strings{"COM1:"s, ""s};

    QTest::newRow("posix file") << Posix << "/a/b.txt"s << Strings{""s, "a"s, "b.txt"s};
    QTest::newRow("posix folder") << Posix << "/a/b/"s << Strings{""s, "a"s, "b"s, ""s};
    QTest::newRow("posix bare") << Posix << "b.txt"s << Strings{"."s, "b.txt"s};
    QTest::newRow("posix double slash")
        << Posix << "//server/share/x"s << Strings{""s, ""s, "server"s, "share"s, "x"s};
    // Backslashes do not cut under Posix, so the whole text after "." is one component.
    QTest::newRow("posix backslashes") << Posix << "a\\b\\c.txt"s << Strings{"."s, "a\\b\\c.txt"s};
}

void TestPath::components() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);
    QFETCH(Strings, components);
    // The full vectors are compared, so the count and order of empty entries matter as much as the
    // names.
    const Strings got = DPath(text, syntax).getComponents();
    QCOMPARE(got, components);
}

// appendSeparator adds the syntax's own separator unless the text already ends with it. The other
// syntax's separator does not count, so "C:/a/" gains a backslash. Empty text stays empty rather
// than becoming a bare separator.
void TestPath::appendSeparator_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("win has one") << Win << "C:\\a\\"s
                                 << "C:\\a\\"s;
    QTest::newRow("win none") << Win << "C:\\a"s
                              << "C:\\a\\"s;
    QTest::newRow("win slash does not count") << Win << "C:/a/"s
                                              << "C:/a/\\"s;
    QTest::newRow("win empty") << Win << ""s
                               << ""s;
    QTest::newRow("posix has one") << Posix << "/a/"s
                                   << "/a/"s;
    QTest::newRow("posix none") << Posix << "/a"s
                                << "/a/"s;
    QTest::newRow("posix backslash does not count") << Posix << "a\\"s
                                                    << "a\\/"s;
    QTest::newRow("posix empty") << Posix << ""s
                                 << ""s;
}

void TestPath::appendSeparator() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);
    QFETCH(std::string, expected);
    std::string t = s(text);
    DPath::appendSeparator(t, syntax);
    QCOMPARE(t, expected);
    // separator(syntax) must give "\\" for Windows and "/" for Posix, the same character
    // appendSeparator adds.
    QCOMPARE(DPath::separator(syntax), syntax == Win ? "\\"s : "/"s);
}

// setPath(folder, fileName) puts a separator after folder the same way appendSeparator does, so
// "C:/a/" becomes dir "C:/a/\\". An empty fileName leaves a folder path whose composed text is
// just dir.
void TestPath::composeFromFolderAndName_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("fileName");
    QTest::addColumn<std::string>("dir");
    QTest::addColumn<std::string>("composed");
    QTest::newRow("win slash folder") << Win << "C:/a/"s
                                      << "x"s
                                      << "C:/a/\\"s
                                      << "C:/a/\\x"s;
    QTest::newRow("win plain") << Win << "C:\\a"s
                               << "b.txt"s
                               << "C:\\a\\"s
                               << "C:\\a\\b.txt"s;
    QTest::newRow("win no file name") << Win << "C:\\a"s
                                      << ""s
                                      << "C:\\a\\"s
                                      << "C:\\a\\"s;
    QTest::newRow("posix plain") << Posix << "/a"s
                                 << "b.txt"s
                                 << "/a/"s
                                 << "/a/b.txt"s;
    QTest::newRow("posix with separator") << Posix << "/a/"s
                                          << "b.txt"s
                                          << "/a/"s
                                          << "/a/b.txt"s;
    QTest::newRow("posix no file name") << Posix << "/a"s
                                        << ""s
                                        << "/a/"s
                                        << "/a/"s;
}

void TestPath::composeFromFolderAndName() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, folder);
    QFETCH(std::string, fileName);
    QFETCH(std::string, dir);
    QFETCH(std::string, composed);
    // DPath(syntax) starts empty and invalid; setPath returns true once the folder and name are
    // split.
    DPath p(syntax);
    QVERIFY(p.setPath(s(folder), s(fileName)));
    QCOMPARE(p.dir, dir);
    QCOMPARE(p.toString(), composed);
    // The two-argument constructor takes no syntax, so it is compared with p only on rows whose
    // syntax is the host's. On other rows it would apply different rules.
    if (syntax == DPath::hostSyntax()) {
        DPath host(s(folder), s(fileName));
        QCOMPARE(host, p);
    }
}

// addDir drops any file name and appends folderName as one more folder level. A trailing separator
// is added when folderName lacks one, and "x\\" or "x/" gets no second one. Bare "b.txt" gives
// "./x/" because its dir was "./".
void TestPath::addDir_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("folderName");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("win drops file name") << Win << "C:\\a\\b.txt"s
                                         << "x"s
                                         << "C:\\a\\x\\"s;
    QTest::newRow("win folder") << Win << "C:\\a\\"s
                                << "x\\"s
                                << "C:\\a\\x\\"s;
    QTest::newRow("posix drops file name") << Posix << "/a/b.txt"s
                                           << "x"s
                                           << "/a/x/"s;
    QTest::newRow("posix folder") << Posix << "/a/"s
                                  << "x/"s
                                  << "/a/x/"s;
    QTest::newRow("posix bare") << Posix << "b.txt"s
                                << "x"s
                                << "./x/"s;
}

void TestPath::addDir() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);
    QFETCH(std::string, folderName);
    QFETCH(std::string, expected);
    DPath p(s(text), syntax);
    QVERIFY(p.addDir(s(folderName)));
    QCOMPARE(p.toString(), expected);
    // After addDir the path must be a folder with no file name, which is what lets setFileName
    // below add one.
    QVERIFY(p.isDirectory());
    QVERIFY(!p.hasFileName());

    // setFileName keeps the folder and replaces the name.
    QVERIFY(p.setFileName("n.ext"));
    QCOMPARE(p.toString(), expected + "n.ext");
}

// toNativeSeparators rejoins slash-separated text with the syntax's separator, and empty parts
// vanish. "/a//b/" loses its leading slash and gives "a\\b", while "a/b//" keeps one trailing
// separator, as "a\\b\\".
void TestPath::toNativeSeparators_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("win plain") << Win << "a/b/c"s
                               << "a\\b\\c"s;
    QTest::newRow("win empty parts vanish") << Win << "/a//b/"s
                                            << "a\\b"s;
    QTest::newRow("win trailing") << Win << "a/b//"s
                                  << "a\\b\\"s;
    QTest::newRow("posix plain") << Posix << "a/b/c"s
                                 << "a/b/c"s;
    QTest::newRow("posix empty parts vanish") << Posix << "/a//b/"s
                                              << "a/b"s;
    QTest::newRow("posix trailing") << Posix << "a/b//"s
                                    << "a/b/"s;
}

void TestPath::toNativeSeparators() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);
    QFETCH(std::string, expected);
    QCOMPARE(DPath::toNativeSeparators(s(text), syntax), expected);
}

// With recursive set, dirLevels lists each prefix of dir that ends at a separator, shortest first.
// For "C:\\a\\b\\" that is "C:\\", "C:\\a\\", "C:\\a\\b\\". Without recursive it lists only dir
// itself.
void TestPath::dirLevels_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("dir");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<Strings>("levels");
    QTest::newRow("win drive") << Win << "C:\\a\\b\\"s << true << Strings{"C:\\"s, "C:\\a\\"s, "C:\\a\\b\\"s};
    QTest::newRow("win relative") << Win << ".\\x\\"s << true << Strings{".\\"s, ".\\x\\"s};
    // Forward slashes count as level boundaries here under Windows, unlike in getComponents.
    QTest::newRow("win slashes") << Win << "C:/a/b/"s << true << Strings{"C:/"s, "C:/a/"s, "C:/a/b/"s};
    // Each leading backslash of a UNC path is its own level, so the list starts with "\\" and
    // "\\\\" before the server.
    QTest::newRow("win unc") << Win << "\\\\server\\share\\x\\"s << true
                             << Strings{"\\"s, "\\\\"s, "\\\\server\\"s, "\\\\server\\share\\"s,
                                        "\\\\server\\share\\x\\"};
    // A device has no levels at all, and the list is empty.
    QTest::newRow("win device") << Win << "COM1:"s << true << Strings{};
    QTest::newRow("win not recursive") << Win << "C:\\a\\b\\"s << false << Strings{"C:\\a\\b\\"s};
    QTest::newRow("posix rooted") << Posix << "/a/b/"s << true << Strings{"/"s, "/a/"s, "/a/b/"s};
    QTest::newRow("posix relative") << Posix << "./x/"s << true << Strings{"./"s, "./x/"s};
    QTest::newRow("posix not recursive") << Posix << "/a/b/"s << false << Strings{"/a/b/"s};
}

void TestPath::dirLevels() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, dir);
    QFETCH(bool, recursive);
    QFETCH(Strings, levels);
    const Strings got = DPath::dirLevels(dir, recursive, syntax);
    QCOMPARE(got, levels);
}

// Both rows split a file path first, so the check below can see that a failing setPath leaves the
// old parts alone.
void TestPath::emptyTextKeepsParts_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("text");
    QTest::newRow("win") << Win << "C:\\a\\b.txt"s;
    QTest::newRow("posix") << Posix << "/a/b.txt"s;
}

void TestPath::emptyTextKeepsParts() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, text);

    // A DPath built from a syntax alone is invalid, with no drive and every text part empty.
    DPath fresh(syntax);
    QVERIFY(!fresh.valid);
    QVERIFY(!fresh.hasDrive);
    QVERIFY(fresh.path.empty() && fresh.dir.empty() && fresh.name.empty() && fresh.ext.empty());

    DPath p(s(text), syntax);
    const DPath before = p;
    // An empty text makes setPath return false and clears valid, but dir, name and ext keep their
    // earlier split. Callers must check valid before trusting the parts.
    QVERIFY(!p.setPath(std::string()));
    QVERIFY(!p.valid);
    QCOMPARE(p.dir, before.dir);
    QCOMPARE(p.name, before.name);
    QCOMPARE(p.ext, before.ext);

    // Assigning an empty value only clears valid.
    DPath q2(s(text), syntax);
    // Assigning the empty fresh value leaves q2 with its own earlier parts, "b" and "txt", not
    // fresh's empty ones.
    q2 = fresh;
    QVERIFY(!q2.valid);
    QCOMPARE(q2.dir, before.dir);
    QCOMPARE(q2.name, "b"s);
    QCOMPARE(q2.ext, "txt"s);
}

// invalidate clears valid but keeps the parts. While invalid, setPath with the same text as before
// returns false and does not revalidate. A different text is split and returns true, and the same
// text again while valid also returns true.
void TestPath::sameTextIsNotSplitAgain() {
    DPath p("/a/b.txt");
    p.invalidate();
    QVERIFY(!p.valid);
    QCOMPARE(p.dir, "/a/"s);
    QVERIFY(!p.setPath("/a/b.txt"));
    QVERIFY(p.setPath("/a/c.txt"));
    QVERIFY(p.setPath("/a/c.txt"));
    QCOMPARE(p.name, "c"s);
}

// Each row pairs a syntax with the text that "b.txt" composes to under it.
void TestPath::copyResplitsComposedText_data() {
    QTest::addColumn<DPathSyntax>("syntax");
    QTest::addColumn<std::string>("composed");
    QTest::newRow("win") << Win << ".\\b.txt"s;
    QTest::newRow("posix") << Posix << "./b.txt"s;
}

void TestPath::copyResplitsComposedText() {
    QFETCH(DPathSyntax, syntax);
    QFETCH(std::string, composed);
    DPath source("b.txt", syntax);
    // Copying takes the composed text ".\\b.txt" or "./b.txt" as the copy's path, not the original
    // "b.txt", while the parts match.
    DPath copy(source);
    QCOMPARE(copy.path, composed);
    QCOMPARE(copy.dir, source.dir);
    QCOMPARE(copy.name, source.name);
    QCOMPARE(copy.ext, source.ext);
    // The copy compares unequal to the source although dir, name and ext agree, so == depends on
    // more than the parts. path is the field shown to differ.
    QVERIFY(!(copy == source));
    // assigned starts with host syntax; assignment gives it the source's syntax, and it then
    // equals the copy.
    DPath assigned;
    assigned = source;
    QVERIFY(assigned == copy);
    QCOMPARE(assigned.syntax(), syntax);
}

// This test passes only on a Posix host. A DPath built without a syntax uses the host syntax, and
// a bare "x" gets "./" as its folder.
void TestPath::hostSyntaxIsPosix() {
    QCOMPARE(DPath::hostSyntax(), Posix);
    QCOMPARE(DPath::separator(), "/"s);
    QCOMPARE(DPath().syntax(), Posix);
    QCOMPARE(DPath(std::string("x")).dir, "./"s);
}

// Streaming a DPath into a log scope writes its composed text, so "b.txt" is logged as "./b.txt".
// Capture is at LOG_INFO, so the LOG_DEBUG line must not appear.
void TestPath::logInserterWritesComposedText() {
    LogCapture log(LOG_INFO);
    {
        DLogScope scope("Test::log");
        scope(LOG_INFO) << "at " << DPath("b.txt") << std::endl;
        scope(LOG_DEBUG) << "hidden " << DPath("c.txt") << std::endl;
    }
    QCOMPARE(log.messages(), Strings{"at ./b.txt"});
}

// isExisting is true for both a file and a folder written with a trailing slash. It is false for a
// missing path and for empty text.
void TestPath::existence() {
    QTemporaryDir tmp;
    const std::string root = s(tmp.path()) + "/";
    writeFile(root + "f.txt", "x");
    QVERIFY(DPath::isExisting(root + "f.txt"));
    QVERIFY(DPath::isExisting(root));
    // Capture is at LOG_DEBUG, so even a debug line about the missing path would fail the
    // empty-text check.
    LogCapture log(LOG_DEBUG);
    QVERIFY(!DPath::isExisting(root + "missing"));
    QVERIFY(log.text().empty());
    QVERIFY(!DPath::isExisting(std::string()));
    DPath p(root + "f.txt");
    // exists checks the whole path and dirExists checks its folder. Both are false when the folder
    // "none" is missing.
    QVERIFY(p.exists());
    QVERIFY(p.dirExists());
    DPath missing(root + "none/f.txt");
    QVERIFY(!missing.exists());
    QVERIFY(!missing.dirExists());
}

// Two calls with the same prefix must give different names in the same folder, each starting with
// "context". The file is created empty, with no read or write bits for group or others.
void TestPath::tempFilenameCreatesPrivateFile() {
    QTemporaryDir tmp;
    const DPath folder(s(tmp.path()) + "/");
    DPath a;
    DPath b;
    QVERIFY(a.getTempFilename(folder, "context"));
    QVERIFY(b.getTempFilename(folder, "context"));
    QVERIFY(a.valid);
    QCOMPARE(a.dir, folder.dir);
    // rfind(prefix, 0) == 0 is a starts-with test, because the search may only match at position
    // 0.
    QVERIFY(a.getFileName().rfind("context", 0) == 0);
    QVERIFY(a.toString() != b.toString());
    // The name is taken by a file of our own at once.
    QFileInfo info(q(a.toString()));
    QVERIFY(info.isFile());
    QCOMPARE(info.size(), 0);
    QCOMPARE(info.permissions() &
                 (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther | QFile::WriteGroup),
             QFile::Permissions());
}

// One row fails through getTempFilename and one through getTempDirname. Both expect the same log
// scope and message.
void TestPath::tempFilenameInMissingFolderFails_data() {
    QTest::addColumn<bool>("folderName");
    QTest::newRow("file name") << false;
    QTest::newRow("folder name") << true;
}

void TestPath::tempFilenameInMissingFolderFails() {
    QFETCH(bool, folderName);
    QTemporaryDir tmp;
    // The folder "missing" is never created, so no temporary entry can be made in it.
    const DPath folder(s(tmp.path()) + "/missing/");
    DPath p("/kept/name.txt");
    LogCapture log(LOG_INFO);
    // Exactly one LOG_INFO entry names the folder. p keeps its earlier text and stays valid, so a
    // failed call leaves the object untouched.
    QVERIFY(!(folderName ? p.getTempDirname(folder, "context") : p.getTempFilename(folder, "context")));
    const std::vector<LogCapture::Entry> entries = log.entries();
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].scope, "DPath::getTempFilename"s);
    QCOMPARE(entries[0].level, int(LOG_INFO));
    QCOMPARE(entries[0].text, "Failed to create temp file name in folder: '" + folder.toString() + "'");
    QCOMPARE(p.toString(), "/kept/name.txt"s);
    QVERIFY(p.valid);
}

// getTempDirname makes p a folder path whose last named component starts with the prefix. The
// folder really exists on disk.
void TestPath::tempDirnameCreatesFolder() {
    QTemporaryDir tmp;
    const DPath folder(s(tmp.path()) + "/");
    DPath p;
    QVERIFY(p.getTempDirname(folder, "job"));
    QVERIFY(p.isDirectory());
    // A folder's components end with an empty entry, so the new folder's name sits at size() - 2.
    QCOMPARE(p.getComponents().at(p.getComponents().size() - 2).rfind("job", 0), size_t(0));
    QVERIFY(QFileInfo(q(p.dir)).isDir());
}

// setToTempDir takes the folder from TMPDIR and adds a trailing separator. The one-argument
// getTempFilename uses that same folder. With TMPDIR unset, the folder falls back to "/tmp/".
void TestPath::tempDirFollowsTmpdir() {
    QTemporaryDir tmp;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    DPath p;
    QVERIFY(p.setToTempDir());
    QCOMPARE(q(p.toString()), tmp.path() + QStringLiteral("/"));
    DPath file;
    QVERIFY(file.getTempFilename("pre"));
    QCOMPARE(q(file.dir), tmp.path() + QStringLiteral("/"));
    qunsetenv("TMPDIR");
    QVERIFY(p.setToTempDir());
    QCOMPARE(p.toString(), "/tmp/"s);
    // TMPDIR is put back so later tests see the environment they started with.
    qputenv("TMPDIR", saved);
}

// A successful rename moves the contents to the new name. Renaming the now-missing source returns
// false and logs one LOG_INFO line with both paths and the system's error text and number.
void TestPath::renameReportsReason() {
    QTemporaryDir tmp;
    const std::string root = s(tmp.path()) + "/";
    writeFile(root + "a.txt", "abc");
    QVERIFY(DPath::rename(DPath(root + "a.txt"), DPath(root + "b.txt")));
    QCOMPARE(readFile(root + "b.txt"), "abc"s);
    LogCapture log(LOG_INFO);
    QVERIFY(!DPath::rename(DPath(root + "a.txt"), DPath(root + "c.txt")));
    QCOMPARE(log.messages(LOG_INFO), Strings{"Rename failed. old='" + root + "a.txt' new='" + root +
                                             "c.txt'. Reason: No such file or directory (2)"});
}

// In every row the target already exists, either as a file or as an empty folder, and the rename
// must fail without touching it.
void TestPath::renameNeverReplaces_data() {
    QTest::addColumn<bool>("fromFolder");
    QTest::addColumn<bool>("toFolder");
    QTest::newRow("file onto file") << false << false;
    // The system's own rename would replace an empty folder with a folder.
    QTest::newRow("folder onto empty folder") << true << true;
    QTest::newRow("file onto empty folder") << false << true;
    QTest::newRow("folder onto file") << true << false;
}

// After the failed rename the target keeps its type and content, the source keeps its own, and
// exactly one LOG_INFO line reports "File exists".
void TestPath::renameNeverReplaces() {
    QFETCH(bool, fromFolder);
    QFETCH(bool, toFolder);
    QTemporaryDir tmp;
    const std::string root = s(tmp.path()) + "/";
    const std::string from = root + "from";
    const std::string to = root + "to";
    if (fromFolder) {
        QVERIFY(QDir().mkpath(q(from)));
        // A file inside the source folder makes it non-empty, so the check at the end can see that
        // the folder itself was not moved.
        writeFile(from + "/inside.txt", "inside");
    } else {
        writeFile(from, "new");
    }
    if (toFolder)
        QVERIFY(QDir().mkpath(q(to)));
    else
        writeFile(to, "old");

    LogCapture log(LOG_INFO);
    QVERIFY(!DPath::rename(DPath(from), DPath(to)));
    QCOMPARE(log.messages(LOG_INFO),
             Strings{"Rename failed. old='" + from + "' new='" + to + "'. Reason: File exists (17)"});
    QCOMPARE(QFileInfo(q(to)).isDir(), toFolder);
    if (!toFolder)
        QCOMPARE(readFile(to), "old"s);
    else
        QVERIFY(QDir(q(to)).isEmpty());
    if (fromFolder)
        QCOMPARE(readFile(from + "/inside.txt"), "inside"s);
    else
        QCOMPARE(readFile(from), "new"s);
}

// The bytes include CR LF and an embedded NUL, and the length 6 is passed explicitly so the NUL is
// not read as the end. The copy must match byte for byte, and the source must stay unchanged.
void TestPath::copy() {
    QTemporaryDir tmp;
    const std::string root = s(tmp.path()) + "/";
    writeFile(root + "a.bin", std::string("a\r\nb\0c", 6));
    QVERIFY(DPath::copy(DPath(root + "a.bin"), DPath(root + "b.bin")));
    QCOMPARE(readFile(root + "b.bin"), std::string("a\r\nb\0c", 6));
    QCOMPARE(readFile(root + "a.bin"), std::string("a\r\nb\0c", 6));

    // An empty file is a file like any other.
    writeFile(root + "empty.txt", "");
    writeFile(root + "e2.txt", "old");
    // An empty source overwrites a non-empty target, leaving a zero-byte file.
    QVERIFY(DPath::copy(DPath(root + "empty.txt"), DPath(root + "e2.txt")));
    QVERIFY(QFileInfo(q(root + "e2.txt")).isFile());
    QCOMPARE(readFile(root + "e2.txt"), ""s);
}

// Each source must make copy fail: a missing file, a folder written with or without a trailing
// separator, and the target itself reached through "./", so the texts differ.
void TestPath::copyFailureKeepsTarget_data() {
    QTest::addColumn<std::string>("source");
    QTest::newRow("missing source") << "missing.txt"s;
    QTest::newRow("folder as source") << "folder/"s;
    QTest::newRow("folder without separator") << "folder"s;
    // Opening the target for writing would truncate the source itself.
    QTest::newRow("onto itself") << "./kept.txt"s;
}

// After each failure, kept.txt still holds "precious", the folder's file is intact, and nothing is
// logged even at LOG_DEBUG.
void TestPath::copyFailureKeepsTarget() {
    QFETCH(std::string, source);
    QTemporaryDir tmp;
    const std::string root = s(tmp.path()) + "/";
    QVERIFY(QDir().mkpath(q(root + "folder")));
    writeFile(root + "folder/inside.txt", "inside");
    writeFile(root + "kept.txt", "precious");

    LogCapture log(LOG_DEBUG);
    QVERIFY(!DPath::copy(DPath(root + source), DPath(root + "kept.txt")));
    QCOMPARE(readFile(root + "kept.txt"), "precious"s);
    QCOMPARE(readFile(root + "folder/inside.txt"), "inside"s);
    QVERIFY(log.lines().empty());
    // No half-made copy is left beside the target.
    QCOMPARE(QDir(q(root)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("folder"), QStringLiteral("kept.txt")}));
}

// QTEST_GUILESS_MAIN runs every slot under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPath)
#include "tst_path.moc"
