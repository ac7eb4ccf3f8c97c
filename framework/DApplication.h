#pragma once

#include "framework/DVersion.h"

#include <string>

namespace ZRVN {

class DErrorMan;

// Application frame: identity of the program and its life cycle prepare, launch, finalize.
// Only one application object may ever exist in a process.
class DApplication {
public:
    DApplication(int appMode, const char* path, const char* appName);
    DApplication(int appMode, const char* path, const DVersion& appVersion, const char* appName);
    DApplication(const DApplication&) = delete;
    DApplication& operator=(const DApplication&) = delete;
    virtual ~DApplication();

    virtual bool initialize();
    virtual int prepare();
    virtual int launch() = 0;
    virtual void finalize();

    int run(int uniqueStep, bool logToFile);
    bool makeUnique();
    static int makeDaemon();

    std::string getVersionString() const;
    bool setConfFile(const std::string& path, bool check);
    bool setLogFile(const std::string& path, bool check);
    void setVersion(const DVersion& appVersion);

protected:
    int mode = 0;
    std::string dir;
    std::string name;
    DVersion version;
    std::string confFile;
    std::string logFile;
    DErrorMan* errorMan = nullptr;
    int unique = 0;
};

} // namespace ZRVN
