/*
 * Gives command-line tools a shared start-up on top of ZRVN::DApplication. The constructor makes a
 * TCLAP parser with its exception handling turned off. A subclass registers its options through
 * add and xorAdd, which turn TCLAP's ArgException into a logged false. run stores argc and argv
 * and enters DApplication::run. launch sets up logging, adds the --log and --log-level options,
 * parses the stored arguments and applies the log level. It then calls checkArguments and
 * launchHandler in that order and returns the process result. Options must be registered before
 * launch parses, because parsing happens only there.
 */
#include "framework/CmdUtilBase.h"

#include "framework/DErrorMan.h"
#include "framework/DLogScope.h"
#include "framework/DPath.h"
#include "framework/DTempLocation.h"

#include <QString>
#include <iostream>

namespace {

// Exact upper-case names only; -1 for anything else.
int thresholdFromName(const std::string& level) {
    // A name's index is the threshold it yields, from DEBUG 0 to FATAL 4; lower-case or other
    // spellings give -1.
    static const char* const names[] = {"DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    for (int i = 0; i < 5; ++i) {
        if (level == names[i])
            return i;
    }
    return -1;
}

} // namespace

CmdUtilBase::CmdUtilBase(const std::string& appName, const DVersion& appVersion,
                         const std::string& appDescription)
    : ZRVN::DApplication(1, appName.c_str(), appVersion, appName.c_str()), description(appDescription),
      name(appName), version(appVersion) {
    // cmdLine is owned here and deleted in the destructor.
    cmdLine = new TCLAP::CmdLine(description, ' ', version.toString(false), true);
    // Help, version and parse errors must come back to launch() instead of ending the process.
    cmdLine->setExceptionHandling(false);
}

CmdUtilBase::~CmdUtilBase() {
    delete cmdLine;
}

// The arguments are only stored here; launch parses them later.
int CmdUtilBase::run(int argCount, char** argValues) {
    argc = argCount;
    argv = argValues;
    return ZRVN::DApplication::run(0, false);
}

int CmdUtilBase::launch() {
    errorMan->setName(getName());
    const std::string tempDir = DTempLocation::folder().toStdString();
    const std::string defaultLogPath = DPath(tempDir, DTempLocation::ownName(getName()) + ".log").toString();
    errorMan->useFile(true);
    // INFO before parsing, so the session line below is logged whatever level is asked for.
    errorMan->threshold = LOG_INFO;

    DLogScope log("CmdUtilBase::launch");
    log(LOG_INFO) << "Session started: " << name << " version: " << version << std::endl;

    int result = 1;
    try {
        TCLAP::ValueArg<std::string> logArg("", "log", "Log file, default: " + defaultLogPath, false,
                                            defaultLogPath, "log file");
        TCLAP::ValueArg<std::string> logLevelArg(
            "", "log-level", "Log level: DEBUG, INFO, WARNING, ERROR or FATAL, default: ERROR", false,
            "ERROR", "log level");
        cmdLine->add(logArg);
        cmdLine->add(logLevelArg);

        // The parser takes the first argument as the program name and needs one.
        std::vector<std::string> args;
        // With no arguments, the tool's name alone serves as the program name.
        if (argc < 1 || argv == nullptr) {
            args.push_back(name);
        } else {
            for (int i = 0; i < argc; ++i)
                args.emplace_back(argv[i] != nullptr ? argv[i] : "");
        }
        cmdLine->parse(args);
        logLevelSet = logLevelArg.isSet();

        // "STDOUT" opens no file and keeps the current destination.
        if (logArg.getValue() != "STDOUT")
            errorMan->openLogFile(logArg.getValue());
        errorMan->useFile(true);

        // The default "ERROR" yields 3.
        const int level = thresholdFromName(logLevelArg.getValue());
        if (level < 0) {
            // An unknown level ends launch with 1 before checkArguments or launchHandler run.
            std::cerr << "Illegal log level: " << logLevelArg.getValue() << std::endl;
            return 1;
        }
        errorMan->threshold = level;

        if (!checkArguments(cmdLine))
            return 1;
        result = launchHandler();
    } catch (TCLAP::ExitException&) {
        // Help or version text is already on standard output.
        result = 0;
    } catch (TCLAP::ArgException& e) {
        // A parse error leaves result at 1.
        std::cerr << "error: " << e.error() << " for arg " << e.argId() << std::endl;
    }
    return result;
}

const std::string& CmdUtilBase::getDescription() const {
    return description;
}

const std::string& CmdUtilBase::getName() const {
    return name;
}

const DVersion& CmdUtilBase::getVersion() const {
    return version;
}

bool CmdUtilBase::isLogLevelSet() const {
    return logLevelSet;
}

// Returns false and logs the reason when TCLAP refuses the option, for example over a name already
// in use.
bool CmdUtilBase::add(TCLAP::Arg& arg) {
    DLogScope log("CmdUtilBase::add");
    try {
        cmdLine->add(arg);
    } catch (TCLAP::ArgException& e) {
        log(LOG_ERROR) << "Failed to add option: " << e.error() << std::endl;
        return false;
    }
    return true;
}

bool CmdUtilBase::xorAdd(std::vector<TCLAP::Arg*>& args) {
    DLogScope log("CmdUtilBase::xorAdd");
    try {
        cmdLine->xorAdd(args);
    } catch (TCLAP::ArgException& e) {
        log(LOG_ERROR) << "Failed to add options: " << e.error() << std::endl;
        return false;
    }
    return true;
}

// The three- and four-argument forms build a vector for the vector overload; the two-argument form
// below calls TCLAP's pair form instead.
bool CmdUtilBase::xorAdd(TCLAP::Arg& first, TCLAP::Arg& second, TCLAP::Arg& third, TCLAP::Arg& fourth) {
    std::vector<TCLAP::Arg*> args{&first, &second, &third, &fourth};
    return xorAdd(args);
}

bool CmdUtilBase::xorAdd(TCLAP::Arg& first, TCLAP::Arg& second, TCLAP::Arg& third) {
    std::vector<TCLAP::Arg*> args{&first, &second, &third};
    return xorAdd(args);
}

bool CmdUtilBase::xorAdd(TCLAP::Arg& first, TCLAP::Arg& second) {
    DLogScope log("CmdUtilBase::xorAdd");
    try {
        cmdLine->xorAdd(first, second);
    } catch (TCLAP::ArgException& e) {
        log(LOG_ERROR) << "Failed to add options: " << e.error() << std::endl;
        return false;
    }
    return true;
}
