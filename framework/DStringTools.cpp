/*
 * Collects the string helpers: splitting, text-to-number parsing with a 32-bit clamp, number
 * formatting, finding numbers inside text, ASCII case handling and trimming. Every integer
 * toNumber form goes through toInt32, which calls platform::parseLong, clamps the result and
 * judges it with conversionAccepted. The double form uses platform::parseDouble and the same
 * check. extractNumber locates the nth digit or number run with findRun and converts from its
 * start. Splitting drops empty parts except in split, which keeps the inner ones.
 */
#include "framework/DStringTools.h"

#include "framework/platform/PlatformNumber.h"
#include "framework/platform/PlatformText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>

namespace {

// Only A to Z change, so UTF-8 bytes above 127 pass through untouched.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// For example, 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
int clampToInt(long value) {
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// strtol with the 32-bit clamp of the formats' home platform; end receives where it stopped.
int convertInt(const char* text, int base, const char** end) {
    return clampToInt(platform::parseLong(text, end, base));
}

// The rule shared by all toNumber forms once the conversion has run.
bool conversionAccepted(const std::string& text, const char* end, bool strict) {
    // Strict mode needs the whole text consumed and refuses a leading space or tab, which the
    // conversion would skip: " 12" and "12x" fail. Lenient mode only needs one character consumed,
    // so "12x" gives 12. The callers refuse empty text first, so text[0] exists.
    const char* begin = text.c_str();
    if (strict) {
        return end == begin + text.size() && text[0] != ' ' && text[0] != '\t';
    }
    return end != begin;
}

bool toInt32(const std::string& text, int& out, int base, bool strict) {
    if (text.empty()) {
        return false;
    }
    // The C library refuses these bases without saying where it stopped: nothing is converted.
    if (base < 0 || base == 1 || base > 36) {
        out = 0;
        return false;
    }
    const char* end = nullptr;
    // Out-of-range input is clamped, not refused: "4294967295" yields 2147483647 and true.
    out = convertInt(text.c_str(), base, &end);
    return conversionAccepted(text, end, strict);
}

template <typename Integer> bool toChars(Integer value, std::string& out, int base) {
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    if (r.ec != std::errc()) {
        return false;
    }
    out.assign(buffer, r.ptr);
    return true;
}

// Decimal keeps the sign; octal and hexadecimal show the two's-complement bits, as printf does.
template <typename Signed, typename Unsigned> bool formatInteger(Signed value, std::string& out, int base) {
    out.clear();
    if (base != 8 && base != 10 && base != 16) {
        return false;
    }
    if (base == 10) {
        return toChars(value, out, 10);
    }
    // The cast shows the bits, so -1 in base 16 becomes "ffffffff" for int and sixteen f's for
    // long long.
    return toChars(static_cast<Unsigned>(value), out, base);
}

// Ends the part being collected; empty parts are dropped.
void endPart(std::string& part, std::vector<std::string>& out) {
    // Because empty parts are skipped, neighbouring separators never produce an empty entry.
    if (!part.empty()) {
        out.push_back(part);
        part.clear();
    }
}

} // namespace

bool DStringTools::split(const std::string& text, std::vector<std::string>& out,
                         const std::string& separator) {
    out.clear();
    if (separator.empty()) {
        // An empty separator matches nowhere: the whole text is the one part.
        if (!text.empty()) {
            out.push_back(text);
        }
        return true;
    }
    // Inner and leading empty parts are kept but a trailing one is not: "a,,b" gives "a","","b",
    // ",a" gives "","a" and "a," gives "a".
    std::size_t start = 0;
    while (true) {
        const std::size_t p = text.find(separator, start);
        if (p == std::string::npos) {
            if (start < text.size()) {
                out.push_back(text.substr(start));
            }
            return true;
        }
        out.push_back(text.substr(start, p - start));
        start = p + separator.size();
    }
}

// An empty part fails the strict parse, so "1,,2" is false; values parsed before the failure stay
// in out, so "1,x" leaves [1].
bool DStringTools::splitToIntegers(const std::string& text, std::vector<int>& out,
                                   const std::string& separator) {
    out.clear();
    std::vector<std::string> parts;
    split(text, parts, separator);
    for (const std::string& part : parts) {
        int value = 0;
        if (!toNumber(part, value, 10, true)) {
            return false;
        }
        out.push_back(value);
    }
    return true;
}

bool DStringTools::splitAny(const std::string& text, std::vector<std::string>& out,
                            const std::vector<char>& separators) {
    out.clear();
    std::string part;
    for (char c : text) {
        if (std::find(separators.begin(), separators.end(), c) != separators.end()) {
            endPart(part, out);
        } else {
            part.push_back(c);
        }
    }
    endPart(part, out);
    return true;
}

bool DStringTools::splitQuoted(const std::string& text, std::vector<std::string>& out, char separator,
                               char quote) {
    out.clear();
    std::string part;
    bool inside = false;
    for (char c : text) {
        // Quote characters stay in the part and toggle quoting, so a,"b,c" split on ',' gives a
        // and "b,c"; a quote of '\0' turns quoting off.
        if (quote != '\0' && c == quote) {
            inside = !inside;
            part.push_back(c);
        } else if (c == separator && !inside) {
            endPart(part, out);
        } else {
            part.push_back(c);
        }
    }
    endPart(part, out);
    return true;
}

bool DStringTools::getToken(const std::string& text, std::string& out, const std::string& separator, int n) {
    out.clear();
    // Tokens count from 1.
    if (n < 1) {
        n = 1;
    }
    // Text no longer than the separator gives false, so "," with separator "," finds no token.
    if (separator.empty() || text.size() <= separator.size()) {
        return false;
    }
    std::size_t begin = 0;
    for (int k = 1; k < n; ++k) {
        const std::size_t p = text.find(separator, begin);
        if (p == std::string::npos) {
            return false;
        }
        begin = p + separator.size();
    }
    // A token starting at the very end is refused, so "a," for n=2 is false, while "a,,b" for n=2
    // gives "" and true.
    if (begin >= text.size()) {
        return false;
    }
    const std::size_t end = text.find(separator, begin);
    out = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return true;
}

bool DStringTools::toNumber(const std::string& text, int& out, int base, bool strict) {
    return toInt32(text, out, base, strict);
}

bool DStringTools::toNumber(const std::string& text, unsigned int& out, int base, bool strict) {
    int value = 0;
    if (text.empty()) {
        return false;
    }
    const bool ok = toInt32(text, value, base, strict);
    // out is written even when ok is false, and a negative value wraps: "-1" gives 4294967295.
    out = static_cast<unsigned int>(value);
    return ok;
}

bool DStringTools::toNumber(const std::string& text, long& out, int base, bool strict) {
    int value = 0;
    if (text.empty()) {
        return false;
    }
    const bool ok = toInt32(text, value, base, strict);
    out = value;
    return ok;
}

bool DStringTools::toNumber(const std::string& text, double& out, bool strict) {
    if (text.empty()) {
        return false;
    }
    const char* end = nullptr;
    out = platform::parseDouble(text.c_str(), &end);
    return conversionAccepted(text, end, strict);
}

bool DStringTools::toBool(const std::string& text, bool& out) {
    // Any ASCII casing such as "TRUE" or "False" is accepted; any other text leaves out untouched.
    std::string lowered = text;
    toLower(lowered);
    if (lowered == "true") {
        out = true;
        return true;
    }
    if (lowered == "false") {
        out = false;
        return true;
    }
    return false;
}

bool DStringTools::toString(int value, std::string& out, int base) {
    return formatInteger<int, unsigned int>(value, out, base);
}

bool DStringTools::toString(unsigned int value, std::string& out, int base) {
    out.clear();
    if (base != 8 && base != 10 && base != 16) {
        return false;
    }
    return toChars(value, out, base);
}

// The value is clamped to 32 bits first, so 5000000000 prints as 2147483647.
bool DStringTools::toString(long value, std::string& out, int base) {
    // long is 32 bits where these texts are defined; keep that width explicit.
    return formatInteger<int, unsigned int>(clampToInt(value), out, base);
}

bool DStringTools::toString(long long value, std::string& out, int base) {
    return formatInteger<long long, unsigned long long>(value, out, base);
}

bool DStringTools::toString(double value, std::string& out, int decimals) {
    out.clear();
    // Decimals run from 0 to 999.
    if (decimals < 0 || decimals > 999) {
        return false;
    }
    // Room for 63 characters, as the fixed buffer of 64 bytes allows.
    char buffer[63];
    // Fixed notation can exceed the buffer, as 1e100 with 0 decimals needs 101 digits; the errc
    // result then yields false.
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        return false;
    }
    out.assign(buffer, r.ptr);
    return true;
}

