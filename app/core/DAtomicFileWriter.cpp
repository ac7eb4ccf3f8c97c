#include "app/core/DAtomicFileWriter.h"

#include <QSaveFile>
#include <QString>

namespace {
qint64 failAfter = -1;
}

void DAtomicFileWriter::setFailAfterBytes(qint64 bytes) {
    failAfter = bytes;
}

bool DAtomicFileWriter::write(const std::string& path, const std::string& data, std::string& reason) {
    QSaveFile file(QString::fromLocal8Bit(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString().toStdString();
        return false;
    }
    const qint64 total = static_cast<qint64>(data.size());
    if (failAfter >= 0 && failAfter < total) {
        // Stands in for a device that breaks part way: the partial temporary file is thrown away.
        file.write(data.data(), failAfter);
        file.cancelWriting();
        file.commit();
        reason = "write failed after " + std::to_string(failAfter) + " bytes";
        return false;
    }
    if (file.write(data.data(), total) != total) {
        reason = file.errorString().toStdString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString().toStdString();
        return false;
    }
    return true;
}
