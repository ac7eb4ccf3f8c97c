/*
 * Checks that DScriptContext collects values under keys and writes them as a small XML document.
 * contextOf() feeds alternating key and value byte arrays through addParameterValue, and each
 * write row compares the file written into the test object's temporary directory byte for byte
 * with an expected document. The expected documents show values written verbatim inside CDATA
 * sections, keys left unescaped, and keys kept in order of first use and grouped case-sensitively.
 * Further slots require write to fail without creating anything for a missing folder, a directory
 * path, or a path that is a symbolic or hard link, and a second write to replace the first file
 * entirely.
 */
#include "framework/DScriptContext.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Keeps the byte count so NUL bytes inside the array reach the std::string.
std::string toStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A literal with NUL bytes inside.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the literal's terminating NUL, so N - 1 is the text length; bytes("a\0b") has N of
    // 4 and gives 3 bytes where strlen would stop at 1.
    return QByteArray(text, int(N - 1));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Builds a context from alternating keys and values.
DScriptContext contextOf(const QByteArrayList& pairs) {
    DScriptContext context;
    // i + 1 < size stops before a trailing key without a value, which is ignored.
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        context.addParameterValue(toStd(pairs[i]), toStd(pairs[i + 1]));
    return context;
}

} // namespace

class TestScriptContext : public QObject {
    Q_OBJECT

private slots:
    // init runs before every test function, so each one fails early if the temporary directory
    // could not be made.
    void init() { QVERIFY(dir.isValid()); }

    void write_data() {
        QTest::addColumn<QByteArrayList>("pairs");
        QTest::addColumn<QByteArray>("expected");

        // Even with no keys the parameters element is written, with no XML declaration and no
        // whitespace between tags.
        QTest::newRow("empty") << QByteArrayList()
                               << QByteArray("<scriptcontext><parameters></parameters></scriptcontext>");
        QTest::newRow("one value") << QByteArrayList{"TempFileDirectory", "C:\\t\\"}
                                   << QByteArray(
                                          "<scriptcontext><parameters><parameter><key>TempFileDirectory</key>"
                                          "<values><value><![CDATA[C:\\t\\]]></value></values></parameter>"
                                          "</parameters></scriptcontext>");
        // A repeated key adds to its first entry: FilePaths gets a and b, and FileIds follows as
        // the second key first used.
        QTest::newRow("keys in order of first use")
            << QByteArrayList{"FilePaths", "a", "FileIds", "c", "FilePaths", "b"}
            << QByteArray(
                   "<scriptcontext><parameters>"
                   "<parameter><key>FilePaths</key><values><value><![CDATA[a]]></value>"
                   "<value><![CDATA[b]]></value></values></parameter>"
                   "<parameter><key>FileIds</key><values><value><![CDATA[c]]></value></values></parameter>"
                   "</parameters></scriptcontext>");
        // Keys are compared case-sensitively, so these two stay separate parameters.
        QTest::newRow("keys differing in case")
            << QByteArrayList{"FileIds", "1", "fileids", "2"}
            << QByteArray(
                   "<scriptcontext><parameters>"
                   "<parameter><key>FileIds</key><values><value><![CDATA[1]]></value></values></parameter>"
                   "<parameter><key>fileids</key><values><value><![CDATA[2]]></value></values></parameter>"
                   "</parameters></scriptcontext>");
        QTest::newRow("empty value") << QByteArrayList{"FilePaths", ""}
                                     << QByteArray(
                                            "<scriptcontext><parameters><parameter><key>FilePaths</key>"
                                            "<values><value><![CDATA[]]></value></values></parameter>"
                                            "</parameters></scriptcontext>");
        // Line breaks, CR LF included, are written unchanged inside CDATA.
        QTest::newRow("line break kept")
            << QByteArrayList{"FilePaths", "a\r\nb\n"}
            << QByteArray("<scriptcontext><parameters><parameter><key>FilePaths</key>"
                          "<values><value><![CDATA[a\r\nb\n]]></value></values></parameter>"
                          "</parameters></scriptcontext>");
        // Metadata documents carry CDATA sections of their own; the scripts expect them unsplit.
        QTest::newRow("cdata end not split")
            << QByteArrayList{"FileMetadata", "<m><i><![CDATA[x]]></i></m>"}
            << QByteArray(
                   "<scriptcontext><parameters><parameter><key>FileMetadata</key>"
                   "<values><value><![CDATA[<m><i><![CDATA[x]]></i></m>]]></value></values></parameter>"
                   "</parameters></scriptcontext>");
        // Neither markup characters nor quotes in a key are turned into entities.
        QTest::newRow("key not escaped")
            << QByteArrayList{"a<&>\"'b", "v"}
            << QByteArray("<scriptcontext><parameters><parameter><key>a<&>\"'b</key>"
                          "<values><value><![CDATA[v]]></value></values></parameter>"
                          "</parameters></scriptcontext>");
        // A value with a two-byte UTF-8 sequence and a NUL is written byte for byte; bytes() keeps
        // the NUL in both the input and the expected file.
        QTest::newRow("raw bytes")
            << QByteArrayList{"FilePaths", bytes("/t/\xc3\xa4\0z")}
            << bytes("<scriptcontext><parameters><parameter><key>FilePaths</key>"
                     "<values><value><![CDATA[/t/\xc3\xa4\0z]]></value></values></parameter>"
                     "</parameters></scriptcontext>");
    }

