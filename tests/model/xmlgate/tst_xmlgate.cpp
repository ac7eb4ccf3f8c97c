// The gate's decoder against libxml2's reader on the same bytes: where the program reads a
// document, it reads what every other XML reader reads, and it refuses what they refuse.
#include "model/DXmlGate.h"

#include "support/CutCharacters.h"
#include "support/XmlLint.h"

#include <QDomDocument>
#include <QDomElement>
#include <QScopedPointer>
#include <QTextCodec>
#include <QVector>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// The tree as text, one node after the other with its kind, so that a text and a CDATA section
// holding the same characters tell apart, and so do two adjacent texts and one.
void describe(const QDomNode& node, QString& out) {
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        out += QString::number(child.nodeType()) + QLatin1Char('{');
        if (child.isElement()) {
            const QDomElement element = child.toElement();
            out += element.tagName();
            const QDomNamedNodeMap attributes = element.attributes();
            for (int i = 0; i < attributes.count(); ++i)
                out += QLatin1Char(' ') + attributes.item(i).nodeName() + QLatin1Char('=') +
                       attributes.item(i).nodeValue();
            out += QLatin1Char(':');
            describe(child, out);
        } else {
            out += child.nodeValue();
        }
        out += QLatin1Char('}');
    }
}

// The document read on its bytes, and read through its whole text, as the template's stream and
// the data settings are: both must give one tree. Empty when it is not read.
QString byBytes(const QByteArray& bytes) {
    QDomDocument parsed;
    QString tree;
    if (DXmlGate::setContent(parsed, bytes))
        describe(parsed, tree);
    return tree;
}
QString byText(const QByteArray& bytes) {
    QString decoded;
    QDomDocument parsed;
    QString tree;
    if (DXmlGate::decode(bytes, decoded) && DXmlGate::setContent(parsed, decoded))
        describe(parsed, tree);
    return tree;
}

// The value a row asks for: the root's text, its first comment or processing instruction
// ("comment()", "processing-instruction()"), or its attribute of that name.
QString valueOf(const QDomDocument& parsed, const QString& attribute) {
    const QDomElement root = parsed.documentElement();
    if (attribute.isEmpty())
        return root.text();
    const QDomNode::NodeType kind = attribute == QLatin1String("comment()") ? QDomNode::CommentNode
                                    : attribute == QLatin1String("processing-instruction()")
                                        ? QDomNode::ProcessingInstructionNode
                                        : QDomNode::AttributeNode;
    if (kind == QDomNode::AttributeNode)
        return root.attribute(attribute);
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeType() == kind)
            return child.nodeValue();
    }
    return QString();
}

// The XPath of that value below the root "a".
QString xpathOf(const QString& attribute) {
    if (attribute.isEmpty())
        return QStringLiteral("/a");
    return (attribute.endsWith(QLatin1String("()")) ? QStringLiteral("/a/") : QStringLiteral("/a/@")) +
           attribute;
}

const QByteArray feff("\xef\xbb\xbf");

// Puts the first bytes of a character before a CR, tab, LF or reference above U+FFFF picked at
// random, which the reader may be given as other text than its bytes, and the character's last byte
// after it; false when the document holds none.
bool cutAroundReplacement(QByteArray& bytes, std::mt19937& random) {
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\t' || c == '\n')
            places.emplace_back(i, c == '\r' && bytes.mid(i + 1, 1) == "\n" ? 2 : 1);
        else if (bytes.mid(i, 9) == "&#x1F600;")
            places.emplace_back(i, 9);
    }
    if (places.empty())
        return false;
    const std::pair<int, int> place = places[random() % places.size()];
    const CutCharacters::Cut& cut = CutCharacters::cuts[random() % std::size(CutCharacters::cuts)];
    bytes.insert(place.first + place.second, cut.rest);
    bytes.insert(place.first, cut.lead);
    return true;
}

