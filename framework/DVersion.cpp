/*
 * Holds a major.minor.patch version with a cached dotted text and a build number derived from a
 * compiler date string. Each set overload calls updateText so versionText follows the three
 * numbers; the build comes only from setBuildFromDate, and the comparisons look at major, minor
 * and patch, never the build.
 */
#include "framework/DVersion.h"

#include "framework/DLogScope.h"
#include "framework/DStringTools.h"

#include <cstring>

namespace {

// Two versions that differ only in build compare equal.
int compareVersions(const DVersion& a, const DVersion& b) {
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    return 0;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

DVersion::DVersion(int majorNumber, int minorNumber, int patchNumber, const char* buildDate)
    : major(majorNumber), minor(minorNumber), patch(patchNumber) {
    // Text first, then build; a null or malformed date leaves build 0 with buildText "0".
    updateText();
    setBuildFromDate(buildDate);
}

// Build stays 0 and buildText empty, so toString(true) gives only the three numbers.
DVersion::DVersion(const std::string& text) {
    set(text);
}

void DVersion::set(int majorNumber, int minorNumber, int patchNumber) {
    major = majorNumber;
    minor = minorNumber;
    patch = patchNumber;
    updateText();
}

void DVersion::set(int majorNumber) {
    set(majorNumber, 0, 0);
}

DVersion& DVersion::set(const std::string& text) {
    // A missing number leaves 0, so "2.5" reads as 2.5.0.
    DStringTools::extractNumber(text, major, 1);
    DStringTools::extractNumber(text, minor, 2);
    DStringTools::extractNumber(text, patch, 3);
    updateText();
    return *this;
}

void DVersion::setBuildFromDate(const char* date) {
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    build = 0;
    // The compiler's __DATE__ form: "Mmm dd yyyy", exactly 11 characters.
    if (date != nullptr && std::strlen(date) == 11) {
        int month = -1;
        for (int i = 0; i < 12; ++i) {
            if (std::strncmp(date, months[i], 3) == 0) {
                month = i;
                break;
            }
        }
        int day = 0;
        int year = 0;
        const std::string text(date);
        // The day is the first number in the text and the year the second.
        if (month >= 0 && DStringTools::extractNumber(text, day, 1) &&
            DStringTools::extractNumber(text, year, 2)) {
            int dayOfYear = day;
            for (int i = 0; i < month; ++i)
                dayOfYear += monthLengths[i];
            // From March on, a leap year adds February's extra day: "Mar  1 2024" gives 1 + 31 +
            // 28 + 1 = 61, build 24061.
            if (month >= 2 && isLeapYear(year))
                ++dayOfYear;
            // "Oct 12 2021": 12 + 273 days of January to September = 285, so build is 21285.
            build = (year % 100) * 1000 + dayOfYear;
        }
    }
    buildText = std::to_string(build);
}

void DVersion::updateText() {
    versionText = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string DVersion::toString(bool withBuild) const {
    if (withBuild && !buildText.empty())
        return versionText + "." + buildText;
    return versionText;
}

bool DVersion::operator==(const DVersion& other) const {
    return compareVersions(*this, other) == 0;
}
bool DVersion::operator<(const DVersion& other) const {
    return compareVersions(*this, other) < 0;
}
bool DVersion::operator<=(const DVersion& other) const {
    return compareVersions(*this, other) <= 0;
}
bool DVersion::operator>(const DVersion& other) const {
    return compareVersions(*this, other) > 0;
}
bool DVersion::operator>=(const DVersion& other) const {
    return compareVersions(*this, other) >= 0;
}

bool DVersion::isAtLeast(int majorNumber, int minorNumber, int patchNumber) const {
    return compareVersions(*this, DVersion(majorNumber, minorNumber, patchNumber, nullptr)) >= 0;
}

// Patch is not looked at: 0.0.5 counts as unset.
bool DVersion::isSet() const {
    return major != 0 || minor != 0;
}

void DVersion::clear() {
    // versionText is emptied too, so toString afterwards returns an empty string rather than
    // "0.0.0".
    major = 0;
    minor = 0;
    patch = 0;
    build = 0;
    versionText.clear();
    buildText.clear();
}

DLogScope& operator<<(DLogScope& log, const DVersion& version) {
    return log << version.toString(true);
}
