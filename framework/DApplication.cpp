/*
 * Holds the program's identity (mode, folder, name, version, configuration and log paths) and
 * drives its life cycle. The constructor registers the one application object, ending the process
 * if a second is built, and gives the process error manager the program's name. run() optionally
 * switches the error manager to the log file, logs name and version, then calls prepare(),
 * launch() and finalize() in that order. prepare() may take a PID file and calls initialize().
 * setLogFile() only opens the file; the switch to it happens in run().
 */
#include "framework/DApplication.h"

#include "framework/DErrorMan.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/platform/PlatformPidFile.h"

#include <cstdlib>
#include <iostream>

namespace ZRVN {

namespace {
// Set by the first application object and never cleared.
DApplication* theApplication = nullptr;
} // namespace

// Delegates with a zero version; setVersion() can replace it later.
DApplication::DApplication(int appMode, const char* path, const char* appName)
    : DApplication(appMode, path, DVersion(0, 0, 0, nullptr), appName) {}

DApplication::DApplication(int appMode, const char* path, const DVersion& appVersion, const char* appName)
    : version(appVersion) {
    // The check comes before anything is set, so a second object leaves the first one's state
    // untouched.
    if (theApplication != nullptr) {
        std::cerr << "Application duplication prohibited!" << std::endl;
        std::exit(1);
    }
    theApplication = this;

    mode = appMode;
    // The name comes from the path's file part unless appName is given; with neither, name and dir
    // stay empty.
    if (path != nullptr) {
        const DPath split(path);
        dir = split.dir;
        name = appName != nullptr ? std::string(appName) : split.name;
    } else if (appName != nullptr) {
        name = appName;
    }
    // Every log line starts with the error manager's name, so it takes the program's name here.
    errorMan = DErrorMan::instance();
    errorMan->setName(name);
}

DApplication::~DApplication() = default;

bool DApplication::initialize() {
    return true;
}

int DApplication::prepare() {
    // Only unique step 1 asks for a PID file; a refusal returns -1 before initialize() runs.
    if (unique == 1 && !makeUnique())
        return -1;
    // Mode 1 calls makeDaemon(); its result is not checked.
    if (mode == 1)
        makeDaemon();
    return initialize() ? 0 : -1;
}

void DApplication::finalize() {}

int DApplication::run(int uniqueStep, bool logToFile) {
    DLogScope log("DApplication::run");
    unique = uniqueStep;
    // The file is used only when setLogFile() set a path; useFile() itself ignores the request if
    // no file is open.
    const bool switchLog = logToFile && !logFile.empty();
    if (switchLog)
        errorMan->useFile(true);
    log(LOG_ALWAYS) << name << " " << version << std::endl;

    // A non-zero code from prepare() is returned as it is, and launch() and finalize() are
    // skipped.
    int result = prepare();
    if (result != 0) {
        log(LOG_DEBUG) << "prepare() failed with code=" << result << " exiting." << std::endl;
        return result;
    }
    result = launch();
    // finalize() runs whatever launch() returned.
    finalize();
    if (switchLog)
        errorMan->useFile(false);
    return result;
}

bool DApplication::makeUnique() {
    DLogScope log("makeUnique");
    // Without TEMP (the usual case here) the PID file goes to the system's temporary folder.
    std::string folder;
    const char* temp = std::getenv("TEMP");
    if (temp != nullptr && *temp != '\0') {
        folder = temp;
    } else {
        DPath tempDir;
        tempDir.setToTempDir();
        folder = tempDir.dir;
    }
    // With separator "/", TEMP "/tmp" and name "tool", the path becomes "/tmp/tool.pid".
    if (folder.empty() || folder.back() != DPath::separator().back())
        folder += DPath::separator();
    const std::string path = folder + name + ".pid";

    int error = 0;
    std::string refused;
    if (!platform::openPidFile(path, error, refused)) {
        // An empty refusal text means a system error, reported through errnoText(); otherwise the
        // platform gave its own reason.
        if (refused.empty()) {
            log(LOG_FATAL) << errnoText(error) << "Cannot open PID file '" << path << "'" << std::endl;
        } else {
            log(LOG_FATAL) << "Cannot open PID file '" << path << "'" << std::endl;
            log(LOG_FATAL) << "Reason: " << refused << std::endl;
        }
        return false;
    }
    log(LOG_WARNING) << "File locking not implemented" << std::endl;
    return true;
}

int DApplication::makeDaemon() {
    // Nothing to detach from on this platform; the scope keeps the step visible in a trace.
    DLogScope log("makeDaemon");
    return 0;
}

// For example "V" followed by the version text.
std::string DApplication::getVersionString() const {
    return "V" + version.toString(true);
}

bool DApplication::setConfFile(const std::string& path, bool check) {
    // An empty path gives dir + "/" + name + ".conf"; with check false the result is true without
    // touching the file system.
    confFile = path.empty() ? dir + "/" + name + ".conf" : path;
    if (!check)
        return true;
    return DFileSystemTools::isExistingPath(confFile) && DFileSystemTools::isReadablePath(confFile);
}

bool DApplication::setLogFile(const std::string& path, bool /*check*/) {
    // The check flag changes nothing: the folder test below decides for both settings of it.
    logFile = path.empty() ? dir + "/" + name + ".log" : path;
    const DPath logPath(logFile);
    // A missing folder returns false before the error manager is asked to open anything.
    if (!DPath::isExisting(logPath.dir))
        return false;
    return errorMan->openLogFile(logFile);
}

void DApplication::setVersion(const DVersion& appVersion) {
    version = appVersion;
}

} // namespace ZRVN
