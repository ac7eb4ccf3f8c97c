#pragma once

#include "framework/CmdUtilBase.h"

#include <tclap/CmdLine.h>

#include <functional>
#include <string>

namespace ZRVN {
class DDaxoIngestMainWindow;
}

// The application: the "conf" option beside the framework's own, and the launch handler that turns
// the parsed command line into a running Qt application.
class DDaxoIngest : public CmdUtilBase {
public:
    DDaxoIngest();
    ~DDaxoIngest() override;

    bool checkArguments(TCLAP::CmdLine*) override;
    int launchHandler() override;

    // Test hook: called once the main window is shown; the event loop runs only when it returns true.
    static void setShownHook(std::function<bool(ZRVN::DDaxoIngestMainWindow&)> hook);

private:
    TCLAP::ValueArg<std::string>* confArg;
};
