// Test program: a command-line application on CmdUtilBase that reports what the framework set up.
// DAXO_PROBE_MODE selects other uses of the application frame:
//   duplicate  constructs a second application object after the first was destroyed
//   frame      a bare application frame built from the path in DAXO_PROBE_PATH; DAXO_PROBE_UNIQUE=1 asks
//              for the single-instance step, DAXO_PROBE_INIT=fail makes initialize() fail, DAXO_PROBE_LOG
//              names a log file for setLogFile() and the switch to it during the run, DAXO_PROBE_THRESHOLD
//              sets the log threshold before the run
#include "framework/CmdUtilBase.h"
#include "framework/DApplication.h"
#include "framework/DErrorMan.h"
#include "framework/DFileSystemTools.h"
#include "framework/DLogScope.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

std::string env(const char* key) {
    const char* value = std::getenv(key);
    return value != nullptr ? std::string(value) : std::string();
}

class CmdProbe : public CmdUtilBase {
public:
    CmdProbe()
        : CmdUtilBase("cmdprobe", DVersion(1, 1, 0, "Oct 12 2021"), "Command line probe"),
          exitCodeArg("", "exit-code", "Result of the launch handler", false, 0, "code"),
          failCheckArg("", "fail-check", "Let the argument check fail", false) {
        add(exitCodeArg);
        add(failCheckArg);
    }

    bool checkArguments(TCLAP::CmdLine* commandLine) override {
        std::cout << "checked=" << (commandLine == cmdLine ? 1 : 0) << std::endl;
        return !failCheckArg.getValue();
    }

    int launchHandler() override {
        ZRVN::DErrorMan* errors = ZRVN::DErrorMan::instance();
        std::cout << "threshold=" << errors->threshold << "\n"
                  << "levelSet=" << (isLogLevelSet() ? 1 : 0) << "\n"
                  << "usingFile=" << (errors->isUsingFile() ? 1 : 0) << "\n"
                  << "logFilePath=" << errors->logFilePath << std::endl;
        DLogScope log("CmdProbe::launchHandler");
        for (int level = 0; level <= 5; ++level)
            log(level) << "probe level " << level << std::endl;
        return exitCodeArg.getValue();
    }

private:
    TCLAP::ValueArg<int> exitCodeArg;
    TCLAP::SwitchArg failCheckArg;
};

class FrameProbe : public ZRVN::DApplication {
public:
    explicit FrameProbe(const std::string& path) : ZRVN::DApplication(1, path.c_str(), nullptr) {}

    bool initialize() override { return env("DAXO_PROBE_INIT") != "fail"; }

    int launch() override {
        std::cout << "name=" << name << "\n"
                  << "dir=" << dir << "\n"
                  << "versionString=" << getVersionString() << "\n";
        setVersion(DVersion(std::string("1.2.3")));
        std::cout << "textVersionString=" << getVersionString() << "\n"
                  << "confDefault=" << (setConfFile(std::string(), false) ? 1 : 0) << " " << confFile << "\n"
                  << "pidFileExists="
                  << (DFileSystemTools::isExistingPath(env("TEMP") + "/" + name + ".pid") ? 1 : 0)
                  << std::endl;
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = env("DAXO_PROBE_MODE");
    if (mode == "duplicate") {
        { CmdProbe first; }
        std::cout << "first destroyed" << std::endl;
        CmdProbe second;
        std::cout << "second constructed" << std::endl;
        return 0;
    }
    if (mode == "frame") {
        FrameProbe frame(env("DAXO_PROBE_PATH"));
        if (!env("DAXO_PROBE_THRESHOLD").empty())
            ZRVN::DErrorMan::instance()->threshold = std::atoi(env("DAXO_PROBE_THRESHOLD").c_str());
        const char* logPath = std::getenv("DAXO_PROBE_LOG");
        if (logPath != nullptr)
            std::cout << "setLogFile=" << (frame.setLogFile(logPath, true) ? 1 : 0) << std::endl;
        const int result = frame.run(env("DAXO_PROBE_UNIQUE") == "1" ? 1 : 0, logPath != nullptr);
        std::cout << "afterRunUsingFile=" << (ZRVN::DErrorMan::instance()->isUsingFile() ? 1 : 0)
                  << std::endl;
        return result;
    }
    CmdProbe probe;
    return probe.run(argc, argv);
}
