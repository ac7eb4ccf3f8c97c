#include "app/core/DIngestSettings.h"

#include "framework/DLogLevel.h"
#include "framework/DQtString.h"
#include "framework/DTempLocation.h"
#include "framework/platform/PlatformFs.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <limits>

namespace {

QString textValue(const QSettings& settings, const char* key, const QString& defaultValue) {
    const QVariant value = settings.value(QLatin1String(key), defaultValue);
    // Qt's ini reader splits a value at unquoted commas, and a list reads as an empty text: joined
    // back, "[a-z]{1,3}" keeps its comma. Blanks next to a comma are lost; quoted values stay exact.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::string utf8Value(const QSettings& settings, const char* key, const QString& defaultValue = QString()) {
    return textValue(settings, key, defaultValue).toStdString();
}

bool boolValue(const QSettings& settings, const char* key, bool defaultValue) {
    return settings.value(QLatin1String(key), defaultValue).toBool();
}

// Like Qt's integer conversion of a variant, except that a number beyond 32 bits reads as 0 instead of
// wrapping (4294967297 would otherwise become 1).
int intValue(const QSettings& settings, const char* key, int defaultValue) {
    bool ok = false;
    const qlonglong value = settings.value(QLatin1String(key), defaultValue).toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

// Folders go to the file system as local 8-bit text, which is UTF-8 on this platform.
std::string folderValue(const QSettings& settings, const char* key, const QString& defaultValue,
                        const QString& suffix) {
    return (textValue(settings, key, defaultValue) + QDir::separator() + suffix).toUtf8().toStdString();
}

} // namespace

DIngestSettings::DIngestSettings(const std::string& iniPath) {
    // Read only: nothing is set, so the file keeps its bytes and its time stamp. Only a regular
    // file is read: a FIFO or a device would never end, and gives the defaults as an unreadable file.
    const bool readable = platform::pathKind(iniPath, true) == platform::PathKind::File;
    QSettings settings(readable ? DQtString::fromUtf8(iniPath) : QString(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");

    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    logLevel = logLevelFromString(utf8Value(settings, "LOG_LEVEL", QStringLiteral("error")));
    deleteTempFiles = boolValue(settings, "DELETE_TEMP_FILES", true);
    hideConsoleWindow = boolValue(settings, "HIDE_CONSOLE_WINDOW", true);
    allowEmptyMetadata = boolValue(settings, "ALLOW_EMPTY_METADATA", false);
    autoOpenMetadataEdit = boolValue(settings, "AUTO_OPEN_METADATA_EDIT", true);
    autoOpenPackageMetadataEdit = boolValue(settings, "AUTO_OPEN_PACKAGE_METADATA_EDIT", false);
    commitSinglePackage = boolValue(settings, "COMMIT_SINGLE_PACKAGE", false);
    enableFileMetadataEdit = boolValue(settings, "ENABLE_FILE_METADATA_EDIT", true);
    showAddFilesButton = boolValue(settings, "SHOW_ADD_FILES_BUTTON", true);
    autofillLastInputPackageMetadata = boolValue(settings, "AUTOFILL_LAST_INPUT_PACKAGE_METADATA", false);
    maxBundleSize = intValue(settings, "MAX_BUNDLE_SIZE", 1);
    applicationStyleSheet = utf8Value(settings, "APPLICATION_STYLE_SHEET");
    // The default lies in the folder every account shares, so its name carries the user id; a
    // configured folder is used as given.
    const bool tempConfigured = settings.contains(QStringLiteral("TEMP_FILES_DIRECTORY"));
    const QString tempName = tempConfigured ? QStringLiteral("daxo_ingest")
                                            : QString::fromStdString(DTempLocation::ownName("daxo_ingest"));
    tempFilesDirectory = folderValue(settings, "TEMP_FILES_DIRECTORY", DTempLocation::folder(), tempName);
    userDataDirectory = folderValue(settings, "USER_DATA_DIRECTORY", dataLocation, QString());
    reportsDirectory = folderValue(settings, "REPORTS_DIRECTORY", dataLocation, QString());
    validateFilenameRegex = utf8Value(settings, "VALIDATE_FILENAME_REGEX", QStringLiteral("[^ ]+"));
    primaryLogoPath = utf8Value(settings, "PRIMARY_LOGO");
    secondaryLogoPath = utf8Value(settings, "SECONDARY_LOGO");
    rightLogoPath = utf8Value(settings, "RIGHT_LOGO");
    mainWindowTitle = utf8Value(settings, "MAIN_WINDOW_TITLE");
    mainWindowIconPath = utf8Value(settings, "MAIN_WINDOW_ICON");
    applicationLanguage = utf8Value(settings, "APPLICATION_LANGUAGE");
    commitButtonText = utf8Value(settings, "COMMIT_BUTTON_TEXT");
}

DIngestSettings::~DIngestSettings() = default;