namespace {

// Shared walk of findDigits and findNumber: counts runs as they end.
template <typename Starts, typename Continues>
const char* findRun(const std::string& text, int n, bool withSign, Starts starts, Continues continues) {
    // A run begins at a character that passes starts and goes on while continues holds. Runs are
    // counted when they end, and the start of the nth run is returned.
    const char* data = text.data();
    const std::size_t size = text.size();
    int ended = 0;
    const char* runStart = nullptr;
    const char* answer = nullptr;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (runStart != nullptr) {
            if (continues(c)) {
                continue;
            }
            ++ended;
            if (ended == n) {
                answer = runStart;
                break;
            }
            runStart = nullptr;
        }
        if (starts(c)) {
            runStart = data + i;
        }
    }
    // A run still open at the end of text counts as the nth when n-1 runs ended before it: "ab12"
    // with n=1 points at '1'.
    if (answer == nullptr && runStart != nullptr && ended == n - 1) {
        answer = runStart;
    }
    // With withSign, a '-' right before the run is included, so "x-5" points at '-'.
    if (answer != nullptr && withSign && answer != data && answer[-1] == '-') {
        --answer;
    }
    return answer;
}

} // namespace

const char* DStringTools::findDigits(const std::string& text, int n, bool withSign) {
    return findRun(text, n, withSign, isDigit, isDigit);
}

