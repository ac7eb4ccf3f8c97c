// The gate's decoder against libxml2's reader on the same bytes: where the program reads a
// document, it reads what every other XML reader reads, and it refuses what they refuse.
#include "model/DXmlGate.h"

#include "support/XmlLint.h"

#include <QDomDocument>
#include <QDomElement>
#include <QScopedPointer>
#include <QTextCodec>
#include <QVector>
#include <QtTest>

namespace {

const QString text = QStringLiteral("\u00e9t\u00e9 \U0001F600");

// The document "<head><f>text</f>" plus tail, in the encoding named, without a byte order mark.
QByteArray document(const QByteArray& head, const char* encoding, const QByteArray& tail = QByteArray()) {
    const QScopedPointer<QTextEncoder> encoder(
        QTextCodec::codecForName(encoding)->makeEncoder(QTextCodec::IgnoreHeader));
    return encoder->fromUnicode(QString::fromLatin1(head) + QStringLiteral("<f>") + text +
                                QStringLiteral("</f>\n")) +
           tail;
}

// The same in UTF-32LE behind its byte order mark, one code point given in place of the first "é";
// Qt's encoder leaves bytes of its own at the end when told to write no mark.
QByteArray utf32(uint first) {
    QByteArray bytes("\xff\xfe\x00\x00", 4);
    QVector<uint> codes = (QStringLiteral("<f>") + text + QStringLiteral("</f>\n")).toUcs4();
    codes[3] = first;
    for (const uint code : codes) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((code >> shift) & 0xFF);
    }
    return bytes;
}

} // namespace

class TestXmlGate : public QObject {
    Q_OBJECT

private slots:
    void readAlikeByLibxml2_data();
    void readAlikeByLibxml2();
    void decoderRefuses_data();
    void decoderRefuses();
};

void TestXmlGate::readAlikeByLibxml2_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");

    // Only "<?xml" and white space at the very start is the declaration; a processing instruction
    // whose target only begins with "xml" names no encoding.
    QTest::newRow("xml-stylesheet first") << document("<?xml-stylesheet href=\"a.css\"?>", "UTF-8") << true;
    QTest::newRow("xml-note naming ISO-8859-1")
        << document("<?xml-note encoding=\"ISO-8859-1\"?>", "UTF-8") << true;
    QTest::newRow("xml-note naming an unknown encoding")
        << document("<?xml-note encoding=\"X-NOPE\"?>", "UTF-8") << true;
    QTest::newRow("xmlfoo") << document("<?xmlfoo encoding=\"ISO-8859-1\"?>", "UTF-8") << true;
    QTest::newRow("xml-note behind a byte order mark")
        << QByteArray("\xef\xbb\xbf") + document("<?xml-note encoding=\"ISO-8859-1\"?>", "UTF-8") << true;
    QTest::newRow("declaration without encoding") << document("<?xml version=\"1.0\"?>", "UTF-8") << true;
    QTest::newRow("declaration naming ISO-8859-1, bytes in UTF-8")
        << document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "UTF-8") << true;
    // The declaration stands at the very start: one quoted in a comment names nothing.
    QTest::newRow("comment quoting a declaration naming ISO-8859-1")
        << document("<!-- <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?> -->", "UTF-8") << true;
    QTest::newRow("declaration with a tab")
        << document("<?xml\tversion=\"1.0\" encoding=\"UTF-8\"?>", "UTF-8") << true;

    // UTF-16 without a byte order mark, told by its first bytes, "<?".
    for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
        const QByteArray name(encoding);
        QTest::addRow("%s, declaration naming it", encoding)
            << document("<?xml version=\"1.0\" encoding=\"" + name + "\"?>", encoding) << true;
        QTest::addRow("%s, declaration naming UTF-16", encoding)
            << document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", encoding) << true;
        QTest::addRow("%s, declaration without encoding", encoding)
            << document("<?xml version=\"1.0\"?>", encoding) << true;
        QTest::addRow("%s, xml-note first", encoding) << document("<?xml-note?>", encoding) << true;
        // Without "<?" first nothing tells UTF-16 from UTF-8.
        QTest::addRow("%s, no declaration", encoding) << document("", encoding) << false;
    }

    QTest::newRow("UTF-8 cut short after 1 of 2 bytes") << document("", "UTF-8", "\xc3") << false;
    QTest::newRow("UTF-8 cut short after 2 of 3 bytes") << document("", "UTF-8", "\xe2\x82") << false;
    QTest::newRow("UTF-8 cut short after 3 of 4 bytes") << document("", "UTF-8", "\xf0\x9f\x98") << false;
}

void TestXmlGate::readAlikeByLibxml2() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QString expected;
    QCOMPARE(XmlLint::stringValue(bytes, QStringLiteral("/f"), expected), read);
    QDomDocument parsed;
    QString message;
    QCOMPARE(DXmlGate::setContent(parsed, bytes, &message), read);
    if (read) {
        QCOMPARE(parsed.documentElement().text(), expected);
        QVERIFY(message.isEmpty());
    }
}

void TestXmlGate::decoderRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding"); // empty: the document is read

    // A document cut short inside its last character: a decoder that keeps the unfinished
    // character back reads the rest as a whole document.
    QTest::newRow("UTF-8 cut short") << document("", "UTF-8", "\xe2\x82") << "UTF-8";
    const QByteArray declared("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    QTest::newRow("UTF-16LE cut short inside a code unit")
        << QByteArray("\xff\xfe") + document("", "UTF-16LE", QByteArray(1, '\n')) << "UTF-16LE";
    QTest::newRow("UTF-16BE cut short inside a pair")
        << QByteArray("\xfe\xff") + document("", "UTF-16BE", "\xd8\x3d") << "UTF-16BE";
    QTest::newRow("UTF-16LE without mark, cut short inside a code unit")
        << document(declared, "UTF-16LE", QByteArray(1, '\n')) << "UTF-16LE";
    QTest::newRow("UTF-16BE without mark, cut short inside a pair")
        << document(declared, "UTF-16BE", "\xd8\x3d") << "UTF-16BE";
    // Qt's decoder makes two halves of a pair of a code point beyond U+10FFFF.
    QTest::newRow("UTF-32") << utf32(0xE9) << QString();
    QTest::newRow("UTF-32 code point beyond U+10FFFF") << utf32(0x110000) << "UTF-32LE";
}

// The decoder's own rules, where libxml2 is no oracle: it reads a UTF-16 document with one byte
// too many, and this one does not read UTF-32 at all.
void TestXmlGate::decoderRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QDomDocument parsed;
    QString message;
    QCOMPARE(DXmlGate::setContent(parsed, bytes, &message), encoding.isEmpty());
    if (encoding.isEmpty())
        QCOMPARE(parsed.documentElement().text(), text);
    else
        QCOMPARE(message, QStringLiteral("bytes not valid in ") + encoding);
}

QTEST_GUILESS_MAIN(TestXmlGate)
#include "tst_xmlgate.moc"
