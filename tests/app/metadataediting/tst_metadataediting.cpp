// Metadata editing from the main window: the file dialog from the Edit button and right after adding,
// its checks and boxes, and the package dialog before a commit with what the commit script receives.
// The dialogs are driven through their widgets while they run modally.
#include "app/gui/DEditMetadataWindowBase.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/MetadataValues.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TemplateLoading.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include <deque>
#include <functional>

using ZRVN::DDaxoIngestMainWindow;
using ZRVN::DEditMetadataWindowBase;

namespace {

using DialogAction = std::function<void(DEditMetadataWindowBase&)>;

// Runs one queued action each time a metadata dialog is shown (every exec shows it anew). A dialog
// shown with nothing queued is cancelled, so that a test cannot hang on it.
class DialogDriver : public QObject {
public:
    // The filter is installed on the application object, so it sees the events of every object. A
    // dialog that the window creates and runs internally is therefore caught without the test
    // holding a pointer to it. The destructor removes the filter, so a later slot's dialogs are
    // not driven by a driver that has already gone.
    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }

    // Actions run in the order they were queued, one per Show. Queue every action that a dialog
    // run will need before the click that opens it, or from inside an earlier action.
    void then(DialogAction action) { actions.push_back(std::move(action)); }

    // On a Show of a DEditMetadataWindowBase the count rises at once, but the action is posted
    // with a zero timer. It therefore runs from the event loop that the dialog's exec starts,
    // after the dialog is on screen. Using the dialog as the timer's context drops the call if the
    // dialog is destroyed first. Shows of other widgets, and all other events, only pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<DEditMetadataWindowBase*>(watched)) {
                ++shown;
                QTimer::singleShot(0, dialog, [this, dialog]() { act(*dialog); });
            }
        }
        // Returning false lets every event reach its target as usual; the filter only watches.
        return false;
    }

    // Counts every Show of a metadata dialog, including the Shows that found no action waiting.
    int shown = 0;
    // Counts only the Shows that found the queue empty. A slot that queued exactly the actions it
    // needed expects this to stay 0.
    int unexpected = 0;
    std::deque<DialogAction> actions;

private:
    // The action is taken off the queue before it runs. If its Save click makes the window show
    // the dialog again before the click returns, the nested call to act takes the next action
    // instead of this one. With an empty queue the dialog is rejected, which ends its exec, so a
    // stray dialog cannot block the slot.
    void act(DEditMetadataWindowBase& dialog) {
        if (actions.empty()) {
            ++unexpected;
            dialog.reject();
            return;
        }
        DialogAction action = std::move(actions.front());
        actions.pop_front();
        action(dialog);
    }
};

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
public:
    // The filter is installed on the watched widget itself, not on the application, so only that
    // widget's events arrive. The widget must outlive the counter, because the destructor removes
    // the filter from it.
    explicit PaintCounter(QWidget* watchedIn) : watched(watchedIn) { watched->installEventFilter(this); }
    ~PaintCounter() override { watched->removeEventFilter(this); }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

    // Only ever grows. Callers compare two readings to tell whether at least one repaint happened
    // between them.
    int paints = 0;

private:
    QWidget* watched;
};

// Takes the button box on the dialog's current stacked page and matches its buttons by their exact
// visible text, such as Save. Returns nullptr when no button on that box carries the label.
QPushButton* button(DEditMetadataWindowBase& dialog, const QString& label) {
    auto* box = dialog.getPages()->currentWidget()->findChild<QDialogButtonBox*>();
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == label)
            return static_cast<QPushButton*>(candidate);
    }
    return nullptr;
}

// page indexes the dialog's forms and item indexes the inputs of that form, in order. The cast
// yields nullptr when the input is not a line edit, such as a drop-down. In the file dialog, page
// 0 is the form shared by all selected files and each later page belongs to one file.
QLineEdit* lineEdit(DEditMetadataWindowBase& dialog, unsigned page, unsigned item) {
    return qobject_cast<QLineEdit*>(dialog.getForms()[page].items[item].input);
}

// The old text is cleared with a select-all and a Delete key press, and the new text is typed key
// by key. The edit therefore gets the same key events an operator would produce. An empty value
// types nothing and leaves the field empty.
void type(DEditMetadataWindowBase& dialog, unsigned page, unsigned item, const QString& value) {
    QLineEdit* edit = lineEdit(dialog, page, item);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, value);
}

// Clicks the current page's Save button as an operator would, so the dialog's own Save handling
// runs. When values are refused, the slots expect message boxes and a new Show to follow.
void save(DEditMetadataWindowBase& dialog) {
    QTest::mouseClick(button(dialog, QStringLiteral("Save")), Qt::LeftButton);
}

// The slots expect a cancelled file dialog to store nothing, and a cancelled package dialog to
// stop the commit before any transaction.
void cancel(DEditMetadataWindowBase& dialog) {
    QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
}

// A window in a working directory of its own, with php/php, the template scripts and the test
// commit script that records what it is given.
class EditingRun {
public:
    // The commit script learns from COMMIT_RECORD where to write its commit-N.context files, and
    // from COMMIT_MODE how to answer. A slot may overwrite COMMIT_MODE after construction, as
    // packageKeptUntilSuccess does.
    EditingRun() : scripts(fixture.root.path()) {
        scripts.linkInterpreter();
        const QString data = QString::fromUtf8(TestPaths::dataDir());
        scripts.writePrintingScript(QStringLiteral("metadata-description.php"), QStringLiteral("template"));
        scripts.copyScript(data + QStringLiteral("/metadatadialog/basic.xml"),
                           QStringLiteral("template.xml"));
        scripts.copyScript(data + QStringLiteral("/metadatadialog/package.xml"),
                           QStringLiteral("package.xml"));
        scripts.copyTestScript(QStringLiteral("commit/commit-transaction.php"));
        record = fixture.path(QStringLiteral("record"));
        QDir().mkpath(record);
        qputenv("COMMIT_RECORD", record.toUtf8());
        qputenv("COMMIT_MODE", "success");
    }
    // Both variables are process-wide. They are cleared after the fixture is torn down so that
    // they cannot reach the next slot's scripts.
    ~EditingRun() {
        fixture.destroy();
        qunsetenv("COMMIT_RECORD");
        qunsetenv("COMMIT_MODE");
    }

