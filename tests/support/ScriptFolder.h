#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A working folder for runs of the PHP scripts. The program finds php/php and its scripts relative to
// the working directory, so the folder is entered for the fixture's life; the previous working
// directory comes back when the fixture goes, however the test ends.
class ScriptFolder {
public:
    // A fresh folder inside the current working directory, removed again at the end.
    ScriptFolder();
    // A folder someone else owns, such as a main window fixture's.
    explicit ScriptFolder(const QString& folder);
    ~ScriptFolder();
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    // The folder exists and is the working directory.
    bool isValid() const { return entered; }
    QString path() const { return folder; }
    QString path(const QString& relative) const { return folder + QLatin1Char('/') + relative; }

    // php/php, a link to the interpreter found on PATH.
    bool linkInterpreter();
    // Copies source into the folder as name.
    bool copyScript(const QString& source, const QString& name);
    // A script of the test data (tests/data/<relative>), under its own file name.
    bool copyTestScript(const QString& relative);
    // Scripts a deployment starts from (examples/), under their own names.
    bool copyExampleScripts(const QStringList& names);

    // Writes a script under that name which records every run (its arguments, one JSON array a line, in
    // "<script>.runs"), keeps the last script context it was given ("<script>.context") and prints the
    // file "<prefix>-<name of the FilePaths file>.xml" when there is one, else "<prefix>.xml".
    bool writePrintingScript(const QString& scriptName, const QString& prefix);
    // The argument lists the script recorded, one entry a run.
    QStringList recordedRuns(const QString& scriptName) const;

    // Writes a script under that name which starts a "sleep" in its own process group, appends the
    // line "<its pid> <the sleep's pid>" to "<script>.pids", then waits until "<script>.release"
    // exists (20 s at most), creates "<script>.finished" and prints "<prefix>.xml".
    bool writeWaitingScript(const QString& scriptName, const QString& prefix);
    // The pids of each run of a waiting script, two a run, in the order they ran.
    QList<qint64> waitingScriptPids(const QString& scriptName) const;

    // A settings file with one "KEY=value" line a key, in key order.
    static bool writeIni(const QString& iniPath, const QMap<QString, QString>& keys);

private:
    std::unique_ptr<QTemporaryDir> own;
    QString folder;
    QString previous;
    bool entered = false;
};
