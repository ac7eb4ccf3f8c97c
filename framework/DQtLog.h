#pragma once

#include "framework/DLogScope.h"

#include <QtGlobal>

class QByteArray;
class QDir;
class QString;
class QStringList;

// Qt values in a log scope, written as UTF-8 text. qint64 needs no inserter of its own: it is the
// scope's long long, written in decimal.
DLogScope& operator<<(DLogScope& log, const QString& value);
DLogScope& operator<<(DLogScope& log, const QByteArray& value);
DLogScope& operator<<(DLogScope& log, const QDir& value);
DLogScope& operator<<(DLogScope& log, const QStringList& value);

// Routes Qt's own messages into the log, one line each in the scope "Qt log".
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
// Both return the handler that was installed before.
QtMessageHandler installQtMessageHandler();
QtMessageHandler restoreQtMessageHandler();
