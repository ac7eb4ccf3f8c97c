// The windows of a run on a screen of a given size (DAXO_TEST_SCREEN, set with QT_SCALE_FACTOR by
// the test's registration): metadata dialogs whose template asks for more width than the screen has,
// the progress dialog under a long progress text, an open drop-down list, and the busy cursor while a
// dialog's template scripts run.
#include "app/gui/DDaxoIngestProgressDialog.h"
#include "app/gui/DEditMetadataWindowFile.h"
#include "app/gui/DEditMetadataWindowPackage.h"
#include "framework/DErrorMan.h"
#include "model/DIngestFileList.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MetadataDialogPages.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>
#include <streambuf>

using ZRVN::DDaxoIngestMainWindow;
using ZRVN::DDaxoIngestProgressDialog;
using ZRVN::DEditMetadataWindowBase;
using ZRVN::DEditMetadataWindowFile;
using ZRVN::DEditMetadataWindowPackage;

namespace {

// Interpreter path passed to every dialog that this test opens.
const std::string php = "php/php";

// One input row of a generated template: a STRING item with this description and width.
struct Row {
    QString label;
    // Written into the item's `width` attribute.
    int width;
};

// Groups of (description, rows), their items named f0, f1, ... across the groups.
QByteArray templateOf(const std::vector<std::pair<QString, std::vector<Row>>>& groups) {
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata-form><file-metadata>");
    int n = 0;
    for (const auto& group : groups) {
        xml += QStringLiteral("<group name=\"g%1\" description=\"%2\">").arg(n).arg(group.first).toUtf8();
        for (const Row& row : group.second) {
            xml += QStringLiteral("<item width=\"%1\"><name>f%2</name><description>%3</description>"
                                  "<default>v</default><type>STRING</type></item>")
                       .arg(row.width)
                       .arg(n++)
                       .arg(row.label)
                       .toUtf8();
        }
        xml += "</group>";
    }
    return xml + "</file-metadata></metadata-form>\n";
}

// The primary screen's area left for windows.
QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Wholly on the screen and not cut off by its window.
bool onScreen(QWidget* widget) {
    // The widget's global rectangle must lie inside the available area, and its visible region
    // must be the whole widget, so no parent or sibling clips it.
    return available().contains(QRect(widget->mapToGlobal(QPoint()), widget->size())) &&
           widget->visibleRegion().boundingRect() == widget->rect();
}

// Failure text giving the widget's class, position and size, and the available area.
QString describe(QWidget* widget) {
    return QStringLiteral("%1 at %2,%3 size %4x%5 on %6x%7")
        .arg(QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->mapToGlobal(QPoint()).x())
        .arg(widget->mapToGlobal(QPoint()).y())
        .arg(widget->width())
        .arg(widget->height())
        .arg(available().width())
        .arg(available().height());
}

// What the widget draws itself, at one pixel a unit and without a background.
QImage drawn(QWidget& widget) {
    // The image is filled with white first, and empty render flags draw neither the window
    // background nor the children, so two labels compare on their own drawing alone.
    QImage shot(widget.size(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    widget.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    return shot;
}

// What a plain label of the same size and look draws with this text.
QImage drawnAs(const QLabel& like, const QString& text) {
    // The label gets a parent so that it is not a window of its own, and it copies every property
    // that changes how its text is laid out.
    QWidget holder;
    QLabel label(text, &holder);
    label.setTextFormat(Qt::PlainText);
    label.setFont(like.font());
    label.setPalette(like.palette());
    label.setAlignment(like.alignment());
    label.setContentsMargins(like.contentsMargins());
    label.setMargin(like.margin());
    label.setIndent(like.indent());
    label.resize(like.size());
    return drawn(label);
}

QString shownToolTip(const QString& tip) {
    // A rich-text tool tip is compared by its plain text.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Notes the override cursor at every log line that starts a template script.
class CursorAtCommand : public std::streambuf {
public:
    // The log's stream and threshold are saved, then replaced by a stream over this buffer at
    // debug level, so every log line passes through `overflow`.
    CursorAtCommand()
        : previous(ZRVN::DErrorMan::instance()->current), threshold(ZRVN::DErrorMan::instance()->threshold),
          stream(this) {
        ZRVN::DErrorMan::instance()->setStream(&stream);
        ZRVN::DErrorMan::instance()->threshold = LOG_DEBUG;
    }
    // The saved stream and threshold are put back.
    ~CursorAtCommand() override {
        ZRVN::DErrorMan::instance()->setStream(previous);
        ZRVN::DErrorMan::instance()->threshold = threshold;
    }

    // One entry per logged script command, in order: the cursor shape, or -1 when no override
    // cursor was set.
    std::vector<int> shapes;

protected:
    // The buffer has no storage, so each character arrives here. Characters gather into `line`; at
    // a newline or at end of input, a line containing "Command=" records the cursor in force at
    // that moment.
    int overflow(int c) override {
        if (c != traits_type::eof())
            line += static_cast<char>(c);
        if (c == '\n' || c == traits_type::eof()) {
            if (line.find("Command=") != std::string::npos) {
                const QCursor* cursor = QApplication::overrideCursor();
                shapes.push_back(cursor != nullptr ? int(cursor->shape()) : -1);
            }
            line.clear();
        }
        // Returning the character, or 0 at end of input, tells the stream that the write
        // succeeded.
        return c == traits_type::eof() ? 0 : c;
    }

private:
    std::ostream* previous;
    int threshold;
    std::ostream stream;
    std::string line;
};

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wideForms_data();
    void wideForms();
    void progressLabel();
    void progressLabelDrawnCut();
    void dropdownReadable_data();
    void dropdownReadable();
    void busyCursor_data();
    void busyCursor();

private:
    DIngestFileList makeFiles(int count);
    std::unique_ptr<DEditMetadataWindowBase> openDialog(bool package, DIngestFileList& files,
                                                        DMetadataItemGroupList& metadata);

    // `work` is rebuilt for each test and removed in `cleanup`; `settings` is built once in
    // `initTestCase`.
    std::unique_ptr<ScriptFolder> work;
    std::unique_ptr<DIngestSettings> settings;
    DPath tempDir;
};

void TestScreenFit::initTestCase() {
    // `DAXO_TEST_SCREEN` holds "WxH"; when it is set, the primary screen must have exactly that
    // size, otherwise the run was not set up as intended.
    const QByteArray given = qgetenv("DAXO_TEST_SCREEN");
    if (!given.isEmpty()) {
        const QList<QByteArray> size = given.split('x');
        QCOMPARE(size.size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(),
                 QSize(size[0].toInt(), size[1].toInt()));
    }
    qInfo("screen %dx%d", available().width(), available().height());
    // An ini file with no entries in the current directory backs the settings shared by every
    // dialog.
    ScriptFolder::writeIni(QDir::currentPath() + QStringLiteral("/daxo_ingest.ini"), {});
    settings.reset(
        new DIngestSettings((QDir::currentPath() + QStringLiteral("/daxo_ingest.ini")).toStdString()));
}

void TestScreenFit::init() {
    work.reset(new ScriptFolder());
    QVERIFY(work->isValid());
    QVERIFY(work->linkInterpreter());
    QVERIFY(
        work->writePrintingScript(QStringLiteral("metadata-description.php"), QStringLiteral("template")));
    QVERIFY(work->writePrintingScript(QStringLiteral("metadata-description-package.php"),
                                      QStringLiteral("template")));
    QVERIFY(QDir().mkpath(QStringLiteral("tmp")));
    tempDir = DPath((work->path() + QStringLiteral("/tmp/")).toStdString());
}

void TestScreenFit::cleanup() {
    work.reset();
}

// Writes `files/f<id>.txt` for ids 0 to `count - 1`, each with -2 as its parent.
DIngestFileList TestScreenFit::makeFiles(int count) {
    DIngestFileList list;
    for (int id = 0; id < count; ++id) {
        const QString path = work->path() + QStringLiteral("/files/f%1.txt").arg(id);
        TestFiles::writeFile(path, "content");
        list.addFile(DIngestFile(path.toStdString(), FILE_TYPE_FILE, id, -2));
    }
    return list;
}

// The package dialog on metadata, or the file dialog on files.
std::unique_ptr<DEditMetadataWindowBase> TestScreenFit::openDialog(bool package, DIngestFileList& files,
                                                                   DMetadataItemGroupList& metadata) {
    // The dialogs keep the pointers they are given, so `files` and `metadata` must outlive the
    // dialog.
    if (package)
        return std::make_unique<DEditMetadataWindowPackage>(nullptr, &metadata, php, tempDir, settings.get());
    return std::make_unique<DEditMetadataWindowFile>(nullptr, &files, php, tempDir, settings.get());
}

void TestScreenFit::wideForms_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("longLabel");

    // "A label that goes on and on " is 28 characters; 20 copies, trimmed, make a 559-character
    // label.
    const QString longLabel = QStringLiteral("A label that goes on and on ").repeated(20).trimmed();
    QTest::newRow("input wider than the screen")
        << templateOf(
               {{QStringLiteral("One"), {{QStringLiteral("Title"), 1500}, {QStringLiteral("Kind"), 200}}}})
        << false << QString();
    // A width far beyond any screen still has to leave every input on the screen.
    QTest::newRow("input of 100000000 pixels")
        << templateOf({{QStringLiteral("One"), {{QStringLiteral("Title"), 100000000}}}}) << false
        << QString();
    QTest::newRow("package dialog, input wider than the screen")
        << templateOf({{QStringLiteral("One"), {{QStringLiteral("Title"), 5000}}}}) << true << QString();
    // The long label is on the second tab only, so the checks have to switch tabs to reach it.
    QTest::newRow("long label on one tab")
        << templateOf({{QStringLiteral("One"), {{QStringLiteral("Title"), 300}}},
                       {QStringLiteral("Two"), {{longLabel, 200}, {QStringLiteral("Short"), 200}}}})
        << false << longLabel;
    QTest::newRow("long label and a wide input")
        << templateOf({{QStringLiteral("One"), {{longLabel, 1500}, {QStringLiteral("Kind"), 2000}}}}) << true
        << longLabel;
}

// Save, Cancel and every input of every tab stay on the screen; a label cut short keeps its full
// text in its tool tip.
void TestScreenFit::wideForms() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, package);
    QFETCH(QString, longLabel);
    QVERIFY(TestFiles::writeFile(QStringLiteral("template.xml"), xml));
    DIngestFileList files = makeFiles(2);
    DMetadataItemGroupList metadata;
    std::unique_ptr<DEditMetadataWindowBase> dialog = openDialog(package, files, metadata);
    // An empty error means the template loaded; a non-null `grab` means the dialog painted.
    QCOMPARE(QString::fromStdString(dialog->getError()), QString());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!dialog->grab().isNull());

    // The frame geometry, which includes the window decoration, has to fit inside the available
    // area.
    QVERIFY2(available().contains(dialog->frameGeometry()), qPrintable(describe(dialog.get())));
    std::size_t longLabels = 0;
    for (std::size_t page = 0; page < dialog->getForms().size(); ++page) {
        // Each form has its own page in the stacked widget, with its own Save and Cancel buttons.
        dialog->getPages()->setCurrentIndex(static_cast<int>(page));
        for (const char* label : {"Save", "Cancel"}) {
            QPushButton* button = pageButton(*dialog, static_cast<int>(page), QString::fromLatin1(label));
            QVERIFY2(onScreen(button), qPrintable(describe(button)));
        }
        const DEditMetadataForm& form = dialog->getForms()[page];
        for (int tab = 0; tab < form.tabs->count(); ++tab) {
            form.tabs->setCurrentIndex(tab);
            // Events are processed so that the tab just shown has its layout before it is
            // measured.
            QCoreApplication::processEvents();
            for (const DEditMetadataWindowGuiItem& item : form.items) {
                // Only the inputs of the current tab are visible, so only those are checked.
                if (item.groupIndex == tab)
                    QVERIFY2(onScreen(item.input), qPrintable(describe(item.input)));
            }
            for (QLabel* label : form.tabs->currentWidget()->findChildren<QLabel*>()) {
                QVERIFY2(onScreen(label), qPrintable(describe(label)));
                // The long label is recognised by its tool tip, and its shown text must be shorter
                // than the full label.
                if (!longLabel.isEmpty() && shownToolTip(label->toolTip()) == longLabel) {
                    ++longLabels;
                    QVERIFY(label->text().size() < longLabel.size());
                }
            }
        }
    }
    // The long label once on every page.
    QCOMPARE(longLabels, longLabel.isEmpty() ? 0 : dialog->getForms().size());
}

