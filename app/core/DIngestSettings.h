/*
 * Holds each setting as a plain field that the constructor fills from the .ini file, with a
 * default for each key that is absent. The getters only hand those values back, and there are no
 * setters. A path that is not a regular file is not opened, so every getter then returns its
 * default.
 */
#pragma once

#include <string>

// The values of the .ini file, read once at start-up and never written back.
class DIngestSettings {
public:
    // Reads each key once. A key whose value the integer conversion cannot take, or one beyond 32
    // bits, gives 0 rather than the default.
    explicit DIngestSettings(const std::string& iniPath);
    ~DIngestSettings();

    int getLogLevel() const { return logLevel; }
    bool getDeleteTempFiles() const { return deleteTempFiles; }
    bool getHideConsoleWindow() const { return hideConsoleWindow; }
    bool getAllowEmptyMetadata() const { return allowEmptyMetadata; }
    bool getAutoOpenMetadataEdit() const { return autoOpenMetadataEdit; }
    bool getAutoOpenPackageMetadataEdit() const { return autoOpenPackageMetadataEdit; }
    bool getCommitSinglePackage() const { return commitSinglePackage; }
    bool getEnableFileMetadataEdit() const { return enableFileMetadataEdit; }
    bool getShowAddFilesButton() const { return showAddFilesButton; }
    bool getAutofillLastInputPackageMetadata() const { return autofillLastInputPackageMetadata; }
    // Not checked here: the commit cuts transactions of this many entries and needs at least 1.
    int getMaxBundleSize() const { return maxBundleSize; }
    std::string getApplicationStyleSheet() const { return applicationStyleSheet; }
    // The three folders are in the local 8-bit encoding (UTF-8 here), ready for DPath.
    std::string getTempFilesDirectory() const { return tempFilesDirectory; }
    std::string getUserDataDirectory() const { return userDataDirectory; }
    std::string getReportsDirectory() const { return reportsDirectory; }
    // Defaults to "[^ ]+", a name without blanks. A value that Qt splits at commas is joined back,
    // so "[a-z]{1,3}" arrives whole.
    std::string getValidateFilenameRegex() const { return validateFilenameRegex; }
    std::string getPrimaryLogo() const { return primaryLogoPath; }
    std::string getSecondaryLogo() const { return secondaryLogoPath; }
    std::string getRightLogo() const { return rightLogoPath; }
    std::string getMainWindowTitle() const { return mainWindowTitle; }
    std::string getMainWindowIcon() const { return mainWindowIconPath; }
    std::string getApplicationLanguage() const { return applicationLanguage; }
    std::string getCommitButtonText() const { return commitButtonText; }

private:
    int logLevel;
    bool deleteTempFiles;
    bool hideConsoleWindow;
    bool allowEmptyMetadata;
    bool autoOpenMetadataEdit;
    bool autoOpenPackageMetadataEdit;
    bool commitSinglePackage;
    bool enableFileMetadataEdit;
    bool showAddFilesButton;
    bool autofillLastInputPackageMetadata;
    int maxBundleSize;
    std::string applicationStyleSheet;
    // The configured folder, or the system's temporary folder by default, with a last component
    // "daxo_ingest" when configured, or the name from DTempLocation::ownName otherwise.
    std::string tempFilesDirectory;
    std::string userDataDirectory;
    std::string reportsDirectory;
    std::string validateFilenameRegex;
    std::string primaryLogoPath;
    std::string secondaryLogoPath;
    std::string rightLogoPath;
    std::string mainWindowTitle;
    std::string mainWindowIconPath;
    std::string applicationLanguage;
    std::string commitButtonText;
};
