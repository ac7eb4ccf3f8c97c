#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Whole-file writes and reads in bytes, for fixtures named by QString or std::string paths.
namespace TestFiles {

// Replaces the file's content, making its folder first.
bool writeFile(const QString& path, const QByteArray& content);
// The file's bytes, empty when it cannot be read.
QByteArray readFile(const QString& path);

// Replaces the file's content; a missing folder leaves the file unwritten (the path tests need that).
void writeFile(const std::string& path, const std::string& bytes = "x");
// The file's bytes, empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace TestFiles
