// The GUI item over the three input kinds and an input of another class: values, clearing, read-only
// and the style sheets it writes.
#include "app/gui/DEditMetadataWindowGuiItem.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Derived classes do not count as a kind: only the exact class does.
class DerivedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
};

// The display format the date-time input gets; setAndGet and clear write and read values in
// exactly this form, so "06.05.2020 07:08" does not parse and leaves the date-time as it was.
const char* const dateFormat = "yyyy-MM-dd HH:mm";

// Builds one input of the named kind: "line", "combo" (options A/a, B/b, C/c), "emptycombo",
// "datetime" (display format above, at 2001-02-03 04:05), "derived", "spin".
QWidget* makeInput(const QString& kind) {
    // Any kind not matched below, "spin" included, falls through to a QSpinBox, so an unknown kind
    // yields a spin box instead of failing; the caller owns the returned widget.
    if (kind == QLatin1String("line"))
        return new QLineEdit();
    // "emptycombo" shares this branch but skips the three addItem calls, so its currentIndex stays
    // -1 and currentText is empty.
    if (kind == QLatin1String("combo") || kind == QLatin1String("emptycombo")) {
        auto* box = new QComboBox();
        if (kind == QLatin1String("combo")) {
            // Each entry pairs a shown name in upper case with item data in lower case; the rows
            // below show that getValue and setValue work on the data, while the name is only what
            // currentText shows.
            box->addItem(QStringLiteral("A"), QStringLiteral("a"));
            box->addItem(QStringLiteral("B"), QStringLiteral("b"));
            box->addItem(QStringLiteral("C"), QStringLiteral("c"));
        }
        return box;
    }
    if (kind == QLatin1String("datetime")) {
        auto* edit = new QDateTimeEdit();
        edit->setDisplayFormat(QString::fromLatin1(dateFormat));
        // With dateFormat this reads back as "2001-02-03 04:05", the "before" of both date-time
        // rows in setAndGet.
        edit->setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)));
        return edit;
    }
    // DerivedLineEdit passes qobject_cast<QLineEdit*>, yet the rows expect the item to give it no
    // kind, so the item must check the exact class.
    if (kind == QLatin1String("derived"))
        return new DerivedLineEdit();
    return new QSpinBox();
}

} // namespace

// Each data-driven slot has a matching _data slot whose rows QFETCH reads by column name, so a
// column added there must be fetched under the same name and type.
class TestGuiItem : public QObject {
    Q_OBJECT

private slots:
    void construction();
    void kinds_data();
    void kinds();
    void setAndGet_data();
    void setAndGet();
    void clear_data();
    void clear();
    void readOnly_data();
    void readOnly();
    void styleSheets_data();
    void styleSheets();
    void copiesShareTheWidget();
};

void TestGuiItem::construction() {
    DEditMetadataWindowGuiItem item;
    QVERIFY(item.key.empty());
    QVERIFY(item.originalValue.empty());
    // A fresh item has no input, stays hidden until setShown(true), has the enabled look, and
    // keeps -1 in fontSize and groupIndex.
    QVERIFY(item.input == nullptr);
    QVERIFY(!item.isShown());
    QVERIFY(item.enabledLook);
    QCOMPARE(item.fontSize, -1);
    QCOMPARE(item.groupIndex, -1);
    QVERIFY(item.groupName.empty());
    item.setShown(true);
    QVERIFY(item.isShown());
}

void TestGuiItem::kinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lineEdit");
    QTest::addColumn<bool>("comboBox");
    QTest::addColumn<bool>("dateTimeEdit");
    QTest::newRow("line edit") << "line" << true << false << false;
    QTest::newRow("combo box") << "combo" << false << true << false;
    QTest::newRow("date-time edit") << "datetime" << false << false << true;
    QTest::newRow("derived line edit") << "derived" << false << false << false;
    QTest::newRow("spin box") << "spin" << false << false << false;
}

