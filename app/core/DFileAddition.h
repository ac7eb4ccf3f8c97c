#pragma once

#include "model/DIngestFileList.h"

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

class DLogScope;

// One call of adding files and folders to the list, with the rules every new entry must pass:
// a name that is UTF-8, a file a script can read (no FIFO, device or socket), a file not yet in
// the list under any spelling, no folder listed twice through a link, and a name that matches
// the configured pattern. The window shows the answer; all of it logs in the caller's scope.
class DFileAddition {
public:
    DFileAddition(DIngestFileList& list, const std::string& namePattern, DLogScope& log);

    // Adds the paths as top-level entries, a folder with everything below it. False when one is
    // refused: the list is then as before, and errorText() says why (the box "Add files error").
    bool add(const QStringList& paths);

    const std::vector<int>& addedIds() const { return added; }
    const QString& errorText() const { return error; }
    // The refusal came from a folder that could not be read, after entries had been made.
    bool readFailed() const { return diskFailure; }

private:
    bool checkNames(const QStringList& paths);
    // followed: the folder entries made through a link, each with the folders above the one it led
    // to; seen: what each added entry stood for as the walk met it.
    bool checkFiles(unsigned int firstNew,
                    const std::unordered_map<int, std::vector<platform::FileIdentity>>& followed,
                    const std::vector<DIngestFileList::FolderLinks::Seen>& seen);
    bool checkPattern(unsigned int firstNew);
    bool refuse(const std::string& logLine, const QString& text);

    DIngestFileList& list;
    std::string pattern;
    DLogScope& log;
    std::vector<int> added;
    QString error;
    bool diskFailure;
};
