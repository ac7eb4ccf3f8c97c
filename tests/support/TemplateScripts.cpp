/*
 * Prepares the working directory for template scripts: it links php/php to the interpreter found
 * on PATH and writes a PHP script. recordedRuns() later reads back the run log that script appends
 * to.
 */
#include "TemplateScripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace TemplateScripts {

bool linkInterpreter() {
    // A php/php already present, even from an earlier run, is kept as it is.
    if (QFileInfo::exists(QStringLiteral("php/php")))
        return true;
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty() || !QDir().mkpath(QStringLiteral("php")))
        return false;
    return QFile::link(php, QStringLiteral("php/php"));
}

bool writePrintingScript(const QString& scriptName, const QString& prefix) {
    // The script reads its context from the file named by its second argument, $argv[2].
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
    // Every @PREFIX@ is replaced; prefix "tpl" makes the fallback "tpl.xml".
    script.replace("@PREFIX@", prefix.toUtf8());
    return writeFile(scriptName, script);
}

QStringList recordedRuns(const QString& scriptName) {
    const QString text = QString::fromUtf8(readFile(scriptName + QStringLiteral(".runs")));
    // Each JSON array ends in a newline, so the empty piece after the last one is dropped and
    // three runs give three entries.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace TemplateScripts