    // Without this script the package step does not happen, even with
    // AUTO_OPEN_PACKAGE_METADATA_EDIT set, as noPackageStepWithoutScript checks.
    void withPackageScript() {
        scripts.writePrintingScript(QStringLiteral("metadata-description-package.php"),
                                    QStringLiteral("package"));
    }

    // Each file is made under the fixture's in/ folder with the bytes "content", which
    // exampleScripts later finds copied into the archive. The returned path is what addFiles
    // takes.
    QString file(const QString& name) {
        const QString path = fixture.path(QStringLiteral("in/") + name);
        TestFiles::writeFile(path, "content");
        return path;
    }

    // Selects every top-level item through the tree, the first one made current, as a click would.
    void selectAll() {
        // The tree is found by its object name. Making the first item current before selecting the
        // rest mirrors a click on it; with an empty list nothing is selected.
        auto* tree = fixture.window->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (i == 0)
                tree->setCurrentItem(tree->topLevelItem(i));
            tree->topLevelItem(i)->setSelected(true);
        }
    }

    // The window is shown so that mouse clicks reach its buttons and it receives the paint events
    // that loadingCanceled counts.
    DDaxoIngestMainWindow& create() {
        DDaxoIngestMainWindow& window = fixture.create();
        window.show();
        return window;
    }

    // The window with a.txt in its list and selected; with package, the package form opens at a commit.
    DDaxoIngestMainWindow& createWithOneFile(bool package) {
        if (package) {
            withPackageScript();
            fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
        }
        DDaxoIngestMainWindow& window = create();
        window.addFiles({file(QStringLiteral("a.txt"))});
        selectAll();
        return window;
    }

    // Looks up the button by object name and returns nullptr if the window has no such button.
    QPushButton* windowButton(const char* name) {
        return fixture.window->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    std::string metadataOf(unsigned index, unsigned groupIndex, unsigned itemIndex) const {
        DIngestFile entry;
        if (!fixture.window->getFileList().getFileByIndex(entry, index))
            return "<no entry>";
        return valueOf(entry.getMetadata(), groupIndex, itemIndex);
    }

    // call counts transactions from 0 across the whole run, not per commit. A transaction that
    // never reached the commit script leaves no file, which the slots read as an empty result.
    QByteArray commitContext(int call) const {
        return TestFiles::readFile(record + QStringLiteral("/commit-%1.context").arg(call));
    }

    // Owns the window and its folders. It is declared before scripts, which the constructor builds
    // from this fixture's root, so it must be constructed first.
    MainWindowFixture fixture;
    ScriptFolder scripts; // the working folder, in the fixture's
    // The folder where the commit script writes each transaction's context.
    QString record;
};

} // namespace

// Each slot builds its own EditingRun and DialogDriver, so no window, setting, environment value
// or queued action carries over from one slot to the next. A slot whose name ends in _data
// supplies QtTest with the rows for the slot of the same name without that suffix.
class TestMetadataEditing : public QObject {
    Q_OBJECT

private slots:
    void editFromButton();
    void editRightAfterAdding();
    void addedAndEditedWhileDiskFull();
    void cancelLeavesTheList();
    void emptyValues_data();
    void emptyValues();
    void invalidValueThenCancel();
    void emptyThenInvalidThenValid_data();
    void emptyThenInvalidThenValid();
    void emptyReportedBeforeInvalid();
    void dialogThatCannotBeBuilt();
    void templateScriptCannotStart_data();
    void templateScriptCannotStart();
    void packageBeforeCommit_data();
    void packageBeforeCommit();
    void packageKeptUntilSuccess();
    void packageDialogCancelled();
    void packageDialogCannotBeBuilt();
    void loadingCanceled_data();
    void loadingCanceled();
    void programEndsWhileLoading_data();
    void programEndsWhileLoading();
    void noPackageStepWithoutScript();
    void exampleScripts();
    void textsAsEntered_data();
    void textsAsEntered();
};

// With two files selected, the Edit button opens one dialog with a shared page and one page per
// file. A title typed on the shared page reaches both files. A number typed on page 2 reaches only
// b.txt, so a.txt keeps 1.
void TestMetadataEditing::editFromButton() {
    EditingRun run;
    DDaxoIngestMainWindow& window = run.create();
    QVERIFY(window.addFiles({run.file(QStringLiteral("a.txt")), run.file(QStringLiteral("b.txt"))}));
    run.selectAll();
    QVERIFY(run.windowButton("editMetadataButton")->isEnabled());

    // The driver is made after addFiles, and AUTO_OPEN_METADATA_EDIT is not set, so the only Show
    // it sees is the one from the button.
    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        // Page 0 edits both files at once.
        QCOMPARE(dialog.getForms().size(), std::size_t(3));
        type(dialog, 0, 0, QStringLiteral("Both"));
        type(dialog, 2, 1, QStringLiteral("22"));
        save(dialog);
    });
    // The click returns only after the modal dialog has closed, so every check below sees the
    // state after Save.
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);

    QCOMPARE(driver.shown, 1);
    QCOMPARE(driver.unexpected, 0);
    // An empty list means the Save raised no message box.
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("Both"));
    QCOMPARE(run.metadataOf(1, 0, 0), std::string("Both"));
    QCOMPARE(run.metadataOf(0, 0, 1), std::string("1"));
    QCOMPARE(run.metadataOf(1, 0, 1), std::string("22"));
    // Stored in the context file, and the last file's metadata is on view.
    QVERIFY(TestFiles::readFile(run.fixture.contextPath()).contains("<number><![CDATA[22]]></number>"));
    auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("informationView"));
    QVERIFY2(view->toPlainText().contains(QStringLiteral("22")), qPrintable(view->toPlainText()));
}