// Whether the gate's check of the bytes comes to an end, run in a child that a minute ends: a check
// that went on for ever would hold up the whole suite.
bool checkEnds(const QByteArray& bytes) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::alarm(60);
        QDomDocument parsed;
        DXmlGate::setContent(parsed, bytes);
        std::_Exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestXmlGate : public QObject {
    Q_OBJECT

private slots:
    void readAlikeByLibxml2_data();
    void readAlikeByLibxml2();
    void refusedWhereItStands_data();
    void refusedWhereItStands();
    void decoderRefuses_data();
    void decoderRefuses();
    void characterAtPieceEdge_data();
    void characterAtPieceEdge();
    void generatedReadAlikeBothWays();
    void readAsXmlReadsIt_data();
    void readAsXmlReadsIt();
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
    QTest::newRow("declaration naming ISO-8859-1 in single quotes")
        << document("<?xml version='1.0' encoding='ISO-8859-1'?>", "ISO-8859-1") << true;
    // The encoding is its own pseudo-attribute, never a piece of the version's value.
    QTest::newRow("version's value naming ISO-8859-1")
        << document("<?xml version=\"1.0 encoding='ISO-8859-1'\"?>", "UTF-8") << false;
    QTest::newRow("version's value naming ISO-8859-1, bytes in it")
        << document("<?xml version=\"1.0 encoding='ISO-8859-1'\"?>", "ISO-8859-1") << false;
    // A decoder that reads bytes no character has as some character of its own.
    const QByteArray big5("<?xml version=\"1.0\" encoding=\"Big5\"?>");
    QTest::newRow("Big5") << big5 + "<f>\xa4\x40</f>" << true;
    QTest::newRow("bytes not valid in Big5") << big5 + "<f>\xff\xff</f>" << false;
    // The declaration stands at the very start: one quoted in a comment names nothing.
    QTest::newRow("comment quoting a declaration naming ISO-8859-1")
        << document("<!-- <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?> -->", "UTF-8") << true;
    QTest::newRow("declaration with a tab")
        << document("<?xml\tversion=\"1.0\" encoding=\"UTF-8\"?>", "UTF-8") << true;
    // XML's versions are 1.0 and the 1.x to come, "1." among them for libxml2; 2.0 is none.
    QTest::newRow("version 1.") << document("<?xml version=\"1.\"?>", "UTF-8") << true;
    QTest::newRow("version 2.0") << document("<?xml version=\"2.0\"?>", "UTF-8") << false;

    // Characters XML does not allow, as a reference or as they stand, wherever they stand; tab, LF,
    // CR and the controls above U+007E are characters like any other.
    QTest::newRow("reference to U+0001") << QByteArray("<f>a&#1;b</f>") << false;
    QTest::newRow("reference to NUL") << QByteArray("<f>a&#0;b</f>") << false;
    QTest::newRow("reference to U+001F in hex") << QByteArray("<f>&#x1F;</f>") << false;
    QTest::newRow("reference to U+0008") << QByteArray("<f>&#8;</f>") << false;
    QTest::newRow("reference to U+000B") << QByteArray("<f>&#xb;</f>") << false;
    QTest::newRow("reference to U+000C") << QByteArray("<f>&#12;</f>") << false;
    QTest::newRow("reference to U+0001 in an attribute") << QByteArray("<f v=\"a&#1;\">x</f>") << false;
    QTest::newRow("reference to U+0001 in an inner element") << QByteArray("<f><g>&#x01;</g></f>") << false;
    QTest::newRow("references to tab, LF, CR, U+007F and U+0085")
        << QByteArray("<f v=\"&#9;\">&#9;&#10;&#13;&#x7F;&#x85;</f>") << true;
    const struct {
        const char* name;
        QByteArray bytes;
    } raw[] = {{"U+0001 in text", QByteArray("<f>a\x01"
                                             "b</f>")},
               {"NUL in text", QByteArray("<f>a\0b</f>", 10)},
               {"U+0001 between elements", QByteArray("<f><g/>\x01<g/>x</f>")},
               {"NUL in a comment", QByteArray("<f><!-- \0 -->x</f>", 17)},
               {"U+0001 in a comment", QByteArray("<f>x<!-- \x01 --></f>")},
               {"U+001F in a processing instruction", QByteArray("<f><?p \x1f?>x</f>")},
               {"U+0001 in CDATA", QByteArray("<f><![CDATA[\x01]]></f>")},
               {"U+0001 in an attribute", QByteArray("<f v=\"\x01\">x</f>")},
               {"U+0001 in a name", QByteArray("<f><g\x01/>x</f>")},
               {"U+0001 after the root", QByteArray("<f>x</f>\x01")},
               {"U+0001 in the declaration", QByteArray("<?xml version=\"1.0\"\x01?><f>x</f>")},
               {"U+0008 in text", QByteArray("<f>\x08</f>")},
               {"U+FFFE in text", QByteArray("<f>\xef\xbf\xbe</f>")},
               {"U+FFFF in an attribute", QByteArray("<f v=\"\xef\xbf\xbf\">x</f>")}};
    for (const auto& row : raw)
        QTest::addRow("%s", row.name) << row.bytes << false;
    QTest::newRow("U+007F, U+0085, U+FEFF and U+FFFD as they stand")
        << QByteArray("<f v=\"\x7f\">\x7f\xc2\x85\xef\xbb\xbf\xef\xbf\xbd</f>") << true;
    QTest::newRow("U+0001 in UTF-16LE") << document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "UTF-16LE",
                                                    QByteArray("<\0!\0-\0-\0\x01\0-\0-\0>\0", 16))
                                        << false;
    QTest::newRow("U+0001 in Shift_JIS")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><f>\x81\x40\x01</f>") << false;

    // An attribute's value ends where white space, "/>" or ">" follows.
    QTest::newRow("attributes without a blank between them")
        << QByteArray("<f name=\"g\"description=\"G\">x</f>") << false;
    QTest::newRow("attributes in single quotes without a blank between them")
        << QByteArray("<f a='1'b='2'>x</f>") << false;
    QTest::newRow("inner element's attributes without a blank between them")
        << QByteArray("<f><g a=\"1\" b=\"2\"c=\"3\"/>x</f>") << false;
    QTest::newRow("attributes with a tab, a LF or a CR between them")
        << QByteArray("<f a=\"1\"\tb=\"2\"\nc='3'\rd='4'\r\ne=\"5\">x</f>") << true;
    QTest::newRow("\"/>\" and \">\" right after a value") << QByteArray("<f a=\"1\"><g b='2'/>x</f>") << true;

    // The C library's converter reads these otherwise than ICU's decoders, and libxml2 reads with it.
    const QByteArray shiftJis("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");
    QTest::newRow("Shift_JIS wave dash, double vertical line, minus sign and cent sign")
        << shiftJis + "<f>\x81\x60\x81\x61\x81\x7c\x81\x91</f>" << true;
    QTest::newRow("Shift_JIS overline and yen sign") << shiftJis + "<f v=\"~\">~\\</f>" << true;
    const QByteArray eucJp("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>");
    QTest::newRow("EUC-JP wave dash, double vertical line and minus sign")
        << eucJp + "<f>\xa1\xc1\xa1\xc2\xa1\xdd</f>" << true;
    const QByteArray gb18030("<?xml version=\"1.0\" encoding=\"GB18030\"?>");
    QTest::newRow("GB18030 vertical forms and a character above U+FFFF")
        << gb18030 + "<f>\xa6\xd9\xa6\xda\xfe\x51</f>" << true;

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

    // A character cut short right before what the reader is given in place of the bytes there, its
    // last byte right after: around the replacement the bytes still make no character.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray replaced;
        QByteArray after;
    } replaced[] = {{"CR LF in text", "<f>x", "\r\n", "y</f>"},
                    {"CR in text", "<f>x", "\r", "y</f>"},
                    {"CR LF in CDATA", "<f><![CDATA[x", "\r\n", "y]]></f>"},
                    {"CR in CDATA", "<f><![CDATA[x", "\r", "y]]></f>"},
                    {"CR LF in a comment", "<f><!-- x", "\r\n", "y --></f>"},
                    {"CR LF in a processing instruction", "<f><?p x", "\r\n", "y?></f>"},
                    {"tab in an attribute", "<f v=\"x", "\t", "y\"/>"},
                    {"LF in an attribute", "<f v=\"x", "\n", "y\"/>"},
                    {"CR in an attribute", "<f v=\"x", "\r", "y\"/>"},
                    {"CR LF in an attribute", "<f v=\"x", "\r\n", "y\"/>"},
                    {"reference above U+FFFF in text", "<f>x", "&#x1F600;", "y</f>"},
                    {"reference above U+FFFF in an attribute", "<f v=\"x", "&#x1F600;", "y\"/>"}};
    for (const auto& cut : CutCharacters::cuts) {
        for (const auto& place : replaced)
            QTest::addRow("UTF-8 cut short after %s bytes before %s", cut.name, place.name)
                << place.before + cut.lead + place.replaced + cut.rest + place.after << false;
    }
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