void TestGuiItem::kinds() {
    QFETCH(QString, kind);
    QFETCH(bool, lineEdit);
    QFETCH(bool, comboBox);
    QFETCH(bool, dateTimeEdit);
    // input is declared before item, so it is destroyed after it; the item only borrows the widget
    // through its public input pointer.
    std::unique_ptr<QWidget> input(makeInput(kind));
    DEditMetadataWindowGuiItem item;
    item.input = input.get();
    // For "derived" and "spin" all three predicates are false, which is what the later slots call
    // an input without kind.
    QCOMPARE(item.isLineEdit(), lineEdit);
    QCOMPARE(item.isComboBox(), comboBox);
    QCOMPARE(item.isDateTimeEdit(), dateTimeEdit);
}

void TestGuiItem::setAndGet_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shown");

    // getValue must hand back the UTF-8 bytes of the non-ASCII text, and the angle brackets stay
    // as typed rather than being read as markup.
    QTest::newRow("line edit") << "line"
                               << ""
                               << "Grüße <x>"
                               << "Grüße <x>"
                               << "Grüße <x>";
    // Qt's own UTF-8 conversion would drop it as a byte order mark, a text in quotes here too.
    QTest::newRow("line edit, U+FEFF first")
        << "line"
        << "" << QStringLiteral("\uFEFFx") << QStringLiteral("\uFEFFx") << QStringLiteral("\uFEFFx");
    // An empty value round-trips to an empty value and an empty line edit.
    QTest::newRow("line edit, empty") << "line"
                                      << ""
                                      << ""
                                      << ""
                                      << "";
    // "c" is the data of the third entry, so setValue selects it and the operator sees "C".
    QTest::newRow("combo box, option value") << "combo"
                                             << "a"
                                             << "c"
                                             << "c"
                                             << "C";
    // "B" is only a shown name, not item data, so it matches no entry and "a"/"A" stays selected.
    QTest::newRow("combo box, option name is no value") << "combo"
                                                        << "a"
                                                        << "B"
                                                        << "a"
                                                        << "A";
    // A value no entry carries changes nothing: the combo box keeps its entry rather than going
    // blank.
    QTest::newRow("combo box, unknown value keeps the entry") << "combo"
                                                              << "a"
                                                              << "zzz"
                                                              << "a"
                                                              << "A";
    // With no entries there is nothing to select, so getValue is empty before and after and
    // currentText stays empty.
    QTest::newRow("combo box without entries") << "emptycombo"
                                               << ""
                                               << "a"
                                               << ""
                                               << "";
    // A value in dateFormat replaces the date-time, and the shown text uses the same format.
    QTest::newRow("date-time edit") << "datetime"
                                    << "2001-02-03 04:05"
                                    << "2020-05-06 07:08"
                                    << "2020-05-06 07:08"
                                    << "2020-05-06 07:08";
    // This value is in another format, so it is ignored and the start value 2001-02-03 04:05
    // stays.
    QTest::newRow("date-time in another format is ignored") << "datetime"
                                                            << "2001-02-03 04:05"
                                                            << "06.05.2020 07:08"
                                                            << "2001-02-03 04:05"
                                                            << "2001-02-03 04:05";
    // The item neither reads nor writes an input without kind: its text stays empty.
    QTest::newRow("derived line edit has no value") << "derived"
                                                    << ""
                                                    << "x"
                                                    << ""
                                                    << "";
    // Nothing is written to the spin box, so it keeps its value 0 and getValue gives an empty
    // string.
    QTest::newRow("spin box has no value") << "spin"
                                           << ""
                                           << "7"
                                           << ""
                                           << "0";
}

