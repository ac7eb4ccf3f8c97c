#pragma once

#include "framework/DErrorMan.h"

#include <QStringList>

#include <sstream>
#include <string>
#include <vector>

// Sends an error manager's lines into memory for as long as it lives, then puts back the output
// and the threshold it found. Read the captured text once the writing threads have finished.
//
//   LogCapture capture;                 // DErrorMan::instance(), threshold unchanged
//   LogCapture capture(LOG_DEBUG);      // everything from DEBUG up
//   ... code that logs ...
//   QVERIFY(capture.hasMessage(LOG_ERROR, "Failed to create folder /x"));
class LogCapture {
public:
    // One line split into its parts; level is -1 for a tag that names no level.
    struct Entry {
        int level = -1;
        std::string scope;
        std::string text;
    };

    explicit LogCapture(ZRVN::DErrorMan* errorMan = nullptr);
    explicit LogCapture(int threshold, ZRVN::DErrorMan* errorMan = nullptr);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, line feeds included.
    std::string text() const;
    // The lines, without their line feeds.
    std::vector<std::string> lines() const;
    // The lines that have the log line layout, split into level, scope name and text part.
    std::vector<Entry> entries() const;
    // The text parts of the lines, optionally only those at one level.
    std::vector<std::string> messages(int level = -1) const;
    // The lines that have the log line layout as level tag, scope and text:
    // "-E- DMetadataTemplate::read()-> ...".
    QStringList taggedLines() const;
    // A line at this level whose text part is exactly this text.
    bool hasMessage(int level, const std::string& text) const;
    // Some line contains this text anywhere.
    bool contains(const std::string& part) const;
    void clear();

    // Splits one line (without its line feed) of the layout
    // [date time ]name[PID:n,0xhex] -L- [indent][scope()-> ]text; false when it is not one.
    static bool parseLine(const std::string& line, Entry& entry);
    // The lines of a text that have the log line layout, split as entries() does.
    static std::vector<Entry> parseLines(const std::string& text);

private:
    ZRVN::DErrorMan* errorMan;
    std::ostream* previousOutput;
    int previousThreshold;
    std::ostringstream stream;
};