// A long progress text is cut to fit: the dialog stays on the screen with its Cancel button.
void TestScreenFit::progressLabel() {
    MainWindowFixture fixture;
    ScriptFolder scripts(fixture.root.path());
    QVERIFY(scripts.linkInterpreter());
    // 35 characters times 12, trimmed, gives 419.
    const QString longText = QStringLiteral("Uploading part of a long file name ").repeated(12).trimmed();
    QVERIFY(longText.size() > 400);
    // The script reports the long text, then waits up to 6000 × 10 ms (60 s) for a file named "go"
    // before it reports success.
    QVERIFY(TestFiles::writeFile(scripts.path(QStringLiteral("commit-transaction.php")),
                                 "<?php\n"
                                 "echo 'PROGRESS 40 " +
                                     longText.toUtf8() +
                                     "' . \"\\n\";\n"
                                     "for ($i = 0; $i < 6000 && !file_exists('go'); $i++)\n"
                                     "    usleep(10000);\n"
                                     "echo \"SUCCESS\\n\";\n"));
    DDaxoIngestMainWindow& window = fixture.create();
    DIngestFileList list = window.getFileList();
    const QString path = fixture.path(QStringLiteral("in/a.txt"));
    QVERIFY(TestFiles::writeFile(path, "a"));
    list.addFile(DIngestFile(path.toStdString(), FILE_TYPE_FILE, list.getNewId(), -2));
    window.setFileList(list);
    window.updateGui();
    window.show();
    // Every tree item is selected, so the commit covers the file just added.
    for (QTreeWidgetItem* item : window.getTreeItems())
        item->setSelected(true);

    QTimer poll;
    QString seen;
    QString dialogPlace;
    QString cancelPlace;
    bool fits = false;
    // Every 5 ms the timer checks once for the dialog showing the whole long text. It then records
    // where the dialog and its Cancel button are and writes "go" so the script can finish.
    connect(&poll, &QTimer::timeout, [&]() {
        DDaxoIngestProgressDialog* dialog = window.getProgressDialog();
        if (dialog == nullptr || !seen.isEmpty() || dialog->labelText() != longText)
            return;
        seen = dialog->labelText();
        QCoreApplication::processEvents();
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        dialogPlace = describe(dialog);
        cancelPlace = describe(cancel);
        fits = available().contains(dialog->frameGeometry()) && onScreen(cancel) &&
               dialog->width() <= available().width();
        TestFiles::writeFile(scripts.path(QStringLiteral("go")), "go");
    });
    poll.start(5);
    // The timer fires during this call, so the commit has to process events while the script runs;
    // `seen` is checked only after it returns.
    QVERIFY(QMetaObject::invokeMethod(&window, "commitButtonPressed"));
    QCOMPARE(seen, longText);
    QVERIFY2(fits, qPrintable(dialogPlace + QStringLiteral("; ") + cancelPlace));
    // The run ends in a single success box, so the bad layout did not disturb the commit.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
}