void TestGuiItem::setAndGet() {
    QFETCH(QString, kind);
    QFETCH(QString, before);
    QFETCH(QString, value);
    QFETCH(QString, after);
    QFETCH(QString, shown);
    std::unique_ptr<QWidget> input(makeInput(kind));
    DEditMetadataWindowGuiItem item;
    item.input = input.get();
    // getValue returns a std::string, so the comparison is on UTF-8 bytes; before.toUtf8 turns the
    // row's text into the same form.
    QCOMPARE(QByteArray::fromStdString(item.getValue()), before.toUtf8());
    // toStdString converts the row's text to UTF-8, the form setValue takes.
    item.setValue(value.toStdString());
    QCOMPARE(QByteArray::fromStdString(item.getValue()), after.toUtf8());

    // What the operator sees: a combo box shows the option's name, the others their text.
    QString visible;
    // qobject_cast accepts subclasses, so the derived input ends in the QLineEdit branch;
    // QDateTimeEdit and QSpinBox are not QLineEdit subclasses, so their branches cannot catch a
    // line edit.
    if (auto* box = qobject_cast<QComboBox*>(input.get()))
        visible = box->currentText();
    else if (auto* spin = qobject_cast<QSpinBox*>(input.get()))
        visible = QString::number(spin->value());
    else if (auto* edit = qobject_cast<QDateTimeEdit*>(input.get()))
        visible = edit->text();
    else if (auto* line = qobject_cast<QLineEdit*>(input.get()))
        visible = line->text();
    // Checks what the widget itself shows, separate from what getValue returns.
    QCOMPARE(visible, shown);
}

void TestGuiItem::clear_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cleared");
    // A line edit clears to an empty text.
    QTest::newRow("line edit") << "line"
                               << "text"
                               << "";
    // Clearing selects the first entry, so after "c" getValue reads "a" rather than an empty
    // string.
    QTest::newRow("combo box goes to its first entry") << "combo"
                                                       << "c"
                                                       << "a";
    // An entry-less combo box has nothing to go back to and reads empty.
    QTest::newRow("combo box without entries") << "emptycombo"
                                               << ""
                                               << "";
    // clear leaves a date-time edit alone, so the value set just before stays.
    QTest::newRow("date-time edit keeps its date-time") << "datetime"
                                                        << "2020-05-06 07:08"
                                                        << "2020-05-06 07:08";
    // An input without kind is left untouched and reads empty.
    QTest::newRow("other class") << "derived"
                                 << ""
                                 << "";
}

void TestGuiItem::clear() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, cleared);
    std::unique_ptr<QWidget> input(makeInput(kind));
    DEditMetadataWindowGuiItem item;
    item.input = input.get();
    // The value is set first so that clear has something to undo.
    item.setValue(value.toStdString());
    item.clear();
    QCOMPARE(QString::fromStdString(item.getValue()), cleared);
    // makeInput returns a QComboBox for this kind, so the static_cast holds; clear must keep the
    // index at -1 rather than select an entry.
    if (kind == QLatin1String("emptycombo"))
        QCOMPARE(static_cast<QComboBox*>(input.get())->currentIndex(), -1);
}

void TestGuiItem::readOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hasKind");
    QTest::newRow("line edit") << "line" << true;
    QTest::newRow("combo box") << "combo" << true;
    QTest::newRow("date-time edit") << "datetime" << true;
    // A spin box is the input without kind here.
    QTest::newRow("other class") << "spin" << false;
}

void TestGuiItem::readOnly() {
    QFETCH(QString, kind);
    QFETCH(bool, hasKind);
    std::unique_ptr<QWidget> input(makeInput(kind));
    DEditMetadataWindowGuiItem item;
    item.input = input.get();

    // An input without kind always reads as read-only and is never touched.
    QCOMPARE(item.isReadOnly(), !hasKind);
    // For the three kinds the widget is disabled; the spin box stays enabled, since the item never
    // touches it.
    item.setReadOnly(true);
    QVERIFY(item.isReadOnly());
    QCOMPARE(input->isEnabled(), !hasKind);
    // Line and date-time edits also get their own read-only flag, not only the disabled state.
    if (auto* line = qobject_cast<QLineEdit*>(input.get()))
        QVERIFY(line->isReadOnly());
    if (auto* edit = qobject_cast<QDateTimeEdit*>(input.get()))
        QVERIFY(edit->isReadOnly());

    // Undoing read-only enables the widget again for every kind, while isReadOnly still reports
    // true for the spin box.
    item.setReadOnly(false);
    QCOMPARE(item.isReadOnly(), !hasKind);
    QVERIFY(input->isEnabled());
}

