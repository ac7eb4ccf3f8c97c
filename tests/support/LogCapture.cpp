/*
 * Sends an error manager's output into an in-memory stream while the object lives, and on
 * destruction restores the stream and threshold it found. Every reader works on a snapshot of that
 * stream's text. entries() splits the text into lines and passes each one to parseLine, and
 * messages, taggedLines and hasMessage filter or reformat the resulting entries. parseLine and
 * parseLines are static, so text captured elsewhere, such as a child process's log, is parsed the
 * same way. clear empties the buffer and leaves the redirection in place.
 */
#include "tests/support/LogCapture.h"

// previousOutput and previousThreshold read from the manager chosen in the first initializer; this
// works because errorMan is declared before them.
LogCapture::LogCapture(ZRVN::DErrorMan* errorMan_)
    : errorMan(errorMan_ != nullptr ? errorMan_ : ZRVN::DErrorMan::instance()),
      previousOutput(errorMan->current), previousThreshold(errorMan->threshold) {
    errorMan->setStream(&stream);
}

// Delegating first redirects the stream and saves the old threshold before the new one is set, so
// the destructor puts back the original.
LogCapture::LogCapture(int threshold, ZRVN::DErrorMan* errorMan_) : LogCapture(errorMan_) {
    errorMan->threshold = threshold;
}

// Restores what this capture found; nested captures destroyed in reverse order hand each manager
// back to its predecessor.
LogCapture::~LogCapture() {
    errorMan->setStream(previousOutput);
    errorMan->threshold = previousThreshold;
}

std::string LogCapture::text() const {
    return stream.str();
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    // getline drops the line feeds, and a trailing feed yields no empty last line.
    std::istringstream in(stream.str());
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

bool LogCapture::parseLine(const std::string& line, Entry& entry) {
    // "...[PID:<digits>,0x<at least five hex digits>] -<level>- <rest>", matched by hand: a regular
    // expression recurses per character and overflows the stack on a line of a megabyte.
    const auto prefixEnd = [&line](std::size_t at) -> std::size_t {
        // at points at the five characters of "[PID:". Example "[PID:42,0xabcde] -E- x": digits at
        // 5..6, ",0x" at 7, hex at 10..14, "] -" at 15, so the result 18 is the 'E'.
        std::size_t i = at + 5;
        const std::size_t digits = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            ++i;
        if (i == digits || line.compare(i, 3, ",0x") != 0)
            return std::string::npos;
        i += 3;
        const std::size_t hex = i;
        // Only lowercase hex digits count.
        while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'a' && line[i] <= 'f')))
            ++i;
        // '?' passes as a tag but names no level; it becomes -1 below.
        if (i - hex < 5 || line.compare(i, 3, "] -") != 0 || i + 5 > line.size() ||
            std::string("DIWEFA?").find(line[i + 3]) == std::string::npos ||
            line.compare(i + 4, 2, "- ") != 0)
            return std::string::npos;
        return i + 3;
    };
    std::size_t levelAt = std::string::npos;
    // Tries every "[PID:" in turn, so an earlier one that does not fit the layout does not hide a
    // later one that does.
    for (std::size_t at = line.find("[PID:"); at != std::string::npos; at = line.find("[PID:", at + 1)) {
        levelAt = prefixEnd(at);
        if (levelAt != std::string::npos)
            break;
    }
    if (levelAt == std::string::npos) {
        return false;
    }
    static const std::string letters = "DIWEFA";
    const std::size_t position = letters.find(line[levelAt]);
    entry.level = position == std::string::npos ? -1 : static_cast<int>(position);
    // Skips the level letter, its closing '-' and the blank.
    const std::string rest = line.substr(levelAt + 3);
    // The first "()-> " separates scope from text; a line without it is all text with an empty
    // scope.
    const std::size_t arrow = rest.find("()-> ");
    if (arrow == std::string::npos) {
        entry.scope.clear();
        entry.text = rest;
    } else {
        entry.scope = rest.substr(0, arrow);
        // Indentation is blanks in front of the scope name.
        const std::size_t first = entry.scope.find_first_not_of(' ');
        // A scope made only of blanks becomes empty.
        entry.scope.erase(0, first == std::string::npos ? entry.scope.size() : first);
        entry.text = rest.substr(arrow + 5);
    }
    return true;
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    return parseLines(stream.str());
}

std::vector<LogCapture::Entry> LogCapture::parseLines(const std::string& text) {
    std::vector<Entry> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Entry entry;
        if (parseLine(line, entry)) {
            result.push_back(entry);
        }
    }
    return result;
}

std::vector<std::string> LogCapture::messages(int level) const {
    std::vector<std::string> result;
    for (const Entry& entry : entries()) {
        if (level < 0 || entry.level == level) {
            result.push_back(entry.text);
        }
    }
    return result;
}

QStringList LogCapture::taggedLines() const {
    QStringList result;
    for (const Entry& entry : entries()) {
        // Level -1 is written back as '?', the tag parseLine accepted for it.
        const char tag = entry.level >= 0 && entry.level <= 5 ? "DIWEFA"[entry.level] : '?';
        result << QStringLiteral("-%1- %2()-> %3")
                      .arg(QString(QLatin1Char(tag)), QString::fromStdString(entry.scope),
                           QString::fromStdString(entry.text));
    }
    return result;
}

bool LogCapture::hasMessage(int level, const std::string& text) const {
    for (const Entry& entry : entries()) {
        if (entry.level == level && entry.text == text) {
            return true;
        }
    }
    return false;
}

bool LogCapture::contains(const std::string& part) const {
    return stream.str().find(part) != std::string::npos;
}

void LogCapture::clear() {
    // str() empties the buffer; clear() then resets the stream's state flags.
    stream.str(std::string());
    stream.clear();
}
