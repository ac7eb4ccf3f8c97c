// Runs the program's start-up like main does, with every message box recorded. Once the window is
// shown it writes what start-up set up to "startup-result.txt" and ends instead of entering the event
// loop; the boxes go to "startup-boxes.txt". With DAXO_STARTUP_HOLD naming a file, the shown program
// keeps running until that file exists, then logs "Released" and ends. With DAXO_STARTUP_SAVE set, the
// shown program saves its context once more, so that a test can compare what it read with what it was
// given.
#include "app/gui/DDaxoIngest.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"
#include "framework/DErrorMan.h"
#include "framework/DLogScope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLocale>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Standard input, output and error all lead to /dev/null.
bool consoleIsNull() {
    struct stat null;
    if (::stat("/dev/null", &null) != 0)
        return false;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_dev != null.st_dev || st.st_ino != null.st_ino)
            return false;
    }
    return true;
}

void writeLines(const QString& name, const QStringList& lines) {
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}
} // namespace

int main(int argc, char** argv) {
    DMessageBox::setTestMode(true);
    DDaxoIngest::setShownHook([](ZRVN::DDaxoIngestMainWindow& window) {
        // Left in the temporary directory during the run: the end of the run must remove it.
        const QString tempDir = QString::fromStdString(window.getTempDir().toString());
        QDir().mkpath(tempDir + QStringLiteral("transaction_7"));
        QFile leftOver(tempDir + QStringLiteral("transaction_7/left-over"));
        if (leftOver.open(QIODevice::WriteOnly))
            leftOver.write("x");
        leftOver.close();
        // The window's own text, as it was translated when the window was built.
        const QGroupBox* files = window.findChild<QGroupBox*>(QStringLiteral("groupBox"));
        const bool saved = !qgetenv("DAXO_STARTUP_SAVE").isEmpty() && window.saveContext();
        writeLines(QStringLiteral("startup-result.txt"),
                   {QStringLiteral("threshold=%1").arg(ZRVN::DErrorMan::instance()->threshold),
                    QStringLiteral("title=") + window.windowTitle(),
                    QStringLiteral("visible=%1").arg(window.isVisible() ? 1 : 0),
                    QStringLiteral("files=") + (files != nullptr ? files->title() : QString()),
                    QStringLiteral("console=") +
                        (consoleIsNull() ? QStringLiteral("null") : QStringLiteral("attached")),
                    QStringLiteral("locale=") + QLocale().name(), QStringLiteral("tempdir=") + tempDir,
                    QStringLiteral("saved=%1").arg(saved ? 1 : 0)});
        const QByteArray hold = qgetenv("DAXO_STARTUP_HOLD");
        if (!hold.isEmpty()) {
            for (int wait = 0; wait < 6000 && !QFile::exists(QString::fromLocal8Bit(hold)); ++wait)
                QThread::msleep(10);
            DLogScope log("helper_startup");
            log(LOG_ERROR) << "Released" << std::endl;
        }
        return false;
    });
    int result = 0;
    {
        DDaxoIngest application;
        result = application.run(argc, argv);
    }
    QStringList boxes;
    for (const DMessageBox::Record& record : DMessageBox::takeRecords())
        boxes << record.title + QStringLiteral(" / ") + record.text;
    writeLines(QStringLiteral("startup-boxes.txt"), boxes);
    return result;
}
