#pragma once

class QByteArray;
class QDomDocument;
class QString;

// The well-formedness gate in front of Qt's DOM reader, for every document we read, and the
// decoder of a document's bytes.
class DXmlGate {
public:
    // Deeper than any document of ours; Qt's DOM reader recurses once per level and overflows the
    // stack on a few ten thousand.
    static constexpr int maxDepth = 256;
    // QDomDocument::setContent without namespace processing, for every document we read. What
    // Qt's reader would read changed or without a word is refused as a parse error before it sees
    // the text: elements nested deeper than maxDepth, a document type declaration, a reference to
    // any entity but the five predefined ones, an attribute given twice on one element, two
    // attributes with no white space between them, and a character XML does not allow (a control
    // character but tab, LF and CR, U+FFFE, U+FFFF), as it stands or as a reference, anywhere,
    // comments included; a character reference that Qt would read as another character is one of
    // those, and references above U+FFFF are read as the characters they name. Line ends and
    // attribute values read as XML reads them, where Qt's reader keeps what stands: a CR LF or CR
    // is a LF, and a raw tab, LF or CR in an attribute value a blank; the text of an element that
    // holds no element is its whole text, white space only included, which Qt's reader drops.
    static bool setContent(QDomDocument& document, const QString& text, QString* message = nullptr,
                           int* line = nullptr, int* column = nullptr);
    // The same for the bytes of a file, decoded by decode; what decode refuses is a parse error.
    static bool setContent(QDomDocument& document, const QByteArray& bytes, QString* message = nullptr,
                           int* line = nullptr, int* column = nullptr);
    // The text of a file's bytes: in the encoding its byte order mark gives, else the one its
    // declaration names, else UTF-8. A declared encoding that Qt decodes with a decoder not its own
    // reads as the C library's converter reads it, where that knows the name, as every other XML
    // reader here reads it. False, with message, line and column as a parse error gives
    // them, when the declaration names an encoding we cannot decode (also behind a mark) or a
    // version no 1.x, or when some bytes are not valid in the encoding: Qt's reader would read
    // those as U+FFFD, and a file saved from that no longer holds what it held.
    static bool decode(const QByteArray& bytes, QString& text, QString* message = nullptr,
                       int* line = nullptr, int* column = nullptr);
    // The text of bytes that are UTF-8 whatever their declaration names (a byte order mark aside),
    // refused as decode refuses bytes not valid in their encoding.
    static bool decodeUtf8(const QByteArray& bytes, QString& text, QString* message = nullptr,
                           int* line = nullptr, int* column = nullptr);
};
