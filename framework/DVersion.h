#pragma once

#include <string>

class DLogScope;

// Version record: major.minor.patch and a build number taken from a build date such as "Oct 12 2021".
class DVersion {
public:
    DVersion(int majorNumber, int minorNumber, int patchNumber, const char* buildDate);
    explicit DVersion(const std::string& text);
    DVersion(const DVersion& other) = default;
    DVersion& operator=(const DVersion& other) = default;
    ~DVersion() = default;

    void set(int majorNumber, int minorNumber, int patchNumber);
    void set(int majorNumber);
    // Takes the first three numbers of the text. Its twin that returns nothing cannot sit beside it
    // in C++ (the two would differ by their result only), so this one serves both.
    DVersion& set(const std::string& text);

    void setBuildFromDate(const char* date);
    void updateText();
    std::string toString(bool withBuild) const;

    bool operator==(const DVersion& other) const;
    bool operator<(const DVersion& other) const;
    bool operator<=(const DVersion& other) const;
    bool operator>(const DVersion& other) const;
    bool operator>=(const DVersion& other) const;

    bool isAtLeast(int majorNumber, int minorNumber, int patchNumber) const;
    bool isSet() const;
    void clear();

    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
    std::string versionText;
    std::string buildText;
};

DLogScope& operator<<(DLogScope& log, const DVersion& version);