void TestXmlGate::refusedWhereItStands_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("columnAsLibxml2"); // else libxml2 only refuses it on that line

    // Where the C library's converter stops, on a line of its own below the declaration.
    QTest::newRow("bytes not valid in Big5 on line 3")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Big5\"?>\n<f>\n\xa4\x40"
                      "ab\xff\xff</f>\n")
        << "bytes not valid in Big5" << 3 << 4 << true;
    // In the C library's EUC-KR 81 is a character of its own and A1 the lead of one more, whose trail
    // the end cuts off; ICU's decoder, which Qt names windows-949, reads the two as one character.
    QTest::newRow("EUC-KR cut short inside its last character")
        << QByteArray("<?xml version=\"1.0\" encoding=\"EUC-KR\"?>\n<f>\n\xb0\xa1\x81\xa1")
        << "bytes not valid in windows-949" << 3 << 3 << true;
    // At the version's value; libxml2 points past its closing quote.
    QTest::newRow("version 2.0") << QByteArray("<?xml version=\"2.0\"?>\n<f>x</f>\n")
                                 << "version '2.0' is not supported" << 1 << 16 << false;
}

// A refused document is told with the reason and the place of its first fault, the place where
// libxml2 refuses it, and the check of it ends.
void TestXmlGate::refusedWhereItStands() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, columnAsLibxml2);
    QVERIFY(checkEnds(bytes));
    QDomDocument parsed;
    QString told;
    int toldLine = 0;
    int toldColumn = 0;
    QVERIFY(!DXmlGate::setContent(parsed, bytes, &told, &toldLine, &toldColumn));
    QCOMPARE(told, message);
    QCOMPARE(toldLine, line);
    QCOMPARE(toldColumn, column);
    int lintLine = 0;
    int lintColumn = 0;
    QVERIFY(XmlLint::refusedAt(bytes, lintLine, lintColumn));
    QCOMPARE(lintLine, line);
    if (columnAsLibxml2)
        QCOMPARE(lintColumn, column);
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