// With AUTO_OPEN_METADATA_EDIT set, the dialog opens inside addFiles, so the driver must be ready
// before that call. The folder's file is made first so that the folder is not empty when it is
// added.
void TestMetadataEditing::editRightAfterAdding() {
    EditingRun run;
    run.fixture.set(QStringLiteral("AUTO_OPEN_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    run.file(QStringLiteral("folder/inner.txt"));

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        // The folder is skipped: its file and the single file make two file pages.
        QCOMPARE(dialog.getForms().size(), std::size_t(3));
        type(dialog, 1, 0, QStringLiteral("Inner"));
        save(dialog);
    });
    QVERIFY(
        window.addFiles({run.fixture.path(QStringLiteral("in/folder")), run.file(QStringLiteral("x.txt"))}));
    QCOMPARE(driver.shown, 1);
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    // The list holds the folder, its file and x.txt in that order. The folder entry gets no
    // metadata, inner.txt gets the typed title and x.txt keeps the Untitled left on its page.
    QCOMPARE(window.getFileList().size(), 3u);
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("<none>"));
    QCOMPARE(run.metadataOf(1, 0, 0), std::string("Inner"));
    QCOMPARE(run.metadataOf(2, 0, 0), std::string("Untitled"));
}

// Files added and metadata saved while the data folder's disk is full are shown at once; once there
// is room again, the close saves them, and the next start lists both.
void TestMetadataEditing::addedAndEditedWhileDiskFull() {
    EditingRun run;
    run.fixture.set(QStringLiteral("AUTO_OPEN_METADATA_EDIT"), QStringLiteral("true"));
    SMALL_TMPFS_AT_OR_SKIP(disk, 100 * 1024, run.fixture.path(QStringLiteral("data")));
    DDaxoIngestMainWindow& window = run.create();
    // The context bytes are read before the disk is filled, to show later that nothing reached it
    // while it was full.
    const QByteArray before = TestFiles::readFile(run.fixture.contextPath());
    QVERIFY(disk.fill());

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 1, 0, QStringLiteral("Typed while full"));
        save(dialog);
    });
    QVERIFY(window.addFiles({run.file(QStringLiteral("a.txt"))}));
    QCOMPARE(driver.shown, 1);
    // Two identical boxes are expected for the context writes that failed while the disk was full.
    // The list still shows the typed title, while the context file keeps its earlier bytes.
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Error / Failed to update context"),
                          QStringLiteral("Error / Failed to update context")}));
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("Typed while full"));
    QCOMPARE(TestFiles::readFile(run.fixture.contextPath()), before);

    QVERIFY(disk.release());
    // Now that there is room, close must succeed and raise no box. A second create then starts a
    // window from the same folder, and that window lists the file with its title.
    QVERIFY(window.close());
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    run.create();
    QCOMPARE(run.fixture.window->getFileList().size(), 1u);
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("Typed while full"));
}

void TestMetadataEditing::cancelLeavesTheList() {
    EditingRun run;
    run.fixture.set(QStringLiteral("AUTO_OPEN_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 0, 0, QStringLiteral("Not kept"));
        cancel(dialog);
    });
    // Capture starts at LOG_DEBUG, so the info line that the cancel writes is among the captured
    // messages.
    LogCapture capture(LOG_DEBUG);
    QVERIFY(window.addFiles({run.file(QStringLiteral("a.txt"))}));
    QVERIFY(capture.hasMessage(LOG_INFO, "Dialog was closed without saving"));
    // The typed title is dropped with the cancel: the file stays listed but has nothing stored.
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("<none>"));
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
}

void TestMetadataEditing::emptyValues_data() {
    QTest::addColumn<bool>("allowEmpty");
    QTest::newRow("empty values refused") << false;
    QTest::newRow("empty values allowed") << true;
}

void TestMetadataEditing::emptyValues() {
    QFETCH(bool, allowEmpty);
    EditingRun run;
    run.fixture.set(QStringLiteral("ALLOW_EMPTY_METADATA"),
                    allowEmpty ? QStringLiteral("true") : QStringLiteral("false"));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    const QByteArray contextBefore = TestFiles::readFile(run.fixture.contextPath());
    run.selectAll();

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        // The first Save empties the title and sets the number to 5.
        type(dialog, 1, 0, QString());
        type(dialog, 1, 1, QStringLiteral("5"));
        save(dialog);
    });
    QByteArray contextBetween;
    QString keptNumber;
    // The second action is queued only where a refusal is expected. With empty values allowed,
    // unexpected stays 0 only if the dialog was not shown again.
    if (!allowEmpty) {
        // Captures by reference; the locals and run outlive the click that runs this action.
        driver.then([&](DEditMetadataWindowBase& dialog) {
            // Back with the operator's entries as they were; nothing stored meanwhile.
            keptNumber = lineEdit(dialog, 1, 1)->text();
            contextBetween = TestFiles::readFile(run.fixture.contextPath());
            type(dialog, 1, 0, QStringLiteral("Filled"));
            save(dialog);
        });
    }
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    if (allowEmpty) {
        QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
        QCOMPARE(run.metadataOf(0, 0, 0), std::string());
        return;
    }
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Empty metadata / All metadata fields need to be filled in")});
    // The second Show still held the 5 typed before the refusal, and the context had not changed
    // between the two Saves.
    QCOMPARE(keptNumber, QStringLiteral("5"));
    QCOMPARE(contextBetween, contextBefore);
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("Filled"));
    QCOMPARE(run.metadataOf(0, 0, 1), std::string("5"));
}

void TestMetadataEditing::invalidValueThenCancel() {
    EditingRun run;
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();
    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 1, 1, QStringLiteral("no number"));
        save(dialog);
    });
    // Starts non-empty so that the comparison below also fails if the second action never ran, not
    // only if the error was kept.
    QString pendingError = QStringLiteral("unset");
    driver.then([&](DEditMetadataWindowBase& dialog) {
        pendingError = QString::fromStdString(dialog.getError());
        cancel(dialog);
    });
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);
    // The box names the refused item by its description and the file by its name.
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        QStringList{QStringLiteral("Failed to edit metadata / Invalid value of item 'Inventory number' for "
                                   "file 'a.txt'")});
    // The error was cleared before the dialog ran again.
    QCOMPARE(pendingError, QString());
    // After the cancel nothing from either Save is stored, not even the title that was never
    // touched.
    QCOMPARE(run.metadataOf(0, 0, 0), std::string("<none>"));
}

