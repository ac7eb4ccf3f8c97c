#include "app/core/DAtomicFileWriter.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"

#include <QSaveFile>
#include <QString>

namespace {
qint64 failAfter = -1;

// Drops the temporary file; the file at the path stays as it was.
bool abandon(QSaveFile& file, std::string& reason, const std::string& why) {
    reason = why;
    file.cancelWriting();
    file.commit();
    return false;
}
} // namespace

void DAtomicFileWriter::setFailAfterBytes(qint64 bytes) {
    failAfter = bytes;
}

bool DAtomicFileWriter::write(const std::string& path, const std::string& data, std::string& reason) {
    return write(path, data, reason, nullptr);
}

bool DAtomicFileWriter::write(const std::string& path, const std::string& data, std::string& reason,
                              const std::function<bool(std::string& reason)>& beforeReplace) {
    QSaveFile file(QString::fromLocal8Bit(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString().toStdString();
        return false;
    }
    const qint64 total = static_cast<qint64>(data.size());
    if (failAfter >= 0 && failAfter < total) {
        // Stands in for a device that breaks part way: the partial temporary file is thrown away.
        file.write(data.data(), failAfter);
        return abandon(file, reason, "write failed after " + std::to_string(failAfter) + " bytes");
    }
    // Qt's commit says true when the buffered last bytes found no room (a full disk) and would put an
    // empty file in place of the old one: everything is flushed, checked and synced before it.
    if (file.write(data.data(), total) != total || !file.flush())
        return abandon(file, reason, file.errorString().toStdString());
    int error = 0;
    if (!platform::syncFile(file.handle(), error)) {
        std::string text;
        platform::errorText(error, text);
        return abandon(file, reason, "sync failed: " + text);
    }
    std::string refused;
    if (beforeReplace && !beforeReplace(refused))
        return abandon(file, reason, refused);
    if (!file.commit()) {
        reason = file.errorString().toStdString();
        return false;
    }
    return true;
}
