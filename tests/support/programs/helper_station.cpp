// One station's commit run: builds the main window from the .ini file given, adds files of its own,
// waits until the start file exists (so that two stations press at the same moment), presses the
// commit button and writes the boxes it showed, one a line, to the result file.
// Arguments: ini file, start file, result file, file name prefix, number of files.
#include "app/core/DIngestSettings.h"
#include "app/gui/DDaxoIngestMainWindow.h"
#include "app/gui/DMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTreeWidgetItem>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6)
        return 2;
    DMessageBox::setTestMode(true);
    DIngestSettings settings(args[1].toStdString());
    ZRVN::DDaxoIngestMainWindow window(&settings);

    DIngestFileList list = window.getFileList();
    QDir().mkpath(QStringLiteral("in"));
    for (int i = 0; i < args[5].toInt(); ++i) {
        const QString path = QDir::currentPath() + QStringLiteral("/in/%1%2.txt").arg(args[4]).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return 3;
        list.addFile(DIngestFile(path.toStdString(), FILE_TYPE_FILE, list.getNewId(), -2));
    }
    window.setFileList(list);
    window.updateGui();
    for (QTreeWidgetItem* item : window.getTreeItems()) {
        if (item != nullptr && item->parent() == nullptr)
            item->setSelected(true);
    }

    while (!QFile::exists(args[2]))
        QThread::msleep(1);
    QMetaObject::invokeMethod(&window, "commitButtonPressed");

    QFile result(args[3]);
    if (!result.open(QIODevice::WriteOnly))
        return 4;
    for (const DMessageBox::Record& record : DMessageBox::takeRecords())
        result.write((record.title + QStringLiteral(" / ") + record.text + QLatin1Char('\n')).toUtf8());
    return 0;
}