void TestMetadataEditing::emptyThenInvalidThenValid_data() {
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("invalidBox");
    QTest::newRow("file dialog") << false
                                 << QStringLiteral(
                                        "Failed to edit metadata / Invalid value of item 'Inventory "
                                        "number' for file 'a.txt'");
    QTest::newRow("package dialog before a commit")
        << true
        << QStringLiteral("Failed to edit metadata / Invalid value of item 'Order number' for package");
}

// Each Save is checked on its own values: the empty field of the first is not reported again once it is
// filled, though that Save stored nothing.
void TestMetadataEditing::emptyThenInvalidThenValid() {
    QFETCH(bool, package);
    QFETCH(QString, invalidBox);
    EditingRun run;
    run.createWithOneFile(package);
    // Both templates have a title first and a number that must be digits second.
    const unsigned page = package ? 0 : 1;
    DialogDriver driver;
    // First Save: the title is emptied, so only the empty-fields box is expected.
    driver.then([page](DEditMetadataWindowBase& dialog) {
        type(dialog, page, 0, QString());
        save(dialog);
    });
    // Second Save: the title is filled but the number x1 is not all digits. Only the invalid-value
    // box follows; the earlier empty field is not reported again.
    driver.then([page](DEditMetadataWindowBase& dialog) {
        type(dialog, page, 0, QStringLiteral("Filled"));
        type(dialog, page, 1, QStringLiteral("x1"));
        save(dialog);
    });
    // Third Save: 11 passes. In the package case the commit then runs to success, which adds the
    // third box.
    driver.then([page](DEditMetadataWindowBase& dialog) {
        type(dialog, page, 1, QStringLiteral("11"));
        save(dialog);
    });
    QTest::mouseClick(run.windowButton(package ? "commitButton" : "editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    QStringList boxes{QStringLiteral("Empty metadata / All metadata fields need to be filled in"),
                      invalidBox};
    if (package)
        boxes << QStringLiteral("Commit successful / All files were committed successfully");
    QCOMPARE(MainWindowFixture::takeBoxes(), boxes);
    if (package) {
        // The package form's values reach the commit script inside the first transaction's
        // context, each wrapped in CDATA.
        QVERIFY(run.commitContext(0).contains("<order><![CDATA[11]]></order>"));
        QVERIFY(run.commitContext(0).contains("<package_title><![CDATA[Filled]]></package_title>"));
    } else {
        QCOMPARE(run.metadataOf(0, 0, 0), std::string("Filled"));
        QCOMPARE(run.metadataOf(0, 0, 1), std::string("11"));
    }
}

void TestMetadataEditing::emptyReportedBeforeInvalid() {
    // The Save stops at the first file's bad number; the second file's empty title still counts.
    EditingRun run;
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt")), run.file(QStringLiteral("b.txt"))});
    run.selectAll();
    DialogDriver driver;
    // The first Save holds two faults, a.txt's number and b.txt's empty title, but only the
    // empty-fields box is shown for it.
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 1, 1, QStringLiteral("x1"));
        type(dialog, 2, 0, QString());
        save(dialog);
    });
    // With b.txt's title filled, the second Save reports a.txt's number.
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 2, 0, QStringLiteral("Filled"));
        save(dialog);
    });
    // The third Show is cancelled, so nothing from any Save is stored.
    driver.then([](DEditMetadataWindowBase& dialog) { cancel(dialog); });
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Empty metadata / All metadata fields need to be filled in"),
                          QStringLiteral("Failed to edit metadata / Invalid value of item 'Inventory number' "
                                         "for file 'a.txt'")}));
    // b.txt has nothing stored, although its title was filled in before the second Save.
    QCOMPARE(run.metadataOf(1, 0, 0), std::string("<none>"));
}

void TestMetadataEditing::dialogThatCannotBeBuilt() {
    EditingRun run;
    // The path is relative to the scripts folder that EditingRun works in, so this removes the
    // template script that the dialog would run.
    QVERIFY(QFile::remove(QStringLiteral("metadata-description.php")));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();
    DialogDriver driver;
    LogCapture capture;
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);
    // No dialog is shown at all. The failure arrives as two boxes and an error line in the log.
    QCOMPARE(driver.shown, 0);
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Metadata dialog error / Failed to load metadata dialog (Error reading "
                                    "metadata template: metadata-description.php)"),
                     QStringLiteral("Edit metadata failed / Error reading metadata template: "
                                    "metadata-description.php")}));
    QVERIFY(capture.hasMessage(LOG_ERROR, "Metadata dialog has errors"));
}

// The interpreter cannot start a template script: the box says why, in the system's words.
void TestMetadataEditing::templateScriptCannotStart_data() {
    // interpreter names the case, not a path. "missing" removes php/php, "not executable" replaces
    // it with a file that cannot be run, and "long language" keeps it but passes it an oversized
    // argument.
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<bool>("package");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << false << QStringLiteral("No such file or directory");
    QTest::newRow("not executable") << "not executable" << false << QStringLiteral("Permission denied");
    QTest::newRow("argument list too long")
        << "long language" << false << QStringLiteral("Argument list too long");
    QTest::newRow("missing, package form")
        << "missing" << true << QStringLiteral("No such file or directory");
}

