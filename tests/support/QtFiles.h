#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes and reads in bytes, for fixtures named by QString paths.
namespace QtFiles {

// Replaces the file's content, making its folder first.
bool writeFile(const QString& path, const QByteArray& content);
// The file's bytes, empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace QtFiles
