#include "app/core/DAtomicFileWriter.h"

#include "framework/platform/PlatformError.h"
#include "framework/platform/PlatformFs.h"

namespace {
qint64 failAfter = -1;

// Drops the temporary file; the file at the path stays as it was.
bool abandon(DFileReplacement& file, std::string& reason, const std::string& why) {
    reason = why;
    file.cancel();
    return false;
}
} // namespace

void DAtomicFileWriter::setFailAfterBytes(qint64 bytes) {
    failAfter = bytes;
}

bool DAtomicFileWriter::write(const std::string& path, const std::string& data, ModeRule rule,
                              std::string& reason) {
    return write(path, data, rule, reason, nullptr);
}

bool DAtomicFileWriter::write(const std::string& path, const std::string& data, ModeRule rule,
                              std::string& reason,
                              const std::function<bool(std::string& reason)>& beforeReplace) {
    // Never through a link that someone else could have put at the name: the rename replaces the
    // name itself.
    DFileReplacement file;
    if (!file.open(path, rule, reason))
        return false;
    const qint64 total = static_cast<qint64>(data.size());
    if (failAfter >= 0 && failAfter < total) {
        // Stands in for a device that breaks part way: the partial temporary file is thrown away.
        std::string ignored;
        file.write(data.data(), static_cast<std::size_t>(failAfter), ignored);
        return abandon(file, reason, "write failed after " + std::to_string(failAfter) + " bytes");
    }
    std::string why;
    if (!file.write(data.data(), data.size(), why))
        return abandon(file, reason, why);
    int error = 0;
    if (!platform::syncFile(file.handle(), error))
        return abandon(file, reason, "sync failed: " + platform::errorText(error));
    std::string refused;
    if (beforeReplace && !beforeReplace(refused))
        return abandon(file, reason, refused);
    return file.commit(reason);
}