const char* DStringTools::findNumber(const std::string& text, int n, bool withSign) {
    // The run goes on through '-' and 'e', so "v1.2e-3" yields one run "1.2e-3", and "3-4" is also
    // a single run.
    return findRun(
        text, n, withSign, [](char c) { return isDigit(c) || c == '.'; },
        [](char c) { return isDigit(c) || c == '.' || c == '-' || c == 'e'; });
}

namespace {

// atoi with the 32-bit clamp made explicit (long is wider here).
bool extractInt(const std::string& text, int& out, int n) {
    out = 0;
    if (text.empty()) {
        return false;
    }
    if (n < 1) {
        n = 1;
    }
    // The sign is included, so "a12b-7" with n=2 converts from "-7" and gives -7.
    const char* p = DStringTools::findDigits(text, n, true);
    if (p == nullptr) {
        return false;
    }
    out = convertInt(p, 10, nullptr);
    return true;
}

} // namespace

bool DStringTools::extractNumber(const std::string& text, unsigned int& out, int n) {
    int value = 0;
    const bool ok = extractInt(text, value, n);
    // A negative match wraps: "-1" gives 4294967295.
    out = static_cast<unsigned int>(value);
    return ok;
}

bool DStringTools::extractNumber(const std::string& text, int& out, int n) {
    return extractInt(text, out, n);
}

bool DStringTools::extractNumber(const std::string& text, long& out, int n) {
    int value = 0;
    const bool ok = extractInt(text, value, n);
    out = value;
    return ok;
}

bool DStringTools::extractNumber(const std::string& text, double& out, int n) {
    out = 0;
    if (text.empty()) {
        return false;
    }
    if (n < 1) {
        n = 1;
    }
    const char* p = findNumber(text, n, true);
    if (p == nullptr) {
        return false;
    }
    out = platform::parseDouble(p, nullptr);
    return true;
}

void DStringTools::replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty from would match at every position, so the text is left unchanged.
    if (from.empty()) {
        return;
    }
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Skipping past the inserted text keeps a to that contains from, such as "a" to "aa", from
        // being rescanned forever.
        position += to.size();
    }
}

std::string DStringTools::escapeQuotes(const std::string& text) {
    std::string result = text;
    // Single quotes are handled first, then double quotes; it's becomes it\'s.
    replaceAll(result, "'", "\\'");
    replaceAll(result, "\"", "\\\"");
    return result;
}

std::string DStringTools::sanitizeName(const std::string& text) {
    // Empty input yields "noname", but text with no allowed characters, such as "...", yields "".
    if (text.empty()) {
        return "noname";
    }
    std::string result;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-') {
            result.push_back(c);
        }
    }
    return result;
}

bool DStringTools::endsWith(const std::string& text, const std::string& suffix, bool ignoreCase) {
    if (suffix.size() > text.size()) {
        return false;
    }
    const std::size_t offset = text.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = text[offset + i];
        char b = suffix[i];
        if (ignoreCase) {
            a = lowerAscii(a);
            b = lowerAscii(b);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

int DStringTools::compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Bytes are compared as unsigned, so non-ASCII bytes sort after ASCII, and a shorter
        // prefix comes first: "ab" sorts before "abc".
        const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

void DStringTools::toLower(std::string& text) {
    for (char& c : text) {
        c = lowerAscii(c);
    }
}

void DStringTools::toUpper(std::string& text) {
    for (char& c : text) {
        c = upperAscii(c);
    }
}

void DStringTools::trim(std::string& text, const std::string& characters) {
    // characters is a set of single bytes, not a sequence: trimming " \t" strips any mix of spaces
    // and tabs.
    trimRight(text, characters);
    trimLeft(text, characters);
}

void DStringTools::trimLeft(std::string& text, const std::string& characters) {
    const std::size_t first = text.find_first_not_of(characters);
    // When every character is in the set, the text becomes empty.
    if (first == std::string::npos) {
        text.clear();
    } else {
        text.erase(0, first);
    }
}

void DStringTools::trimRight(std::string& text, const std::string& characters) {
    const std::size_t last = text.find_last_not_of(characters);
    if (last == std::string::npos) {
        text.clear();
    } else {
        text.erase(last + 1);
    }
}

bool DStringTools::wideToUtf8(const std::wstring& in, std::string& out) {
    // The result is true on every call, whatever the conversion meets.
    platform::wideToUtf8(in.data(), in.size(), out);
    return true;
}

bool DStringTools::ansiToWide(const std::string& in, std::wstring& out) {
    platform::utf8ToWide(in.data(), in.size(), out);
    return true;
}
