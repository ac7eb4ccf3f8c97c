#include "XmlLint.h"

#include <QProcess>
#include <QScopedPointer>
#include <QStringList>
#include <QTextCodec>

namespace XmlLint {

bool stringValue(const QByteArray& document, const QString& xpath, QString& value) {
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
                                              QStringLiteral("string(%1)").arg(xpath), QStringLiteral("-")});
    if (!process.waitForStarted(-1))
        return false;
    process.write(document);
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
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

} // namespace XmlLint