// A progress text too long for the dialog is drawn cut short with an ellipsis: its end is not
// drawn, and the label still holds the whole text.
void TestScreenFit::progressLabelDrawnCut() {
    const QString longText =
        QStringLiteral("Uploading part of a long file name ").repeated(12) + QStringLiteral("LAST WORDS");
    DDaxoIngestProgressDialog dialog(longText, QStringLiteral("Cancel"), 0, 100, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel* label = dialog.findChild<QLabel*>();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), longText);
    // The label's text is longer than its content width, so it cannot be drawn in full.
    const int width = label->contentsRect().width();
    QVERIFY(label->fontMetrics().horizontalAdvance(longText) > width);

    const QImage shown = drawn(*label);
    // What the label draws equals a plain label drawing the text elided at the same width, so the
    // end of the text, "LAST WORDS", is not drawn.
    QVERIFY(shown == drawnAs(*label, label->fontMetrics().elidedText(longText, Qt::ElideRight, width)));
    QVERIFY(shown != drawnAs(*label, longText));
}

void TestScreenFit::dropdownReadable_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("sheet");
    // The page to open and the style sheet that the page's drop-down list is expected to have.
    QTest::newRow("white look") << 1 << "QComboBox { background-color: white; }";
    QTest::newRow("grey look") << 0 << "QComboBox { background-color: #C8C8C8; }";
}

