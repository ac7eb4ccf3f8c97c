#pragma once

#include "QtFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A working directory for template scripts: php/php linked to the system's interpreter, and a
// template script that prints a template file chosen by the file it is asked about.
namespace TemplateScripts {

// php/php in the working directory, a link to the interpreter found on PATH.
bool linkInterpreter();

using QtFiles::readFile;
using QtFiles::writeFile;

// Writes a script under that name which records every run (its arguments, one JSON array a line, in
// "<script>.runs"), keeps the last script context it was given ("<script>.context") and prints the
// file "<prefix>-<name of the FilePaths file>.xml" when there is one, else "<prefix>.xml".
bool writePrintingScript(const QString& scriptName, const QString& prefix);

// The argument lists the script recorded, one entry a run.
QStringList recordedRuns(const QString& scriptName);

} // namespace TemplateScripts
