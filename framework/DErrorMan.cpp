/*
 * Implements the process log sink. All error managers share one function-local recursive mutex
 * that guards writes and the indent text. Output always goes through current, which points at the
 * console (standard error), the owned log file or a stream given by setStream(). openLogFile()
 * replaces the owned file and resets current to the console, and useFile() moves between console
 * and file. passesFilters() applies the exclude filters before the include filters.
 */
#include "framework/DErrorMan.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFile.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <iostream>

namespace ZRVN {

namespace {

// The one lock of the logging machinery, shared by every error manager. Built before the first
// error manager is complete, so it outlives the process's instance at exit.
boost::recursive_mutex& logMutex() {
    // Recursive, so a thread that holds it can take it again without deadlock.
    static boost::recursive_mutex mutex;
    return mutex;
}

} // namespace

// Threshold 3 is LOG_ERROR; output starts on standard error with indent and trace off.
DErrorMan::DErrorMan(const std::string& name_)
    : enabled(true), console(&std::cerr), current(&std::cerr), file(nullptr), name(name_), threshold(3),
      indentOn(false), traceOn(false) {
    logMutex();
}

DErrorMan::~DErrorMan() {
    // current is moved off the file before it is deleted, so it never points at a freed stream.
    current = console;
    delete file;
    file = nullptr;
}

DErrorMan* DErrorMan::instance() {
    // Built once, with an empty name, on the first call; DApplication's constructor names it.
    static DErrorMan errorMan{std::string()};
    return &errorMan;
}

// Exclude filters win: a filter {"Net", 1} drops DEBUG and INFO lines of a scope
// "NetClient::send", while its WARNING lines go on to the include test. An empty pattern matches
// every scope name.
bool DErrorMan::passesFilters(int level, std::string_view scopeName) const {
    for (const DLogFilter& filter : excludeFilters) {
        if (scopeName.find(filter.pattern) != std::string::npos && level <= filter.level) {
            return false;
        }
    }
    // With no include filters every line that was not excluded passes; with some, a line needs a
    // matching pattern and at least that filter's level.
    if (includeFilters.empty()) {
        return true;
    }
    for (const DLogFilter& filter : includeFilters) {
        if (scopeName.find(filter.pattern) != std::string::npos && level >= filter.level) {
            return true;
        }
    }
    return false;
}

void DErrorMan::write(const std::string& line) {
    boost::lock_guard<boost::recursive_mutex> lock(logMutex());
    // After setStream(nullptr) every line is dropped.
    if (current == nullptr) {
        return;
    }
    current->write(line.data(), static_cast<std::streamsize>(line.size()));
    // Each line is flushed at once, so lines written before an abrupt end are already out.
    current->flush();
}

void DErrorMan::incIndent() {
    boost::lock_guard<boost::recursive_mutex> lock(logMutex());
    // The indent grows by one space per call only while indentOn is set; decIndent() never shrinks
    // it below empty.
    if (indentOn) {
        indent.push_back(' ');
    }
}

void DErrorMan::decIndent() {
    boost::lock_guard<boost::recursive_mutex> lock(logMutex());
    if (indentOn && !indent.empty()) {
        indent.erase(0, 1);
    }
}

std::string DErrorMan::indentText() const {
    boost::lock_guard<boost::recursive_mutex> lock(logMutex());
    return indent;
}

bool DErrorMan::openLogFile(const std::string& path) {
    // Opening the same path again keeps the file without truncating it.
    if (path == logFilePath && file != nullptr) {
        return true;
    }
    current = console;
    delete file;
    file = nullptr;
    // The path is kept even if opening fails, so hasLogFile() is then true while output stays on
    // the console.
    logFilePath = path;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    int error = 0;
    std::unique_ptr<std::ostream> stream = platform::openPrivateOutputStream(path, &refusal, &error);
    if (!stream) {
        // Something planted at a shared path is never written to; the console keeps the log.
        DLogScope log("DErrorMan::openLogFile", this);
        switch (refusal) {
        case platform::FileRefusal::None:
            log(LOG_ERROR) << "Log file not used, it cannot be opened (" << platform::errorText(error)
                           << "): " << path << std::endl;
            break;
        case platform::FileRefusal::Link:
            log(LOG_ERROR) << "Log file not used, it is a symbolic link: " << path << std::endl;
            break;
        case platform::FileRefusal::NotRegular:
            log(LOG_ERROR) << "Log file not used, it is not a regular file: " << path << std::endl;
            break;
        case platform::FileRefusal::NotOwned:
            log(LOG_ERROR) << "Log file not used, it is owned by another user: " << path << std::endl;
            break;
        case platform::FileRefusal::OtherNames:
            log(LOG_ERROR) << "Log file not used, it has another name (a hard link): " << path << std::endl;
            break;
        case platform::FileRefusal::InUse:
            log(LOG_ERROR) << "Log file not used, another running program writes it: " << path << std::endl;
            break;
        }
        return false;
    }
    // The raw pointer takes over ownership; closeLogFile(), the next openLogFile() and the
    // destructor delete it.
    file = stream.release();
    return true;
}

void DErrorMan::useFile(bool on) {
    // Without an open file the current output stays as it is.
    if (file == nullptr) {
        return;
    }
    current = on ? file : console;
}

void DErrorMan::closeLogFile() {
    current = console;
    delete file;
    file = nullptr;
}

bool DErrorMan::setStream(std::ostream* stream) {
    // The stream is not owned, and any open file stays open; isUsingFile() is then false.
    current = stream;
    return true;
}

bool DErrorMan::isUsingFile() const {
    return file != nullptr && current == file;
}

bool DErrorMan::hasLogFile() const {
    return !logFilePath.empty();
}

void DErrorMan::setName(const std::string& name_) {
    name = name_;
}

void DErrorMan::addIncludeFilter(const DLogFilter& filter) {
    includeFilters.push_back(filter);
}

void DErrorMan::addExcludeFilter(const DLogFilter& filter) {
    excludeFilters.push_back(filter);
}

void DErrorMan::clearIncludeFilters() {
    includeFilters.clear();
}

void DErrorMan::clearExcludeFilters() {
    excludeFilters.clear();
}

} // namespace ZRVN