void TestMetadataEditing::templateScriptCannotStart() {
    QFETCH(QString, interpreter);
    QFETCH(bool, package);
    QFETCH(QString, reason);
    EditingRun run;
    // Every case except long language removes the interpreter link php/php, relative to the
    // scripts folder.
    if (interpreter != QLatin1String("long language"))
        QVERIFY(QFile::remove(QStringLiteral("php/php")));
    if (interpreter == QLatin1String("not executable")) {
        // A shell script with only owner read and write permission, so starting it fails with
        // Permission denied.
        QVERIFY(TestFiles::writeFile(QStringLiteral("php/php"), "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(QStringLiteral("php/php"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // One argument of 1 MiB: more than the system passes to a program.
    if (interpreter == QLatin1String("long language"))
        run.fixture.set(QStringLiteral("APPLICATION_LANGUAGE"), QString(1024 * 1024, QLatin1Char('x')));
    run.createWithOneFile(package);
    DialogDriver driver;
    LogCapture capture;
    QTest::mouseClick(run.windowButton(package ? "commitButton" : "editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.shown, 0);
    const QString script = package ? QStringLiteral("metadata-description-package.php")
                                   : QStringLiteral("metadata-description.php");
    const QString notRead = QStringLiteral("Error reading metadata template: ") + script;
    // The first box puts the template error and the start failure on two lines. In the second box,
    // + binds tighter than ?:, so notRead is appended only in the file case; the package case
    // expects exactly "Edit package metadata dialog / ".
    QCOMPARE(MainWindowFixture::takeBoxes(),
             (QStringList{QStringLiteral("Metadata dialog error / Failed to load metadata dialog (%1)\n"
                                         "Failed to start: php/php (%2)")
                              .arg(notRead, reason),
                          package ? QStringLiteral("Edit package metadata dialog / ")
                                  : QStringLiteral("Edit metadata failed / ") + notRead}));
    // The log carries the system's reason, the same text as in the box.
    QVERIFY(capture.hasMessage(LOG_ERROR, "Reason: " + reason.toStdString()));
}

void TestMetadataEditing::packageBeforeCommit_data() {
    QTest::addColumn<bool>("autofill");
    QTest::newRow("package metadata cleared after a success") << false;
    QTest::newRow("package metadata kept for the next commit") << true;
}

void TestMetadataEditing::packageBeforeCommit() {
    QFETCH(bool, autofill);
    EditingRun run;
    run.withPackageScript();
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    run.fixture.set(QStringLiteral("AUTOFILL_LAST_INPUT_PACKAGE_METADATA"),
                    autofill ? QStringLiteral("true") : QStringLiteral("false"));
    // With MAX_BUNDLE_SIZE 1, the two files become two transactions, commit-0 and commit-1, so a
    // single commit shows what a later transaction receives.
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("1"));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt")), run.file(QStringLiteral("b.txt"))});
    run.selectAll();

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit package metadata"));
        // Only the title is typed. The order keeps its 42, which the first context is checked for.
        type(dialog, 0, 0, QStringLiteral("Box 7"));
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});

    const QByteArray first = run.commitContext(0);
    QVERIFY2(first.contains("<key>PackageMetadata</key>"), first.constData());
    QVERIFY(first.contains("<package_title><![CDATA[Box 7]]></package_title>"));
    QVERIFY(first.contains("<order><![CDATA[42]]></order>"));
    // The second transaction sends the package again, or an empty one once it was cleared.
    const QByteArray second = run.commitContext(1);
    QVERIFY(second.contains("<key>PackageMetadata</key>"));
    QCOMPARE(second.contains("<package_title><![CDATA[Box 7]]></package_title>"), autofill);
    // Afterwards the window holds one group with autofill and none without.
    QCOMPARE(window.getPackageMetadata().size(), autofill ? 1u : 0u);

    // The next run's dialog starts from what was kept.
    window.addFiles({run.file(QStringLiteral("c.txt"))});
    run.selectAll();
    QString shownTitle;
    driver.then([&](DEditMetadataWindowBase& dialog) {
        shownTitle = lineEdit(dialog, 0, 0)->text();
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(shownTitle, autofill ? QStringLiteral("Box 7") : QStringLiteral("Delivery"));
    // The second commit's boxes are discarded; only the form's starting value matters here.
    MainWindowFixture::takeBoxes();
}

// Without autofill, the package metadata goes only with a success: every transaction until the first
// that succeeds gets it, and after a commit in which none did the next one's form starts from it.
void TestMetadataEditing::packageKeptUntilSuccess() {
    EditingRun run;
    run.withPackageScript();
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    run.fixture.set(QStringLiteral("AUTOFILL_LAST_INPUT_PACKAGE_METADATA"), QStringLiteral("false"));
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("1"));
    // Replaces the constructor's success: the first two transactions fail and the third succeeds.
    qputenv("COMMIT_MODE", "error,error,success");
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt")), run.file(QStringLiteral("b.txt"))});
    run.selectAll();

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 0, 0, QStringLiteral("Box 7"));
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    // With MAX_BUNDLE_SIZE 1 the first commit makes two transactions that both fail. The last box
    // is the failure, both contexts carry the title, and the window still holds one group.
    QVERIFY(
        MainWindowFixture::takeBoxes().endsWith(QStringLiteral("Commit failed / Files were not committed")));
    const QByteArray kept("<package_title><![CDATA[Box 7]]></package_title>");
    QVERIFY(run.commitContext(0).contains(kept));
    QVERIFY(run.commitContext(1).contains(kept));
    QCOMPARE(window.getPackageMetadata().size(), 1u);

    // The files remain listed after the failed commit, so they are selected again for a second
    // commit.
    run.selectAll();
    QString shownTitle;
    driver.then([&](DEditMetadataWindowBase& dialog) {
        shownTitle = lineEdit(dialog, 0, 0)->text();
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral("Commit successful / All files were committed successfully")});
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(shownTitle, QStringLiteral("Box 7"));
    // Transaction 2 succeeds and carries the title. Transaction 3 follows that success without it,
    // and the held package metadata is then empty.
    QVERIFY(run.commitContext(2).contains(kept));
    QVERIFY(!run.commitContext(3).contains(kept));
    QCOMPARE(window.getPackageMetadata().size(), 0u);
}

void TestMetadataEditing::packageDialogCancelled() {
    EditingRun run;
    run.withPackageScript();
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();
    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) { cancel(dialog); });
    // Cancelling the package form ends the commit before any transaction: there is no commit
    // context, the file is still listed and the counter stays at 0.
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(MainWindowFixture::takeBoxes(),
             QStringList{QStringLiteral(
                 "Edit package metadata dialog / Package metadata editing has been canceled")});
    QVERIFY(run.commitContext(0).isEmpty());
    QCOMPARE(window.getFileList().size(), 1u);
    QCOMPARE(window.getTransactionCounter(), 0);
}

void TestMetadataEditing::packageDialogCannotBeBuilt() {
    EditingRun run;
    // The package script prints text that is not a form, so the dialog cannot be built.
    // withPackageScript is not called because this file takes its place.
    TestFiles::writeFile(QStringLiteral("metadata-description-package.php"), "<?php echo 'garbage';\n");
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();
    DialogDriver driver;
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(driver.shown, 0);
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Metadata dialog error / Failed to load metadata dialog (Error reading "
                                    "metadata template: metadata-description-package.php)"),
                     QStringLiteral("Edit package metadata dialog / ")}));
    // The commit stops at the failed form, so the commit script never runs.
    QVERIFY(run.commitContext(0).isEmpty());
}

