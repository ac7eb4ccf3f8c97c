#pragma once

#include "framework/DApplication.h"
#include "framework/DVersion.h"

#include <string>
#include <tclap/CmdLine.h>
#include <vector>

// Base of a command-line program: parses the framework's options "log" and "log-level" together with
// the application's own, sets up the log and hands over to the application's launch handler.
class CmdUtilBase : public ZRVN::DApplication {
public:
    CmdUtilBase(const std::string& appName, const DVersion& appVersion, const std::string& appDescription);
    ~CmdUtilBase() override;

    int launch() override;
    virtual int run(int argCount, char** argValues);
    virtual const std::string& getDescription() const;
    virtual const std::string& getName() const;
    virtual const DVersion& getVersion() const;
    // Called after parsing; false ends the run with exit code 1.
    virtual bool checkArguments(TCLAP::CmdLine* commandLine) = 0;
    // The application's work; its result is the exit code.
    virtual int launchHandler() = 0;

    bool isLogLevelSet() const;

    // The option must outlive the parse.
    bool add(TCLAP::Arg& arg);
    bool xorAdd(std::vector<TCLAP::Arg*>& args);
    bool xorAdd(TCLAP::Arg& first, TCLAP::Arg& second, TCLAP::Arg& third, TCLAP::Arg& fourth);
    bool xorAdd(TCLAP::Arg& first, TCLAP::Arg& second, TCLAP::Arg& third);
    bool xorAdd(TCLAP::Arg& first, TCLAP::Arg& second);

protected:
    std::string description;
    std::string name;
    DVersion version;
    TCLAP::CmdLine* cmdLine = nullptr;
    int argc = 0;
    char** argv = nullptr;
    bool logLevelSet = false;
};
