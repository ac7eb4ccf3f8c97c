#pragma once

#include "framework/DErrorMan.h"
#include "framework/DLogLevel.h"
#include "framework/DProfileTimer.h"
#include "framework/DTimeValue.h"

#include <ctime>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One function's diagnostic messages: set the level with the call operator, insert the text, end
// with std::endl; the finished line (prefix and text) goes to the error manager in one piece.
// Lives on the stack of the thread that opened it; never copied. There is no char or bool
// inserter: both go through the int one and print as numbers.
//
//   DLogScope log("DPath::makeDir");
//   log(LOG_ERROR) << "Failed to create folder " << path << std::endl;
class DLogScope {
public:
    explicit DLogScope(const std::string& name, ZRVN::DErrorMan* errorMan = nullptr, bool profile = false);
    // A literal name is kept by reference, so that opening a scope allocates nothing.
    template <std::size_t N>
    explicit DLogScope(const char (&literal)[N], ZRVN::DErrorMan* errorMan_ = nullptr, bool profile = false)
        : level(LOG_ERROR), name(literal), lineStarted(false) {
        open(errorMan_, profile);
    }
    DLogScope(const std::string& className, const std::string& methodName,
              ZRVN::DErrorMan* errorMan = nullptr, bool profile = false);
    ~DLogScope();
    DLogScope(const DLogScope&) = delete;
    DLogScope& operator=(const DLogScope&) = delete;

    // Sets the level of the message being built; starts the line when that level is enabled.
    DLogScope& operator()(int level);

    DLogScope& operator<<(const std::string& text) {
        if (isEnabled()) {
            startLine();
            *buffer << text;
        }
        return *this;
    }
    DLogScope& operator<<(const char* text) {
        if (isEnabled()) {
            startLine();
            // A null pointer writes nothing rather than failing the stream.
            if (text != nullptr) {
                *buffer << text;
            }
        }
        return *this;
    }
    DLogScope& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    DLogScope& operator<<(const std::wstring& text);
    DLogScope& operator<<(const std::ostringstream& stream);
    DLogScope& operator<<(const std::stringstream& stream);
    DLogScope& operator<<(const std::vector<unsigned char>& bytes);
    DLogScope& operator<<(int value) { return insertValue(value); }
    DLogScope& operator<<(unsigned int value) { return insertValue(value); }
    DLogScope& operator<<(long value) { return insertValue(value); }
    DLogScope& operator<<(unsigned long value) { return insertValue(value); }
    // long long is Qt's qint64 here, which is written in decimal whatever base the line is in.
    DLogScope& operator<<(long long value);
    DLogScope& operator<<(unsigned long long value) { return insertValue(value); }
    DLogScope& operator<<(float value) { return insertValue(value); }
    DLogScope& operator<<(double value) { return insertValue(value); }
    DLogScope& operator<<(const void* pointer) { return insertValue(pointer); }
    // std::endl, std::flush: a line feed anywhere in the text ends the line.
    DLogScope& operator<<(std::ostream& (*manipulator)(std::ostream&));
    // std::hex, std::dec and the like; these end a pending line too.
    DLogScope& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
    // Parameterised manipulators: applied to the line's stream, no line-end test.
    DLogScope& operator<<(decltype(std::setw(0)) manipulator) { return insertValue(manipulator); }
    DLogScope& operator<<(decltype(std::setfill('0')) manipulator) { return insertValue(manipulator); }
    DLogScope& operator<<(decltype(std::setprecision(0)) manipulator) { return insertValue(manipulator); }
    DLogScope& operator<<(decltype(std::setbase(0)) manipulator) { return insertValue(manipulator); }
    DLogScope& operator<<(decltype(std::setiosflags(std::ios_base::fmtflags())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::resetiosflags(std::ios_base::fmtflags())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::quoted("")) manipulator) { return insertValue(manipulator); }
    DLogScope& operator<<(decltype(std::quoted(std::declval<std::string&>())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::quoted(std::declval<const std::string&>())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::quoted(std::string_view())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::put_time(static_cast<const std::tm*>(nullptr), "")) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::put_money(std::declval<const long double&>())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(decltype(std::put_money(std::declval<const std::string&>())) manipulator) {
        return insertValue(manipulator);
    }
    DLogScope& operator<<(const DProfileTimer& timer);
    DLogScope& operator<<(const DTimeValue& time);

    // Puts the date-time (log file only) and the prefix in front of a new line.
    void startLine() {
        if (!lineStarted) {
            beginLine();
        }
    }
    void writePrefix();
    // Hands the collected text to the error manager and starts over at ERROR.
    void flushLine();

    std::string getName() const { return std::string(name); }
    void setLevel(int newLevel) { level = newLevel; }
    bool isEnabled() const { return errorMan->isEnabled(*this); }
    bool hasLogFile() const { return errorMan->hasLogFile(); }

private:
    friend class ZRVN::DErrorMan;

    template <typename T> DLogScope& insertValue(const T& value) {
        if (isEnabled()) {
            startLine();
            *buffer << value;
        }
        return *this;
    }
    void open(ZRVN::DErrorMan* errorMan_, bool profile);
    void beginLine();
    void flushIfLineEnded();
    void writeOwnLine(int lineLevel, const std::string& text);

    int level;
    std::string ownedName;
    std::string_view name; // ownedName, or a literal
    // Built on the first enabled message, so that a scope whose messages are all below the
    // threshold costs no stream at all; its format state then lasts as long as the scope.
    std::optional<std::ostringstream> buffer;
    bool lineStarted;
    ZRVN::DErrorMan* errorMan;
    std::unique_ptr<DProfileTimer> timer;
};

inline bool ZRVN::DErrorMan::isEnabled(const DLogScope& log) const {
    if (!enabled || log.level < threshold) {
        return false;
    }
    if (excludeFilters.empty() && includeFilters.empty()) {
        return true;
    }
    return passesFilters(log.level, log.name);
}