void TestMetadataEditing::loadingCanceled_data() {
    QTest::addColumn<bool>("package");
    QTest::addColumn<QStringList>("boxes");
    // Cancelling while a file form loads is reported as a failed load. Cancelling the package
    // form's load is reported as a cancelled edit.
    QTest::newRow("file form from the Edit button")
        << false
        << QStringList{
               QStringLiteral("Metadata dialog error / Failed to load metadata dialog (Error reading "
                              "metadata template: metadata-description.php)"),
               QStringLiteral(
                   "Edit metadata failed / Error reading metadata template: metadata-description.php")};
    QTest::newRow("package form before a commit")
        << true
        << QStringList{
               QStringLiteral("Edit package metadata dialog / Package metadata editing has been canceled")};
}

// A template script that never ends: the window is still drawn while it runs, and Cancel on the
// loading dialog ends it; the file form is then not shown, and the commit ends before anything is sent.
void TestMetadataEditing::loadingCanceled() {
    QFETCH(bool, package);
    QFETCH(QStringList, boxes);
    EditingRun run;
    const QString script = package ? QStringLiteral("metadata-description-package.php")
                                   : QStringLiteral("metadata-description.php");
    // The script does not end on its own. leftovers ends its processes when the slot ends.
    QVERIFY(run.scripts.writeWaitingScript(script,
                                           package ? QStringLiteral("package") : QStringLiteral("template")));
    EndsAtTestEnd leftovers([&]() { return run.scripts.waitingScriptPids(script); });
    if (package)
        run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    const QByteArray contextBefore = TestFiles::readFile(run.fixture.contextPath());
    run.selectAll();

    // Counts repaints of the main window while the template script is running.
    PaintCounter painted(&window);
    int paintsBefore = -1;
    // Waits until the loading dialog is shown and a script process is running, then takes a paint
    // count and asks for a repaint. It presses Cancel only once the count has grown, which shows
    // the window is still drawn while the script runs, and returns true after acting.
    WhileScriptRuns watcher([&]() {
        QDialog* loading = shownLoadingDialog();
        if (loading == nullptr || run.scripts.waitingScriptPids(script).isEmpty())
            return false;
        // The window is drawn anew while the script runs, before Cancel is pressed.
        if (paintsBefore < 0) {
            paintsBefore = painted.paints;
            window.update();
            return false;
        }
        if (painted.paints == paintsBefore)
            return false;
        cancelLoading(loading, QStringLiteral("Cancel button"));
        return true;
    });
    DialogDriver driver;
    LogCapture capture(LOG_INFO);
    // The click returns once the loading has ended through the watcher's Cancel.
    QTest::mouseClick(run.windowButton(package ? "commitButton" : "editMetadataButton"), Qt::LeftButton);

    QVERIFY(watcher.done);
    QCOMPARE(driver.shown, 0);
    QCOMPARE(MainWindowFixture::takeBoxes(), boxes);
    const QList<qint64> pids = run.scripts.waitingScriptPids(script);
    // Two script processes are recorded. The first must already have ended; the second is given up
    // to 20 s to end.
    QCOMPARE(pids.size(), 2);
    QVERIFY(processEnded(pids[0]));
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(pids[1]), 20000);
    // No .finished marker exists, so the cancelled script did not run to its end.
    QVERIFY(!QFileInfo::exists(run.scripts.path(script + QStringLiteral(".finished"))));
    QCOMPARE(window.getFileList().size(), 1u);
    QCOMPARE(TestFiles::readFile(run.fixture.contextPath()), contextBefore);
    if (package) {
        QVERIFY(capture.hasMessage(LOG_INFO, "Dialog was closed without saving"));
        QVERIFY(run.commitContext(0).isEmpty());
        QCOMPARE(window.getTransactionCounter(), 0);
        // In the package case the commit stopped before it began: no context was sent, no
        // transaction was counted and no progress dialog is left open.
        QVERIFY(window.getProgressDialog() == nullptr);
    }

    // The window answers the next click: the form opens once the script ends.
    QVERIFY(TestFiles::writeFile(run.scripts.path(script + QStringLiteral(".release")), QByteArray()));
    driver.then([](DEditMetadataWindowBase& dialog) { cancel(dialog); });
    QTest::mouseClick(run.windowButton(package ? "commitButton" : "editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.shown, 1);
    QCOMPARE(driver.unexpected, 0);
    MainWindowFixture::takeBoxes();
}

void TestMetadataEditing::programEndsWhileLoading_data() {
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("the program quits") << false;
    QTest::newRow("the main window is closed") << true;
}

// The program ends while a template script runs: the script ends with it.
void TestMetadataEditing::programEndsWhileLoading() {
    QFETCH(bool, closeWindow);
    EditingRun run;
    const QString script = QStringLiteral("metadata-description.php");
    QVERIFY(run.scripts.writeWaitingScript(script, QStringLiteral("template")));
    EndsAtTestEnd leftovers([&]() { return run.scripts.waitingScriptPids(script); });
    DDaxoIngestMainWindow& window = run.create();
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();

    DialogDriver driver;
    // The click is posted so that it happens inside QApplication::exec below. The watcher's close
    // or quit then ends that loop, which stands in for the program's own run.
    QTimer::singleShot(0, &window,
                       [&]() { QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton); });
    WhileScriptRuns watcher([&]() {
        if (run.scripts.waitingScriptPids(script).isEmpty())
            return false;
        // Either path ends exec: quitting directly, or closing the main window, after which the
        // posted quit is cleared below.
        if (closeWindow)
            window.close();
        else
            QCoreApplication::quit();
        return true;
    });
    LogCapture capture(LOG_INFO);
    QApplication::exec();
    // The quit that closing the last window posts must not end a later test's loops.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    // The boxes from the interrupted load are discarded; this slot checks the log and the
    // processes.
    MainWindowFixture::takeBoxes();

    QVERIFY(watcher.done);
    QCOMPARE(driver.shown, 0);
    QVERIFY(capture.hasMessage(LOG_INFO, "The program ends while a template script runs"));
    const QList<qint64> pids = run.scripts.waitingScriptPids(script);
    QCOMPARE(pids.size(), 2);
    QVERIFY(processEnded(pids[0]));
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(pids[1]), 20000);
    QVERIFY(!QFileInfo::exists(run.scripts.path(script + QStringLiteral(".finished"))));
}

