#pragma once

#include "framework/DLogFilter.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class DLogScope;

namespace ZRVN {

// The one log sink of the process: level threshold, filters, the name every line starts with, and
// the output (standard error or the log file). Log scopes hand it finished lines; only write() and
// the indent changes take the process-wide lock. The remaining setters are start-up operations.
class DErrorMan {
public:
    explicit DErrorMan(const std::string& name);
    virtual ~DErrorMan();
    DErrorMan(const DErrorMan&) = delete;
    DErrorMan& operator=(const DErrorMan&) = delete;

    // The process's error manager, built on first use.
    static DErrorMan* instance();

    // Lock-free; with no filters just the switch and the threshold. Defined in DLogScope.h.
    inline bool isEnabled(const DLogScope& log) const;

    // Writes one finished line (it carries its own line end) and flushes, under the lock.
    void write(const std::string& line);
    void incIndent();
    void decIndent();
    // The indent text, read under the lock.
    std::string indentText() const;

    // Opens the log file (truncated, never through a symbolic link, new files mode 0600) without
    // switching to it; the same path again keeps the open file as it is. Only a regular file of
    // the user that no other running program writes is taken; anything else is left untouched,
    // with an ERROR line saying why.
    bool openLogFile(const std::string& path);
    void useFile(bool on);
    void closeLogFile();
    bool setStream(std::ostream* stream);
    bool isUsingFile() const;
    bool hasLogFile() const;
    void setName(const std::string& name);

    void addIncludeFilter(const DLogFilter& filter);
    void addExcludeFilter(const DLogFilter& filter);
    void clearIncludeFilters();
    void clearExcludeFilters();

    bool enabled;
    std::ostream* console;
    std::ostream* current;
    std::ostream* file; // owned; an output stream on a descriptor opened without following links
    std::string name;
    std::string logFilePath;
    int threshold;
    std::vector<DLogFilter> includeFilters;
    std::vector<DLogFilter> excludeFilters;
    bool indentOn;
    std::string indent;
    bool traceOn;

private:
    bool passesFilters(int level, std::string_view scopeName) const;
};

} // namespace ZRVN

// The inline isEnabled needs the complete scope.
#include "framework/DLogScope.h"
