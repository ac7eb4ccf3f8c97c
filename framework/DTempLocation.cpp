#include "framework/DTempLocation.h"

#include "framework/platform/PlatformProcessInfo.h"

#include <QStandardPaths>

QString DTempLocation::folder() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // Left empty, the default names would land at the root of the file system.
    return location.isEmpty() ? QStringLiteral("/tmp") : location;
}

std::string DTempLocation::ownName(const std::string& name) {
    return name + "-" + std::to_string(platform::userId());
}
