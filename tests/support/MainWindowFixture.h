#pragma once

// Header-only (the testsupport library does not link the application): a main window built from an
// .ini file whose folders lie in a fresh temporary folder, with every message box recorded instead
// of shown.

#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"
#include "tests/support/ScriptFolder.h"

#include <QDir>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>
#include <vector>

class MainWindowFixture {
public:
    MainWindowFixture() : root(QDir::currentPath() + QStringLiteral("/fixture-XXXXXX")) {
        DMessageBox::setTestMode(true);
        keys[QStringLiteral("TEMP_FILES_DIRECTORY")] = path(QStringLiteral("tmp"));
        keys[QStringLiteral("USER_DATA_DIRECTORY")] = path(QStringLiteral("data"));
        keys[QStringLiteral("REPORTS_DIRECTORY")] = path(QStringLiteral("reports"));
        keys[QStringLiteral("AUTO_OPEN_METADATA_EDIT")] = QStringLiteral("false");
        keys[QStringLiteral("HIDE_CONSOLE_WINDOW")] = QStringLiteral("false");
    }
    ~MainWindowFixture() {
        window.reset();
        DMessageBox::setTestMode(true);
    }

    // A path inside the fixture's folder.
    QString path(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }

    void set(const QString& key, const QString& value) { keys[key] = value; }
    void unset(const QString& key) { keys.remove(key); }

    QString iniPath() const { return path(QStringLiteral("daxo_ingest.ini")); }
    QString contextPath() const { return path(QStringLiteral("data/context.xml")); }
    QString tempDir() const { return path(QStringLiteral("tmp/daxo_ingest")); }

    void writeIni() const { ScriptFolder::writeIni(iniPath(), keys); }

    // Builds (or rebuilds) the window from the current keys.
    ZRVN::DDaxoIngestMainWindow& create() {
        window.reset();
        writeIni();
        settings.reset(new DIngestSettings(iniPath().toStdString()));
        window.reset(new ZRVN::DDaxoIngestMainWindow(settings.get()));
        return *window;
    }
    void destroy() { window.reset(); }

    // Titles and texts of the boxes recorded since the last call.
    static QStringList takeBoxes() {
        QStringList out;
        for (const DMessageBox::Record& record : DMessageBox::takeRecords())
            out << record.title + QStringLiteral(" / ") + record.text;
        return out;
    }

    QTemporaryDir root;
    QMap<QString, QString> keys;
    std::unique_ptr<DIngestSettings> settings;
    std::unique_ptr<ZRVN::DDaxoIngestMainWindow> window;
};

// The window's tree item that shows the entry with this id; null when none does.
inline QTreeWidgetItem* treeItemOf(ZRVN::DDaxoIngestMainWindow& window, int id) {
    const std::vector<int>& ids = window.getTreeItemIds();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] == id)
            return window.getTreeItems()[k];
    }
    return nullptr;
}