void TestXmlGate::characterAtPieceEdge_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<QString>("attribute"); // empty: the root's text
    QTest::addColumn<QString>("expected");  // empty: a name, read alike both ways

    // Pieces of the bytes go to Qt's reader 16 KiB at a time; a character's first byte at each
    // offset around an edge, with nothing beyond ASCII before it.
    const int piece = 16384;
    const struct {
        const char* name;
        QString character;
    } characters[] = {{"U+FEFF", QStringLiteral("\ufeff")},
                      {"U+00E9", QStringLiteral("\u00e9")},
                      {"U+20AC", QStringLiteral("\u20ac")},
                      {"U+1F600", QStringLiteral("\U0001F600")}};
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
        const char* attribute;
    } places[] = {{"CDATA", "<a><![CDATA[", "tail]]></a>", ""},
                  {"text", "<a>", "tail</a>", ""},
                  {"attribute", "<a v=\"", "tail\"/>", "v"},
                  {"name", "<a><n", "/></a>", nullptr}};
    for (const auto& character : characters) {
        const QByteArray bytes = character.character.toUtf8();
        for (const auto& place : places) {
            for (const int edge : {1, 2, 4}) {
                for (int offset = -3; offset <= 1; ++offset) {
                    const int fill = edge * piece + offset - place.before.size();
                    QByteArray document = place.before + QByteArray(fill, 'x') + bytes + place.after;
                    if (!place.attribute)
                        document =
                            "<a>" + QByteArray(edge * piece + offset - 5, 'x') + "<n" + bytes + "/></a>";
                    QTest::addRow("%s in %s, %d KiB %+d", character.name, place.name, 16 * edge, offset)
                        << document << (place.attribute && *place.attribute ? "/a/@v" : "/a")
                        << QString::fromLatin1(place.attribute)
                        << (place.attribute ? QString(fill, QLatin1Char('x')) + character.character +
                                                  QStringLiteral("tail")
                                            : QString());
                }
            }
        }
    }
    // A mark's bytes at the start of every later piece.
    QByteArray value;
    QString expected;
    for (int k = 1; k <= 5; ++k) {
        const int fill = k * piece - 3 - value.size();
        value += QByteArray(fill, 'y') + feff;
        expected += QString(fill, QLatin1Char('y')) + QChar(0xFEFF);
    }
    QTest::newRow("U+FEFF at every later piece's start") << "<a>" + value + "</a>"
                                                         << "/a" << QString() << expected;
}

