#include "XmlLint.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QStringList>
#include <QTextCodec>

namespace XmlLint {

namespace {

// xmllint with these arguments on the document as its standard input; false when it did not run
// to its end.
bool run(const QStringList& arguments, const QByteArray& document, QProcess& process) {
    process.start(QStringLiteral("xmllint"), QStringList{QStringLiteral("--nonet")} + arguments);
    if (!process.waitForStarted(-1))
        return false;
    process.write(document);
    process.closeWriteChannel();
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
}

} // namespace

bool stringValue(const QByteArray& document, const QString& xpath, QString& value) {
    QProcess process;
    if (!run({QStringLiteral("--xpath"), QStringLiteral("string(%1)").arg(xpath), QStringLiteral("-")},
             document, process) ||
        process.exitCode() != 0)
        return false;
    QByteArray out = process.readAllStandardOutput();
    // xmllint ends what it prints with a line feed of its own.
    if (!out.endsWith('\n'))
        return false;
    out.chop(1);
    // fromUtf8 would drop a U+FEFF that begins the value.
    const QScopedPointer<QTextDecoder> decoder(
        QTextCodec::codecForMib(106)->makeDecoder(QTextCodec::IgnoreHeader));
    value = decoder->toUnicode(out);
    return true;
}

bool refusedAt(const QByteArray& document, int& line, int& column) {
    QProcess process;
    if (!run({QStringLiteral("--noout"), QStringLiteral("-")}, document, process) || process.exitCode() == 0)
        return false;
    // "-:3: parser error : ...", the line quoted in UTF-8, then a blank a byte up to the caret.
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    static const QRegularExpression place(QStringLiteral("^-:([0-9]+): [a-z ]*error : "));
    for (int i = 0; i + 2 < lines.size(); ++i) {
        const QRegularExpressionMatch match = place.match(QString::fromLatin1(lines[i]));
        const int caret = lines[i + 2].indexOf('^');
        if (match.hasMatch() && caret >= 0) {
            line = match.captured(1).toInt();
            column = QString::fromUtf8(lines[i + 1].left(caret)).size() + 1;
            return true;
        }
    }
    return false;
}

} // namespace XmlLint