// Every row of an open drop-down list shows its text: no row is one plain colour.
void TestScreenFit::dropdownReadable() {
    QFETCH(int, page);
    QFETCH(QString, sheet);
    QVERIFY(TestFiles::writeFile(QStringLiteral("template.xml"),
                                 TestFiles::readFile(QString::fromUtf8(TestPaths::dataDir()) +
                                                     QStringLiteral("/metadatadialog/basic.xml"))));
    DIngestFileList files = makeFiles(2);
    // Both files get the same values except `kind`, "img" on the first and "doc" on the second.
    for (unsigned i = 0; i < 2; ++i) {
        DIngestFile file;
        QVERIFY(files.getFileByIndex(file, i));
        DMetadataItemGroupList values;
        DMetadataItemGroup general("general");
        general.addItem(DMetadataItem("title", "t"));
        general.addItem(DMetadataItem("number", "1"));
        general.addItem(DMetadataItem("kind", i == 0 ? "img" : "doc"));
        values.addGroup(general);
        DMetadataItemGroup dates("dates");
        dates.addItem(DMetadataItem("created", "2021-03-04 05:06"));
        values.addGroup(dates);
        file.setMetadata(values);
        QVERIFY(files.setFileByIndex(file, i));
    }
    DEditMetadataWindowFile dialog(nullptr, &files, php, tempDir, settings.get());
    QCOMPARE(QString::fromStdString(dialog.getError()), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.getPages()->setCurrentIndex(page);
    // The third input of the page's form; the cast checks that it is a drop-down list.
    auto* box = qobject_cast<QComboBox*>(dialog.getForms()[static_cast<std::size_t>(page)].items[2].input);
    QVERIFY(box != nullptr);
    QCOMPARE(box->styleSheet(), sheet);
    QVERIFY(box->count() >= 2);

    // The list is opened once with each entry current, so that the highlighted row is checked in
    // every position.
    for (int current = 0; current < box->count(); ++current) {
        box->setCurrentIndex(current);
        box->showPopup();
        QAbstractItemView* view = box->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // Drawn at one pixel a unit, whatever the screen's scale.
        QImage shot(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&shot);
        for (int row = 0; row < box->count(); ++row) {
            // Inside the row, clear of any frame drawn round the current one.
            const QRect area =
                (view->visualRect(view->model()->index(row, 0)) & shot.rect()).adjusted(3, 3, -3, -3);
            QVERIFY(!area.isEmpty());
            // The grey range inside each row is measured: a row of one plain colour spans 0
            // levels, and text must spread it by at least 96 of the 255.
            int darkest = 255;
            int lightest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int grey = qGray(shot.pixel(x, y));
                    darkest = std::min(darkest, grey);
                    lightest = std::max(lightest, grey);
                }
            }
            QVERIFY2(lightest - darkest >= 96, qPrintable(QStringLiteral("row %1 with %2 current: %3 to %4")
                                                              .arg(row)
                                                              .arg(current)
                                                              .arg(darkest)
                                                              .arg(lightest)));
        }
        // The list is closed before the next entry is made current.
        box->hidePopup();
    }
}

