/*
 * Builds log lines for one scope, usually a function. The constructor picks the error manager (the
 * process instance by default), grows the indent, writes an "Entry" trace line and can start a
 * profile timer; the destructor undoes these in reverse and reports the timer. A line is collected
 * in the scope's own string stream: operator() sets the level and, when enabled, starts the line,
 * and the inserts append to it. Inserting std::endl sends the finished line to the error manager
 * and resets the level to ERROR, so each line needs its own level call.
 */
#include "framework/DLogScope.h"

#include "framework/DStringTools.h"
#include "framework/DSystemTools.h"
#include "framework/DTimeTools.h"

#include <charconv>

DLogScope::DLogScope(const std::string& name_, ZRVN::DErrorMan* errorMan_, bool profile)
    : level(LOG_ERROR), ownedName(name_), name(ownedName), lineStarted(false) {
    open(errorMan_, profile);
}

void DLogScope::open(ZRVN::DErrorMan* errorMan_, bool profile) {
    // A null manager means the process instance.
    errorMan = errorMan_ != nullptr ? errorMan_ : ZRVN::DErrorMan::instance();
    if (errorMan->indentOn) {
        errorMan->incIndent();
    }
    if (errorMan->traceOn) {
        writeOwnLine(LOG_DEBUG, "Entry");
    }
    if (profile) {
        // The timer's label makes the destructor's line read "PROFILE:<ms> ms".
        timer = std::make_unique<DProfileTimer>("PROFILE");
    }
}

DLogScope::DLogScope(const std::string& className, const std::string& methodName, ZRVN::DErrorMan* errorMan_,
                     bool profile)
    : DLogScope(className + "::" + methodName, errorMan_, profile) {}

DLogScope::~DLogScope() {
    // Text left without a line end is dropped first, so it cannot end up in the lines below.
    if (lineStarted) {
        // clear() resets the error flags too, so a failed insert does not carry over.
        buffer->str(std::string());
        buffer->clear();
        lineStarted = false;
    }
    if (timer) {
        // Same arithmetic as DProfileTimer::elapsedMs.
        const unsigned int elapsed = timer->elapsedMs();
        // The profile line is always written at INFO.
        level = LOG_INFO;
        if (isEnabled()) {
            startLine();
            *buffer << timer->label << ':' << elapsed << " ms";
            *this << std::endl;
        }
        timer.reset();
    }
    // The flags are read again here, so switching them while a scope lives leaves entry and exit
    // lines or the indent unmatched.
    if (errorMan->traceOn) {
        writeOwnLine(LOG_DEBUG, "Exit");
    }
    if (errorMan->indentOn) {
        errorMan->decIndent();
    }
}

DLogScope& DLogScope::operator()(int newLevel) {
    // The level stays set even when disabled; the inserts that follow check isEnabled() again and
    // drop their text.
    level = newLevel;
    if (isEnabled()) {
        startLine();
    }
    return *this;
}

// Trace lines leave the level as they found it, so a scope still starts out at ERROR.
void DLogScope::writeOwnLine(int lineLevel, const std::string& text) {
    const int saved = level;
    level = lineLevel;
    if (isEnabled()) {
        startLine();
        buffer->write(text.data(), static_cast<std::streamsize>(text.size()));
        *this << std::endl;
    }
    level = saved;
}

DLogScope& DLogScope::operator<<(const std::wstring& text) {
    if (isEnabled()) {
        startLine();
        std::string utf8;
        // Wide text goes into the line as UTF-8.
        DStringTools::wideToUtf8(text, utf8);
        *buffer << utf8.c_str();
    }
    return *this;
}

DLogScope& DLogScope::operator<<(const std::ostringstream& stream) {
    if (isEnabled()) {
        *this << stream.str();
    }
    return *this;
}

DLogScope& DLogScope::operator<<(const std::stringstream& stream) {
    if (isEnabled()) {
        *this << stream.str();
    }
    return *this;
}

DLogScope& DLogScope::operator<<(const std::vector<unsigned char>& bytes) {
    if (isEnabled()) {
        startLine();
        std::string digits;
        for (unsigned char byte : bytes) {
            // The bytes are written in base 16 one after another, with no separator.
            DStringTools::toString(static_cast<int>(byte), digits, 16);
            buffer->write(digits.data(), static_cast<std::streamsize>(digits.size()));
        }
    }
    return *this;
}

