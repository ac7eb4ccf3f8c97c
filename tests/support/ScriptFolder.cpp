/*
 * Provides a folder for PHP scripts and makes it the current directory while the object lives,
 * going back to the previous directory on destruction. The folder is either a temporary one it
 * owns below the current directory or a given one, which it creates when missing. The helpers copy
 * scripts in, link the php interpreter at php/php, and generate two scripts. The readers parse the
 * side files those scripts leave (.runs, .pids). entered records whether changing into the folder
 * succeeded.
 */
#include "ScriptFolder.h"

#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ScriptFolder::ScriptFolder()
    : own(new QTemporaryDir(QDir::currentPath() + QStringLiteral("/scripts-XXXXXX"))) {
    previous = QDir::currentPath();
    folder = own->path();
    // When the temporary folder is invalid, entered is false and the current directory stays as it
    // was.
    entered = own->isValid() && QDir::setCurrent(folder);
}

ScriptFolder::ScriptFolder(const QString& folderIn) : folder(folderIn), previous(QDir::currentPath()) {
    // mkpath also succeeds when the folder already exists.
    entered = QDir().mkpath(folder) && QDir::setCurrent(folder);
}

ScriptFolder::~ScriptFolder() {
    // Back out before the folder is removed.
    QDir::setCurrent(previous);
}

bool ScriptFolder::linkInterpreter() {
    const QString link = path(QStringLiteral("php/php"));
    // An existing link is kept, so repeated calls succeed.
    if (QFileInfo::exists(link))
        return true;
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty() || !QDir().mkpath(path(QStringLiteral("php"))))
        return false;
    return QFile::link(php, link);
}

bool ScriptFolder::copyScript(const QString& source, const QString& name) {
    return QFile::copy(source, path(name));
}

bool ScriptFolder::copyTestScript(const QString& relative) {
    // The copy takes only the bare file name, so "sub/x.php" lands as "x.php".
    return copyScript(QString::fromUtf8(TestPaths::dataDir()) + QLatin1Char('/') + relative,
                      QFileInfo(relative).fileName());
}

bool ScriptFolder::copyExampleScripts(const QStringList& names) {
    const QString examples = QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/examples/");
    for (const QString& name : names) {
        if (!copyScript(examples + name, name))
            return false;
    }
    return true;
}

bool ScriptFolder::writePrintingScript(const QString& scriptName, const QString& prefix) {
    // The script appends its arguments after the first as one JSON line to <name>.runs and saves
    // the file named by argv[2] to <name>.context. It takes the base name of the first FilePaths
    // value in that context and prints <prefix>-<base>.xml if it exists, else <prefix>.xml.
    // Example: prefix "out" and file /in/a.txt give "out-a.txt.xml".
    QByteArray script = QByteArrayLiteral(
        "<?php\n"
        "$self = basename(__FILE__);\n"
        "file_put_contents($self . '.runs', json_encode(array_slice($argv, 1)) . \"\\n\", FILE_APPEND);\n"
        "$context = file_get_contents($argv[2]);\n"
        "file_put_contents($self . '.context', $context);\n"
        "$file = '';\n"
        "if (preg_match('~<key>FilePaths</key><values><value><!\\[CDATA\\[(.*?)\\]\\]></value>~s', $context, "
        "$m))\n"
        "    $file = basename($m[1]);\n"
        "$specific = '@PREFIX@-' . $file . '.xml';\n"
        "readfile($file !== '' && file_exists($specific) ? $specific : '@PREFIX@.xml');\n");
    script.replace("@PREFIX@", prefix.toUtf8());
    return TestFiles::writeFile(path(scriptName), script);
}

bool ScriptFolder::writeWaitingScript(const QString& scriptName, const QString& prefix) {
    // The script starts a background sleep 600 and appends "<php pid> <sleep pid>" to <name>.pids.
    // It polls for <name>.release every 0.1 s, at most 200 times (about 20 s), then touches
    // <name>.finished and prints <prefix>.xml.
    QByteArray script = QByteArrayLiteral(
        "<?php\n"
        "$self = basename(__FILE__);\n"
        "$sleeper = trim(shell_exec('sleep 600 > /dev/null 2>&1 & echo $!'));\n"
        "file_put_contents($self . '.pids', getmypid() . ' ' . $sleeper . \"\\n\", FILE_APPEND);\n"
        "for ($i = 0; $i < 200 && !file_exists($self . '.release'); ++$i)\n"
        "    usleep(100000);\n"
        "touch($self . '.finished');\n"
        "readfile('@PREFIX@.xml');\n");
    script.replace("@PREFIX@", prefix.toUtf8());
    return TestFiles::writeFile(path(scriptName), script);
}

QList<qint64> ScriptFolder::waitingScriptPids(const QString& scriptName) const {
    QList<qint64> pids;
    const QByteArray text = TestFiles::readFile(path(scriptName + QStringLiteral(".pids")));
    // Each well-formed line yields both pids in order; other lines, such as the empty one after
    // the last feed, are skipped.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            pids << fields[0].toLongLong() << fields[1].toLongLong();
    }
    return pids;
}

QStringList ScriptFolder::recordedRuns(const QString& scriptName) const {
    const QString text = QString::fromUtf8(TestFiles::readFile(path(scriptName + QStringLiteral(".runs"))));
    // One JSON array per recorded run.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ScriptFolder::writeIni(const QString& iniPath, const QMap<QString, QString>& keys) {
    QByteArray text;
    // QMap iterates in key order, so the keys are written sorted, one "KEY=value" line each, with
    // values as they stand; {"A":"1"} becomes "A=1\n".
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        text += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
    return TestFiles::writeFile(iniPath, text);
}