void TestScreenFit::busyCursor_data() {
    QTest::addColumn<bool>("package");
    QTest::addColumn<QByteArray>("xml");
    // `runs` is the number of script commands expected to be logged while the dialog is built.
    QTest::addColumn<int>("runs");
    const QByteArray valid = templateOf({{QStringLiteral("One"), {{QStringLiteral("Title"), 200}}}});
    QTest::newRow("file dialog of three files") << false << valid << 4;
    QTest::newRow("package dialog") << true << valid << 1;
    // An item with no type or default; the expected single run means the failing page stops
    // further scripts.
    QTest::newRow("file dialog whose page fails")
        << false
        << QByteArray("<metadata-form><file-metadata><group name=\"g\" description=\"G\"><item>"
                      "<name>x</name><description>X</description></item></group></file-metadata>"
                      "</metadata-form>")
        << 1;
}

// Every template script of a dialog runs under the busy cursor, which goes once the dialog is built.
void TestScreenFit::busyCursor() {
    QFETCH(bool, package);
    QFETCH(QByteArray, xml);
    QFETCH(int, runs);
    QVERIFY(TestFiles::writeFile(QStringLiteral("template.xml"), xml));
    DIngestFileList files = makeFiles(3);
    DMetadataItemGroupList metadata;
    // There must be no override cursor beforehand, or the shapes below would not show the dialog's
    // own cursor.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    std::vector<int> shapes;
    {
        // The returned dialog is a temporary that is destroyed at once. Leaving the block restores
        // the log before the final check.
        CursorAtCommand watch;
        openDialog(package, files, metadata);
        shapes = watch.shapes;
    }
    // Each command ran under the wait cursor, and there were exactly `runs` commands.
    QCOMPARE(shapes, std::vector<int>(static_cast<std::size_t>(runs), int(Qt::WaitCursor)));
    // The busy cursor is gone once the dialog has been built.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
