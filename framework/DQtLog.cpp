#include "framework/DQtLog.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string>

// Each inserter converts only when its line is written: below the threshold a message costs the
// enabled test alone.

DLogScope& operator<<(DLogScope& log, const QString& value) {
    if (!log.isEnabled())
        return log;
    return log << value.toStdString();
}

DLogScope& operator<<(DLogScope& log, const QByteArray& value) {
    if (!log.isEnabled())
        return log;
    // Up to the first NUL, as Qt's QString(QByteArray) reads it; invalid UTF-8 becomes U+FFFD.
    const int length = static_cast<int>(qstrnlen(value.constData(), static_cast<uint>(value.size())));
    return log << QString::fromUtf8(value.constData(), length);
}

DLogScope& operator<<(DLogScope& log, const QDir& value) {
    if (!log.isEnabled())
        return log;
    return log << value.path();
}

DLogScope& operator<<(DLogScope& log, const QStringList& value) {
    if (!log.isEnabled())
        return log;
    return log << value.join(QStringLiteral(", "));
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Q_UNUSED(context)
    DLogScope log("Qt log");
    int level = LOG_DEBUG;
    switch (type) {
    case QtDebugMsg:
        level = LOG_DEBUG;
        break;
    case QtInfoMsg:
        level = LOG_INFO;
        break;
    case QtWarningMsg:
        level = LOG_WARNING;
        break;
    case QtCriticalMsg:
        level = LOG_ERROR;
        break;
    case QtFatalMsg:
        level = LOG_FATAL;
        break;
    }
    log(level) << message << std::endl;
}

QtMessageHandler installQtMessageHandler() {
    return qInstallMessageHandler(qtMessageHandler);
}

QtMessageHandler restoreQtMessageHandler() {
    return qInstallMessageHandler(nullptr);
}