    void write() {
        QFETCH(QByteArrayList, pairs);
        QFETCH(QByteArray, expected);
        // Every row writes the same file name, so each row also relies on write replacing what the
        // previous row left.
        const QString path = dir.filePath(QStringLiteral("context.xml"));
        QVERIFY(contextOf(pairs).write(path.toStdString()));
        QCOMPARE(readAll(path), expected);
    }

    void addParameterValueGroupsByKey() {
        const DScriptContext context = contextOf({"FilePaths", "a", "FilePaths", "b", "FileIds", "c"});
        // keys and values are parallel public vectors: values[i] holds the values for keys[i] in
        // the order they were added.
        QCOMPARE(context.keys, (std::vector<std::string>{"FilePaths", "FileIds"}));
        QCOMPARE(context.values.size(), std::size_t(2));
        QCOMPARE(context.values[0], (std::vector<std::string>{"a", "b"}));
        QCOMPARE(context.values[1], (std::vector<std::string>{"c"}));
    }

    void writeIntoMissingFolderFails() {
        const QString missing = dir.filePath(QStringLiteral("missing"));
        const QString path = missing + QStringLiteral("/context.xml");
        // write must not create missing parent folders; neither the folder nor the file may exist
        // afterwards.
        QVERIFY(!contextOf({"FilePaths", "a"}).write(path.toStdString()));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(!QFileInfo::exists(path));
    }

    void writeIntoFolderPathFails() {
        // The temporary directory itself is given as the file path, and write must refuse it.
        QVERIFY(!contextOf({"FilePaths", "a"}).write(dir.path().toStdString()));
    }

    // A name that is a link, or a second name of a file, is not written through: another user may
    // have put it there.
    void writeThroughLinkRefused_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("link to a file") << true << false;
        // A dangling link is refused too, so write does not create the file the link points to.
        QTest::newRow("dangling link") << false << false;
        // A hard link is a second name of the same file, with no symbolic link to see at the path
        // itself.
        QTest::newRow("second name of a file") << true << true;
    }

    void writeThroughLinkRefused() {
        QFETCH(bool, targetExists);
        QFETCH(bool, hardLink);
        // The data tag is part of each name so rows do not collide on files an earlier row left
        // behind.
        const QString target =
            dir.filePath(QStringLiteral("victim-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString path =
            dir.filePath(QStringLiteral("linked-") + QString::fromLatin1(QTest::currentDataTag()));
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        else
            QVERIFY(QFile::link(target, path));
        QVERIFY(!contextOf({"FilePaths", "a"}).write(path.toStdString()));
        // The target must exist afterwards only if it did before, and then still hold "keep".
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(readAll(target), QByteArray("keep"));
    }

    void secondWriteReplacesFirst() {
        const QString path = dir.filePath(QStringLiteral("context.xml"));
        // The first value is longer than the whole second document, so any bytes left over from it
        // would show after the shorter rewrite.
        QVERIFY(contextOf({"FilePaths", "a long value that the second context does not have"})
                    .write(path.toStdString()));
        // A default context has no keys and writes the empty document.
        QVERIFY(DScriptContext().write(path.toStdString()));
        QCOMPARE(readAll(path), QByteArray("<scriptcontext><parameters></parameters></scriptcontext>"));
    }

private:
    // One temporary directory for the whole test object, removed when the object is destroyed;
    // rows either reuse a file name in it or make names unique by data tag.
    QTemporaryDir dir;
};

// Generates main around a QCoreApplication and pulls in the meta-object code for the class above.
QTEST_GUILESS_MAIN(TestScriptContext)
#include "tst_scriptcontext.moc"