void TestGuiItem::styleSheets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("look");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sheet");
    // Without a size the sheet has only the background: white when the look is enabled, #C8C8C8
    // when it is not.
    QTest::newRow("line edit, white") << "line" << true << -1 << "QLineEdit { background-color: white; }";
    // With a positive size the sheet adds "font-size: 14px;" and closes directly with "}".
    QTest::newRow("combo box, grey, 14px")
        << "combo" << false << 14 << "QComboBox { background-color: #C8C8C8; font-size: 14px;}";
    QTest::newRow("date-time edit, white, 9px")
        << "datetime" << true << 9 << "QDateTimeEdit { background-color: white; font-size: 9px;}";
    // Only a size above zero is written, so 0 and -3 give the sheet without a font size.
    QTest::newRow("size 0 is not applied")
        << "line" << false << 0 << "QLineEdit { background-color: #C8C8C8; }";
    QTest::newRow("negative size is not applied")
        << "combo" << true << -3 << "QComboBox { background-color: white; }";
    // An input without kind gets no sheet at all, whatever the look and size.
    QTest::newRow("other class gets none") << "derived" << true << 12 << "";
}

void TestGuiItem::styleSheets() {
    QFETCH(QString, kind);
    QFETCH(bool, look);
    QFETCH(int, size);
    QFETCH(QString, sheet);
    std::unique_ptr<QWidget> input(makeInput(kind));
    DEditMetadataWindowGuiItem item;
    item.input = input.get();
    // The widget starts without a sheet, so every text compared below was written by the item.
    QVERIFY(input->styleSheet().isEmpty());

    // Look and size always go together: each setter rebuilds the whole sheet.
    item.setFontSize(size);
    // setEnabledLook runs after setFontSize, so the sheet it writes already includes the size.
    item.setEnabledLook(look);
    QCOMPARE(input->styleSheet(), sheet);
    // Turning the look off and on again must give the same sheet, so a rebuild replaces the text
    // rather than appending to it.
    item.setEnabledLook(!look);
    item.setEnabledLook(look);
    QCOMPARE(input->styleSheet(), sheet);
}

void TestGuiItem::copiesShareTheWidget() {
    std::unique_ptr<QLineEdit> edit(new QLineEdit());
    // The QPointer turns null if the widget is deleted, which the end of this slot checks.
    const QPointer<QLineEdit> alive(edit.get());
    DEditMetadataWindowGuiItem item;
    item.input = edit.get();
    item.key = "title";
    // The copy takes the key and the same input pointer, not a new widget.
    DEditMetadataWindowGuiItem copy = item;
    QCOMPARE(copy.key, std::string("title"));

    // What one copy writes, the widget shows and every copy reads, both ways.
    copy.setValue("shared");
    QCOMPARE(edit->text(), QStringLiteral("shared"));
    QCOMPARE(item.getValue(), std::string("shared"));
    // Text typed into the widget directly is what getValue returns, so no item keeps its own copy
    // of the value.
    edit->setText(QStringLiteral("typed"));
    QCOMPARE(copy.getValue(), std::string("typed"));
    copy.setReadOnly(true);
    // The read-only state lives in the widget, so the item sees what its copy set.
    QVERIFY(item.isReadOnly());
    copy.setReadOnly(false);
    copy.setEnabledLook(false);
    // The look is off and fontSize is still -1, so the sheet is grey without a font size.
    QCOMPARE(edit->styleSheet(), QStringLiteral("QLineEdit { background-color: #C8C8C8; }"));

    // No copy owns the widget: one going away leaves it to its owner.
    { const DEditMetadataWindowGuiItem gone = item; }
    // A deleteLater would only take effect when deferred deletions run, so they are flushed here
    // before checking that the widget still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive.isNull());
    QCOMPARE(item.getValue(), std::string("typed"));
}

// QTEST_MAIN makes the application object the widgets need and runs the private slots in
// declaration order.
QTEST_MAIN(TestGuiItem)
#include "tst_guiitem.moc"
