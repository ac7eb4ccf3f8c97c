#pragma once

#include <string>
#include <vector>

// Text helpers on std::string. Results come back through out-parameters and a bool; nothing is
// logged. Conversions do not depend on the C locale, and case handling touches ASCII letters only.
class DStringTools {
public:
    DStringTools() = delete;

    // Splitting
    static bool split(const std::string& text, std::vector<std::string>& out, const std::string& separator);
    static bool splitToIntegers(const std::string& text, std::vector<int>& out, const std::string& separator);
    static bool splitAny(const std::string& text, std::vector<std::string>& out,
                         const std::vector<char>& separators);
    static bool splitQuoted(const std::string& text, std::vector<std::string>& out, char separator,
                            char quote);
    static bool getToken(const std::string& text, std::string& out, const std::string& separator, int n);

    // Text to number (32-bit results, as on the platform the formats come from)
    static bool toNumber(const std::string& text, int& out, int base, bool strict);
    static bool toNumber(const std::string& text, unsigned int& out, int base, bool strict);
    static bool toNumber(const std::string& text, long& out, int base, bool strict);
    static bool toNumber(const std::string& text, double& out, bool strict);
    static bool toBool(const std::string& text, bool& out);

    // Number to text
    static bool toString(int value, std::string& out, int base);
    static bool toString(unsigned int value, std::string& out, int base);
    static bool toString(long value, std::string& out, int base);
    static bool toString(long long value, std::string& out, int base);
    static bool toString(double value, std::string& out, int decimals);

    // Numbers inside a text
    static const char* findDigits(const std::string& text, int n, bool withSign);
    static const char* findNumber(const std::string& text, int n, bool withSign);
    static bool extractNumber(const std::string& text, unsigned int& out, int n);
    static bool extractNumber(const std::string& text, int& out, int n);
    static bool extractNumber(const std::string& text, long& out, int n);
    static bool extractNumber(const std::string& text, double& out, int n);

    // Search, replace, compare
    static void replaceAll(std::string& text, const std::string& from, const std::string& to);
    static std::string escapeQuotes(const std::string& text);
    static std::string sanitizeName(const std::string& text);
    static bool endsWith(const std::string& text, const std::string& suffix, bool ignoreCase);
    static int compareNoCase(const std::string& a, const std::string& b);

    // Case and trimming, in place
    static void toLower(std::string& text);
    static void toUpper(std::string& text);
    static void trim(std::string& text, const std::string& characters);
    static void trimLeft(std::string& text, const std::string& characters);
    static void trimRight(std::string& text, const std::string& characters);

    // Code-page conversions: the local 8-bit encoding is UTF-8 here.
    static bool wideToUtf8(const std::wstring& in, std::string& out);
    static bool ansiToWide(const std::string& in, std::wstring& out);
};