// A character at a piece's edge reads as libxml2 reads it, and as the whole text reads.
void TestXmlGate::characterAtPieceEdge() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, xpath);
    QFETCH(QString, attribute);
    QFETCH(QString, expected);
    QCOMPARE(byBytes(bytes), byText(bytes));
    if (expected.isEmpty())
        return;
    QDomDocument parsed;
    QVERIFY(DXmlGate::setContent(parsed, bytes));
    QCOMPARE(valueOf(parsed, attribute), expected);
    QString linted;
    QVERIFY(XmlLint::stringValue(bytes, xpath, linted));
    QCOMPARE(linted, expected);
}

// Documents of many sizes, with every kind of content at every kind of place, read on their bytes
// and through their text give one tree, and the text libxml2 reads.
void TestXmlGate::generatedReadAlikeBothWays() {
    const QByteArray parts[] = {"x",
                                "word ",
                                "&amp;",
                                "  ",
                                "<!-- c -->",
                                feff,
                                "\xc3\xa9",
                                "\xe2\x82\xac",
                                "\xf0\x9f\x98\x80",
                                "\r\n",
                                "\r",
                                "\n",
                                "\t",
                                " ",
                                "\xc2\xa0",
                                "\xe2\x80\xa8",
                                "\xc2\x85",
                                "&#13;",
                                "&#9;",
                                "&#x1F600;",
                                "&#160;",
                                "&#32;",
                                "<?p i?>"};
    const int partCount = static_cast<int>(sizeof parts / sizeof parts[0]);
    // The first five parts only: ASCII.
    const int ascii = 5;
    std::mt19937 random(30);
    for (int round = 0; round < 120; ++round) {
        // Mostly small documents, some across several pieces.
        const bool large = round % 10 == 0 || round % 10 == 5;
        const int leaves = large ? 6000 : 1 + static_cast<int>(random() % 40);
        const int kinds = round % 10 == 5 ? ascii : partCount;
        QByteArray bytes = round % 3 == 0 ? feff : QByteArray();
        bytes += "<r>";
        for (int leaf = 0; leaf < leaves; ++leaf) {
            const bool inCData = random() % 3 == 0;
            QByteArray content;
            const int count = static_cast<int>(random() % 8);
            for (int k = 0; k < count; ++k) {
                int part = static_cast<int>(random() % kinds);
                // Markup and references do not stand in a section.
                while (inCData && (parts[part].contains('&') || parts[part].contains('<')))
                    part = static_cast<int>(random() % kinds);
                content += parts[part];
            }
            if (random() % 4 == 0) {
                QByteArray attribute = content;
                attribute.replace("<!-- c -->", "").replace("<?p i?>", "");
                bytes += "<v a=\"" + attribute + "\"/>";
            } else if (inCData) {
                bytes += "<v><![CDATA[" + content + "]]></v>";
            } else {
                bytes += "<v>" + content + "</v>";
            }
        }
        bytes += "</r>\n";
        // In ASCII, a mark near each piece's edge, within a word.
        for (int edge = 16384; kinds == ascii && edge < bytes.size(); edge += 16384) {
            const int at = edge - 3 + static_cast<int>(random() % 5);
            if (std::strchr("xword", bytes.at(at - 1)) && std::strchr("xword", bytes.at(at)))
                bytes.insert(at, feff);
        }
        // Some rounds hold a character cut in two around a CR, tab, LF or reference: no reader
        // reads them.
        const bool broken = round % 4 == 1 && cutAroundReplacement(bytes, random);
        const QString tree = byBytes(bytes);
        QString linted;
        if (broken) {
            QVERIFY2(tree.isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(byText(bytes).isEmpty());
            QVERIFY(!XmlLint::stringValue(bytes, QStringLiteral("/r"), linted));
            continue;
        }
        QVERIFY2(!tree.isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY2(tree == byText(bytes), qPrintable(QStringLiteral("round %1").arg(round)));
        QDomDocument parsed;
        QVERIFY(DXmlGate::setContent(parsed, bytes));
        QVERIFY(XmlLint::stringValue(bytes, QStringLiteral("/r"), linted));
        QVERIFY2(parsed.documentElement().text() == linted,
                 qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void TestXmlGate::readAsXmlReadsIt_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("attribute"); // empty: the root's text; see valueOf
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>(
        "lint"); // whether libxml2 reads the same; not where the readers ignore indentation

    // Line ends: a CR LF and a lone CR are a line feed, raw; a reference keeps its character.
    QTest::newRow("CR LF in text") << QByteArray("<a>x\r\ny</a>") << QString() << "x\ny" << true;
    QTest::newRow("lone CR in text") << QByteArray("<a>x\ry</a>") << QString() << "x\ny" << true;
    QTest::newRow("CR CR LF in text") << QByteArray("<a>x\r\r\ny</a>") << QString() << "x\n\ny" << true;
    QTest::newRow("CR at the end of text") << QByteArray("<a>x\r</a>") << QString() << "x\n" << true;
    QTest::newRow("CR LF in CDATA") << QByteArray("<a><![CDATA[x\r\ny]]></a>") << QString() << "x\ny" << true;
    QTest::newRow("lone CR in CDATA") << QByteArray("<a><![CDATA[x\ry\r]]></a>") << QString() << "x\ny\n"
                                      << true;
    QTest::newRow("CR LF beside a character beyond ASCII")
        << QByteArray("<a>\xc3\xa9\r\n\xc3\xa9</a>") << QString() << QStringLiteral("\u00e9\n\u00e9") << true;
    QTest::newRow("CR LF and CR in a comment") << QByteArray("<a><!-- x\r\ny\rz --></a>") << "comment()"
                                               << " x\ny\nz " << true;
    QTest::newRow("CR LF and CR in a processing instruction")
        << QByteArray("<a><?p x\r\ny\rz?></a>") << "processing-instruction()"
        << "x\ny\nz" << true;
    QTest::newRow("reference to CR in text") << QByteArray("<a>x&#13;y</a>") << QString() << "x\ry" << true;
    QTest::newRow("reference to CR between sections, as written")
        << QByteArray("<a><![CDATA[x]]>&#13;<![CDATA[\ny]]></a>") << QString() << "x\r\ny" << true;
    QTest::newRow("reference to CR, then a raw LF")
        << QByteArray("<a>x&#13;\ny</a>") << QString() << "x\r\ny" << true;

    // Attribute values: a raw tab, LF, CR or CR LF is one blank each; a reference keeps its character.
    QTest::newRow("tab in attribute") << QByteArray("<a v=\"x\ty\"/>") << "v"
                                      << "x y" << true;
    QTest::newRow("LF in attribute") << QByteArray("<a v=\"x\ny\"/>") << "v"
                                     << "x y" << true;
    QTest::newRow("CR in attribute") << QByteArray("<a v='x\ry'/>") << "v"
                                     << "x y" << true;
    QTest::newRow("CR LF in attribute") << QByteArray("<a v=\"x\r\ny\"/>") << "v"
                                        << "x y" << true;
    QTest::newRow("every kind in attribute") << QByteArray("<a v=\"\t\r\n\n\r\"/>") << "v"
                                             << "    " << true;
    QTest::newRow("references in attribute") << QByteArray("<a v=\"&#9;&#10;&#13;\"/>") << "v"
                                             << "\t\n\r" << true;
    QTest::newRow("blanks in attribute") << QByteArray("<a v=\"  \"/>") << "v"
                                         << "  " << true;

    // The text of an element holding no element is its whole text, blanks included.
    QTest::newRow("two blanks") << QByteArray("<a>  </a>") << QString() << "  " << true;
    QTest::newRow("one LF") << QByteArray("<a>\n</a>") << QString() << "\n" << true;
    QTest::newRow("blanks and CR LF") << QByteArray("<a> \r\n\t</a>") << QString() << " \n\t" << true;
    QTest::newRow("no-break space") << QByteArray("<a>\xc2\xa0</a>") << QString() << QStringLiteral("\u00a0")
                                    << true;
    QTest::newRow("U+0085") << QByteArray("<a>\xc2\x85</a>") << QString() << QStringLiteral("\u0085") << true;
    QTest::newRow("U+2028") << QByteArray("<a>\xe2\x80\xa8</a>") << QString() << QStringLiteral("\u2028")
                            << true;
    QTest::newRow("referenced no-break space")
        << QByteArray("<a>&#160;</a>") << QString() << QStringLiteral("\u00a0") << true;
    QTest::newRow("blank between sections")
        << QByteArray("<a><![CDATA[a]]> <![CDATA[b]]></a>") << QString() << "a b" << true;
    QTest::newRow("blanks around a comment")
        << QByteArray("<a> <!-- c --> </a>") << QString() << "  " << true;
    QTest::newRow("blanks around a section") << QByteArray("<a>\t<![CDATA[x]]>\n</a>") << QString() << "\tx\n"
                                             << true;
    QTest::newRow("blanks in a leaf below indentation")
        << QByteArray("<a>\n  <b>  </b>\n</a>") << QString() << "  " << false;
    QTest::newRow("indentation between elements")
        << QByteArray("<a>\n  <b>x</b>\r\n  <c/>\n</a>") << QString() << "x" << false;
    QTest::newRow("blanks before a child") << QByteArray("<a> <b/></a>") << QString() << "" << false;
}

// Text and attribute values read as XML reads them, on the bytes and through the text alike.
void TestXmlGate::readAsXmlReadsIt() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, attribute);
    QFETCH(QString, expected);
    QFETCH(bool, lint);
    QDomDocument parsed;
    QVERIFY(DXmlGate::setContent(parsed, bytes));
    QCOMPARE(valueOf(parsed, attribute), expected);
    QDomDocument fromText;
    QVERIFY(DXmlGate::setContent(fromText, QString::fromUtf8(bytes)));
    QCOMPARE(valueOf(fromText, attribute), expected);
    QCOMPARE(byBytes(bytes), byText(bytes));
    if (lint) {
        QString linted;
        QVERIFY(XmlLint::stringValue(bytes, xpathOf(attribute), linted));
        QCOMPARE(linted, expected);
    }
}

QTEST_GUILESS_MAIN(TestXmlGate)
#include "tst_xmlgate.moc"
