/*
 * Runs the application from the parsed command line. It first checks that the config file exists,
 * then builds the QApplication while a message handler turns a missing display into one line and
 * exit code 1. It then loads the settings, log level, console mode, style sheet and translations,
 * and shows the main window. The event loop runs only when the window has no context error and any
 * test hook agrees. Afterwards the objects created on the heap are deleted and the handler returns
 * 0.
 */
#include "app/gui/DDaxoIngest.h"

#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "framework/DErrorMan.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"
#include "framework/DQtString.h"
#include "framework/DVersion.h"
#include "framework/platform/DConsole.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdlib>
#include <iostream>

namespace {

// A function-local static exists from its first use onward, whatever the order of static
// initialisation; it stays empty until setShownHook is called.
std::function<bool(ZRVN::DDaxoIngestMainWindow&)>& shownHook() {
    static std::function<bool(ZRVN::DDaxoIngestMainWindow&)> hook;
    return hook;
}

// QApplication keeps a reference to its argument count for its whole life.
int qtArgumentCount = 0;

// Qt's own lines while the application object is built: a platform that cannot start (no display)
// ends in qFatal, which would abort. Those lines are held back and the run ends in one line.
QtMessageHandler previousHandler = nullptr;
QString platformWarning;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // For messages that are not fatal, the first qt.qpa warning is kept as the reason, qt.qpa
    // lines are held back, and all other lines go to the previous handler.
    if (type != QtFatalMsg) {
        if (type == QtWarningMsg && platformWarning.isEmpty() &&
            QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qpa")))
            platformWarning = message.trimmed();
        if (previousHandler &&
            !QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qpa")))
            previousHandler(type, context, message);
        return;
    }
    // If no qt.qpa warning was kept, the fatal message is cut at its first period: "A. B" gives
    // "A".
    const QString reason =
        platformWarning.isEmpty() ? message.section(QLatin1Char('.'), 0, 0) : platformWarning;
    DLogScope log("DDaxoIngest::launchHandler");
    const std::string line = "No display to show the window on: " + reason.toStdString();
    log(LOG_ERROR) << line << std::endl;
    if (ZRVN::DErrorMan::instance()->isUsingFile())
        std::cerr << line << std::endl;
    std::cerr.flush();
    // std::_Exit ends the process at once, skipping atexit handlers and static destructors, and
    // never returns to Qt.
    std::_Exit(1);
}

QApplication* createApplication() {
    // Reset so that each call starts with a count of 0 and no warning kept.
    qtArgumentCount = 0;
    platformWarning.clear();
    // The handler is installed only while the application object is built; messages after that go
    // to the previous handler again.
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication* application = new QApplication(qtArgumentCount, nullptr);
    qInstallMessageHandler(previousHandler);
    return application;
}
} // namespace

DDaxoIngest::DDaxoIngest()
    : CmdUtilBase("daxo_ingest", DVersion(1, 1, 0, __DATE__), "Daxo Ingest"),
      confArg(new TCLAP::ValueArg<std::string>("", "conf", "Config file path", false, "", "File name")) {
    // confArg is owned here and deleted in the destructor; add registers it with the framework's
    // parser.
    add(*confArg);
}

DDaxoIngest::~DDaxoIngest() {
    delete confArg;
}

bool DDaxoIngest::checkArguments(TCLAP::CmdLine*) {
    // No check across arguments: every parsed command line is accepted.
    return true;
}

void DDaxoIngest::setShownHook(std::function<bool(ZRVN::DDaxoIngestMainWindow&)> hook) {
    shownHook() = std::move(hook);
}

int DDaxoIngest::launchHandler() {
    DLogScope log("DDaxoIngest::launchHandler");

    // Checked before Qt starts, so that the answer needs no display.
    const std::string confPath = confArg->isSet() ? confArg->getValue() : std::string("daxo_ingest.ini");
    if (!DFileSystemTools::isExistingPath(confPath)) {
        std::cerr << "Config file doesn't exist: " << confPath << std::endl;
        return 1;
    }

    // Qt gets no arguments of ours: the command line belongs to the framework.
    QApplication* application = createApplication();
    QCoreApplication::setOrganizationName(QStringLiteral("Daxo"));
    QCoreApplication::setApplicationName(QStringLiteral("daxo_ingest"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(getVersionString()));

    log(LOG_ERROR) << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()
                   << std::endl;

    DIngestSettings* settings = new DIngestSettings(confPath);

    // A log level given on the command line takes precedence over the one in the settings.
    if (!isLogLevelSet())
        ZRVN::DErrorMan::instance()->threshold = settings->getLogLevel();

    if (settings->getHideConsoleWindow()) {
        log(LOG_INFO) << "Hiding console" << std::endl;
        if (!DConsole::detach())
            log(LOG_ERROR) << "Failed to hide console" << std::endl;
    }

    if (!settings->getApplicationStyleSheet().empty())
        application->setStyleSheet(DQtString::fromUtf8(settings->getApplicationStyleSheet()));

    QTranslator* translator = new QTranslator();
    QTranslator* qtTranslator = new QTranslator();
    const QString language = DQtString::fromUtf8(settings->getApplicationLanguage());
    // An empty language installs no translator. For "de", the files are "locale/de/de.qm" and
    // "locale/de/qt_de.qm", relative to the working directory, and each one loads or fails on its
    // own.
    if (!language.isEmpty()) {
        QLocale::setDefault(QLocale(language));
        const QString folder = QStringLiteral("locale") + QDir::separator() + language + QDir::separator();
        const QString ownFile = folder + language + QStringLiteral(".qm");
        if (translator->load(ownFile))
            QCoreApplication::installTranslator(translator);
        else
            log(LOG_ERROR) << "Failed to load language: " << ownFile.toStdString() << std::endl;
        const QString qtFile = folder + QStringLiteral("qt_") + language + QStringLiteral(".qm");
        if (qtTranslator->load(qtFile))
            QCoreApplication::installTranslator(qtTranslator);
        else
            log(LOG_ERROR) << "Failed to load language: " << qtFile.toStdString() << std::endl;
    }

    ZRVN::DDaxoIngestMainWindow* window = new ZRVN::DDaxoIngestMainWindow(settings);
    // A window whose context could not be read is not used for work: the box was shown and dismissed
    // in its constructor, so the run ends here.
    if (!window->hasContextError()) {
        window->show();
        bool runLoop = true;
        // Without a hook, runLoop stays true and the event loop runs.
        if (shownHook())
            runLoop = shownHook()(*window);
        if (runLoop)
            QApplication::exec();
    }

    // The window is deleted before the application object, as Qt requires widgets to be destroyed
    // before their QApplication.
    delete window;
    delete application;
    delete translator;
    delete qtTranslator;
    delete settings;
    return 0;
}