// std::endl takes this overload; once it has put its '\n' into the buffer, the line is handed on.
DLogScope& DLogScope::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    if (isEnabled()) {
        startLine();
        manipulator(*buffer);
        flushIfLineEnded();
    }
    return *this;
}

DLogScope& DLogScope::operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    if (isEnabled()) {
        startLine();
        manipulator(*buffer);
        flushIfLineEnded();
    }
    return *this;
}

DLogScope& DLogScope::operator<<(long long value) {
    if (isEnabled()) {
        // Twenty-four characters hold any long long, for example the 20 characters of
        // -9223372036854775808.
        char digits[24];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        *this << std::string(digits, r.ptr);
    }
    return *this;
}

DLogScope& DLogScope::operator<<(const DProfileTimer& profileTimer) {
    if (isEnabled()) {
        startLine();
        *buffer << profileTimer.label << ':' << profileTimer.elapsedMs() << " ms";
    }
    return *this;
}

DLogScope& DLogScope::operator<<(const DTimeValue& time) {
    if (isEnabled()) {
        startLine();
        *buffer << time.totalMilliseconds() << " ms";
    }
    return *this;
}

void DLogScope::beginLine() {
    if (!buffer) {
        buffer.emplace();
    }
    lineStarted = true;
    // Only lines written to the log file get the local date and time in front.
    if (errorMan->isUsingFile()) {
        const std::string dateTime = DTimeTools::localDateTime();
        buffer->write(dateTime.data(), static_cast<std::streamsize>(dateTime.size()));
        buffer->put(' ');
    }
    writePrefix();
}

void DLogScope::writePrefix() {
    if (!buffer) {
        buffer.emplace();
    }
    std::ostringstream& out = *buffer;
    // The prefix is written unformatted, so whatever format state the caller left in the
    // stream (base, width, fill, flags) cannot change it.
    auto put = [&out](const char* text, std::size_t length) {
        out.write(text, static_cast<std::streamsize>(length));
    };
    put(errorMan->name.data(), errorMan->name.size());
    put("[PID:", 5);

    char number[32];
    std::to_chars_result r = std::to_chars(number, number + sizeof number, DSystemTools::getProcessId());
    put(number, static_cast<std::size_t>(r.ptr - number));

    put(",0x", 3);
    r = std::to_chars(number, number + sizeof number, DSystemTools::getThreadId(), 16);
    const std::size_t digits = static_cast<std::size_t>(r.ptr - number);
    // The thread id is padded with zeros to at least five hex digits, so 0x1a2 becomes "0x001a2".
    for (std::size_t i = digits; i < 5; ++i) {
        out.put('0');
    }
    put(number, digits);
    // The stream is set back to decimal with no width, so a hex manipulator from an earlier line
    // does not reach the values of this one.
    out.fill(' ');
    out.width(0);
    out.setf(std::ios_base::dec, std::ios_base::basefield);

    put("]", 1);
    put(logLevelTag(level), 5);
    if (errorMan->indentOn) {
        const std::string indentText = errorMan->indentText();
        put(indentText.data(), indentText.size());
    }
    if (!name.empty()) {
        put(name.data(), name.size());
        // With name "tool", PID 1234, thread 0x1a2, level ERROR and scope "A::b" the prefix reads
        // "tool[PID:1234,0x001a2] -E- A::b()-> ".
        put("()-> ", 5);
    }
}

void DLogScope::flushIfLineEnded() {
    const std::string text = buffer->str();
    // Text without a line end stays in the buffer; once a '\n' is present, all of the buffered
    // text is written as one line.
    if (text.find('\n') != std::string::npos) {
        errorMan->write(text);
        buffer->str(std::string());
        // A failed insertion (for instance of a bad value) must not silence the lines after it.
        buffer->clear();
        lineStarted = false;
        // The next line goes back to level ERROR unless a new level is set.
        level = LOG_ERROR;
    }
}

void DLogScope::flushLine() {
    // Writes the buffer even without a line end, and with no buffer yet it only resets the line
    // state.
    if (buffer) {
        errorMan->write(buffer->str());
        buffer->str(std::string());
        buffer->clear();
    }
    lineStarted = false;
    level = LOG_ERROR;
}