void TestMetadataEditing::noPackageStepWithoutScript() {
    EditingRun run;
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    DDaxoIngestMainWindow& window = run.create();
    // The window holds package metadata before the commit. Without a package script the step is
    // still skipped: no dialog is shown, and the commit context exists but has no PackageMetadata
    // entry.
    DMetadataItemGroupList held;
    held.addGroup(DMetadataItemGroup("package"));
    window.setPackageMetadata(held);
    window.addFiles({run.file(QStringLiteral("a.txt"))});
    run.selectAll();
    DialogDriver driver;
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(driver.shown, 0);
    QVERIFY(!run.commitContext(0).isEmpty());
    QVERIFY(!run.commitContext(0).contains("PackageMetadata"));
    MainWindowFixture::takeBoxes();
}

void TestMetadataEditing::exampleScripts() {
    // What a new user of the demo does: add files, fill their metadata and the package's, commit, and
    // find both with what the example commit script delivered.
    EditingRun run;
    const QString examples = QString::fromUtf8(TestPaths::sourceDir()) + QStringLiteral("/examples/");
    // Each example script replaces the one EditingRun put in place. It is removed first because
    // QFile::copy does not overwrite an existing file.
    for (const char* name : {"metadata-description.php", "metadata-description-package.php",
                             "commit-transaction.php", "cleanup-transaction.php", "script-context.inc.php"}) {
        QFile::remove(QLatin1String(name));
        QVERIFY(QFile::copy(examples + QLatin1String(name), QLatin1String(name)));
    }
    run.fixture.set(QStringLiteral("AUTO_OPEN_METADATA_EDIT"), QStringLiteral("true"));
    run.fixture.set(QStringLiteral("AUTO_OPEN_PACKAGE_METADATA_EDIT"), QStringLiteral("true"));
    // Both forms open on their own. With a bundle size of 10, both files go into the one
    // transaction whose folder is archive/0.
    run.fixture.set(QStringLiteral("MAX_BUNDLE_SIZE"), QStringLiteral("10"));
    DDaxoIngestMainWindow& window = run.create();

    DialogDriver driver;
    driver.then([](DEditMetadataWindowBase& dialog) {
        // The example's shared page has two tabs.
        QCOMPARE(dialog.getForms()[0].tabs->count(), 2);
        // Titles default to the file names; the creator is typed once for both files.
        QCOMPARE(lineEdit(dialog, 1, 0)->text(), QStringLiteral("a"));
        type(dialog, 0, 1, QStringLiteral("Demo User"));
        save(dialog);
    });
    // The add opens the file dialog, so the first action runs inside this call.
    QVERIFY(window.addFiles({run.file(QStringLiteral("a.txt")), run.file(QStringLiteral("b.csv"))}));
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());

    run.selectAll();
    // At the commit the package form opens. Items 3 and 4 of page 0 get a contact and a value the
    // form refuses as an e-mail; the next action corrects only that item.
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 0, 3, QStringLiteral("Contact Person"));
        type(dialog, 0, 4, QStringLiteral("no address"));
        save(dialog);
    });
    driver.then([](DEditMetadataWindowBase& dialog) {
        type(dialog, 0, 4, QStringLiteral("person@example.org"));
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("commitButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    QCOMPARE(
        MainWindowFixture::takeBoxes(),
        (QStringList{QStringLiteral("Failed to edit metadata / Invalid value of item 'E-mail' for package"),
                     QStringLiteral("Commit successful / All files were committed successfully")}));

    // The example commit script puts the file itself under files/, its metadata under metadata/
    // and the package metadata next to them.
    const QString archive = run.fixture.path(QStringLiteral("archive/0/"));
    QCOMPARE(TestFiles::readFile(archive + QStringLiteral("files/a.txt")), QByteArray("content"));
    const QByteArray fileMetadata = TestFiles::readFile(archive + QStringLiteral("metadata/b.csv"));
    QVERIFY2(fileMetadata.contains("<creator><![CDATA[Demo User]]></creator>"), fileMetadata.constData());
    QVERIFY(fileMetadata.contains("<title><![CDATA[b]]></title>"));
    QVERIFY(fileMetadata.contains("<kind><![CDATA[text]]></kind>"));
    QVERIFY(fileMetadata.contains("<group name=\"archive\">"));
    const QByteArray packageMetadata = TestFiles::readFile(archive + QStringLiteral("package.metadata.xml"));
    QVERIFY2(packageMetadata.contains("<contact_email><![CDATA[person@example.org]]></contact_email>"),
             packageMetadata.constData());
    // The package metadata file begins with an XML declaration.
    QVERIFY(packageMetadata.startsWith("<?xml"));
}

void TestMetadataEditing::textsAsEntered_data() {
    QTest::addColumn<QByteArray>("groupName");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");

    // The item's start up to its type; each row adds its own default value or closing tag.
    const QByteArray title = "<item><name>title</name><description>Title</description><type>STRING</type>";
    // A QString holding the single character U+FEFF, used where values and file names are given as
    // text rather than XML entities.
    const QString bom(QChar(0xFEFF));
    // A null stored marks a row whose form must be refused. A null pasted leaves the field as the
    // form filled it, for example with its default.
    QTest::newRow("U+FEFF first in a key")
        << QByteArray("general")
        << QByteArray("<item><name>&#xFEFF;title</name><description>Title</description><type>STRING</type>"
                      "</item>")
        << QStringLiteral("a.txt") << QStringLiteral("x") << QString();
    QTest::newRow("U+FEFF first in a group name")
        << QByteArray("&#xFEFF;general") << title + "</item>" << QStringLiteral("a.txt")
        << QStringLiteral("x") << QStringLiteral("x");
    QTest::newRow("U+FEFF first in a value")
        << QByteArray("general") << title + "</item>" << QStringLiteral("a.txt") << bom + QStringLiteral("x")
        << bom + QStringLiteral("x");
    QTest::newRow("U+FEFF first in a default value")
        << QByteArray("general") << title + "<default>&#xFEFF;&#xFEFF;x</default></item>"
        << QStringLiteral("a.txt") << QString() << bom + bom + QStringLiteral("x");
    QTest::newRow("U+FEFF alone as a default value")
        << QByteArray("general") << title + "<default>&#xFEFF;</default></item>" << QStringLiteral("a.txt")
        << QString() << bom;
    QTest::newRow("U+FEFC first in a default value")
        << QByteArray("general") << title + "<default>&#xFEFC;x</default></item>" << QStringLiteral("a.txt")
        << QString() << QStringLiteral("\uFEFCx");
    QTest::newRow("U+FEFF first in a file name")
        << QByteArray("general") << title + "</item>" << bom + QStringLiteral("a.txt") << QStringLiteral("x")
        << QStringLiteral("x");
    // The slot picks the drop-down's last option, so the value stored is that option's value with
    // U+FEFF in front.
    QTest::newRow("U+FEFF first in an option value")
        << QByteArray("general")
        << QByteArray("<item><name>choice</name><description>Choice</description><type>DROPDOWN</type>"
                      "<data><options><option><name>One</name><value>1</value></option><option><name>Two"
                      "</name><value>&#xFEFF;2</value></option></options></data></item>")
        << QStringLiteral("a.txt") << QString() << bom + QStringLiteral("2");
    QTest::newRow("U+0080 and U+0081 in a value")
        << QByteArray("general") << title + "</item>" << QStringLiteral("a.txt")
        << QStringLiteral("a\u0080\u0081b") << QStringLiteral("a\u0080\u0081b");
    QTest::newRow("U+0080 and U+0081 in a file name")
        << QByteArray("general") << title + "</item>" << QStringLiteral("\u0080\u0081a\u0080.txt")
        << QStringLiteral("x") << QStringLiteral("x");
}

// What the operator adds and enters is stored as it stands, and the next start reads it back so; what
// the context could not carry back is refused before anything is stored.
void TestMetadataEditing::textsAsEntered() {
    QFETCH(QByteArray, groupName);
    QFETCH(QByteArray, item);
    QFETCH(QString, fileName);
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    EditingRun run;
    // Replaces the template with a single group holding one item, so the field being checked is
    // page 1, item 0.
    QVERIFY(TestFiles::writeFile(QStringLiteral("template.xml"),
                                 "<metadata-form><file-metadata><group name=\"" + groupName +
                                     "\" description=\"General\">" + item +
                                     "</group></file-metadata></metadata-form>"));
    DDaxoIngestMainWindow& window = run.create();
    const QString path = run.file(fileName);
    QVERIFY(window.addFiles({path}));
    QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
    // The tree shows the file name exactly as given, including U+FEFF or U+0080 and U+0081.
    QCOMPARE(treeItemOf(window, 0)->text(0), fileName);
    // The context right after the add, compared with the context after the edit in the refusal
    // case.
    const QByteArray added = TestFiles::readFile(run.fixture.contextPath());
    run.selectAll();

    DialogDriver driver;
    driver.then([&](DEditMetadataWindowBase& dialog) {
        QWidget* input = dialog.getForms()[1].items[0].input;
        // A drop-down gets its last option; a line edit gets pasted unless pasted is null, in
        // which case its default stays.
        if (auto* box = qobject_cast<QComboBox*>(input))
            box->setCurrentIndex(box->count() - 1);
        else if (!pasted.isNull())
            qobject_cast<QLineEdit*>(input)->setText(pasted);
        save(dialog);
    });
    QTest::mouseClick(run.windowButton("editMetadataButton"), Qt::LeftButton);
    QCOMPARE(driver.unexpected, 0);
    const QByteArray edited = TestFiles::readFile(run.fixture.contextPath());
    // On refusal the dialog is never shown, two boxes appear with the dialog error first, and the
    // context keeps the bytes it had after the add.
    if (stored.isNull()) {
        QCOMPARE(driver.shown, 0);
        const QStringList boxes = MainWindowFixture::takeBoxes();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.at(0).startsWith(QLatin1String("Metadata dialog error / ")), qPrintable(boxes.at(0)));
        QCOMPARE(edited, added);
    } else {
        QCOMPARE(MainWindowFixture::takeBoxes(), QStringList());
        DIngestFile entry;
        QVERIFY(window.getFileList().getFileByIndex(entry, 0));
        // The full name of the entry is the path that was added, unchanged.
        QCOMPARE(QString::fromStdString(entry.getFileName(true)), path);
        DMetadataItemGroup group;
        QVERIFY(entry.getMetadata().getGroup(group, 0u));
        // The stored group name is a UTF-8 std::string, so the XML entity is replaced by U+FEFF's
        // UTF-8 bytes EF BB BF. For example, "&#xFEFF;general" is compared as those three bytes
        // followed by "general".
        QCOMPARE(group.getName(), groupName.replace("&#xFEFF;", "\xef\xbb\xbf").toStdString());
        QCOMPARE(run.metadataOf(0, 0, 0), stored.toStdString());
    }

    // The next start reads the file, and what it read saves to the same bytes.
    run.fixture.destroy();
    QProcess process;
    process.setWorkingDirectory(run.fixture.root.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DAXO_STARTUP_SAVE is set to 1 for the helper, which starts in the fixture's root with a log
    // file of its own.
    environment.insert(QStringLiteral("DAXO_STARTUP_SAVE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(HELPER_STARTUP),
                  {QStringLiteral("--log"), run.fixture.path(QStringLiteral("run.log"))});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // startup-boxes.txt must be a lone newline and startup-result.txt must hold a saved=1 line.
    // The context the helper saved must then equal the edited context byte for byte.
    QCOMPARE(TestFiles::readFile(run.fixture.path(QStringLiteral("startup-boxes.txt"))), QByteArray("\n"));
    QVERIFY(
        TestFiles::readFile(run.fixture.path(QStringLiteral("startup-result.txt"))).contains("\nsaved=1\n"));
    QCOMPARE(TestFiles::readFile(run.fixture.contextPath()), edited);
}

// QTEST_MAIN supplies main and creates the QApplication that the widgets and dialogs need.
QTEST_MAIN(TestMetadataEditing)
#include "tst_metadataediting.moc"
