#include "model/DXmlGate.h"

#include <QByteArray>
#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringRef>
#include <QTextCodec>
#include <QTextDecoder>

#include <memory>
#include <vector>

namespace {

// Line and column, both from 1, of a position in text.
void locate(const QString& text, int position, int* line, int* column) {
    const int lineStart = position > 0 ? text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1 : 0;
    if (line)
        *line = text.leftRef(lineStart).count(QLatin1Char('\n')) + 1;
    if (column)
        *column = position - lineStart + 1;
}

// UTF-16 without a byte order mark, told by a document's first bytes, "<?", as every reader tells it.
QTextCodec* utf16Unmarked(const QByteArray& bytes) {
    if (bytes.startsWith(QByteArray("<\0?\0", 4)))
        return QTextCodec::codecForMib(1014);
    if (bytes.startsWith(QByteArray("\0<\0?", 4)))
        return QTextCodec::codecForMib(1013);
    return nullptr;
}

// The codec of a document's bytes: a byte order mark or the UTF-16 of its first bytes decides,
// else the encoding the declaration names, else UTF-8. The declaration stands at the very start,
// so only the head is looked at: the document itself is decoded once, by the caller. A declared
// name must be one we can decode even where the bytes decide, as XML requires; false with the
// name and where it stands otherwise.
bool codecOf(const QByteArray& bytes, QTextCodec*& codec, QString& name, QString& head, int& position) {
    QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!marked)
        marked = utf16Unmarked(bytes);
    codec = marked ? marked : QTextCodec::codecForMib(106);
    // Only "<?xml" and white space is the declaration; "<?xml-stylesheet" is a processing
    // instruction like any other.
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml\\s(?:[^>]*?\\s)?encoding\\s*=\\s*([\"'])([^\"'<>]*)\\1"));
    head = codec->toUnicode(bytes.left(4096));
    const QRegularExpressionMatch match = declaration.match(head);
    if (!match.hasMatch())
        return true;
    name = match.captured(2);
    static const QRegularExpression encodingName(QStringLiteral("^[A-Za-z][A-Za-z0-9._-]*$"));
    QTextCodec* const declared =
        encodingName.match(name).hasMatch() ? QTextCodec::codecForName(name.toLatin1()) : nullptr;
    if (!declared) {
        position = match.capturedStart(2);
        return false;
    }
    if (!marked)
        codec = declared;
    return true;
}

// Qt's own decoders count the bytes they cannot read; the others (ICU's) put U+FFFD in their place
// without a word, so there a U+FFFD counts as such a byte unless the bytes really encode it.
bool countsInvalidBytes(const QTextCodec* codec) {
    switch (codec->mibEnum()) {
    case 4:    // ISO-8859-1
    case 106:  // UTF-8
    case 1013: // UTF-16BE
    case 1014: // UTF-16LE
    case 1015: // UTF-16
    case 1017: // UTF-32
    case 1018: // UTF-32BE
    case 1019: // UTF-32LE
        return true;
    default:
        return false;
    }
}

bool decodedWhole(QTextCodec* codec, const QByteArray& bytes, const QString& text,
                  QTextCodec::ConverterState& state) {
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    if (countsInvalidBytes(codec))
        return true;
    // ICU's decoders keep an unfinished character at the end back without a word; one more byte
    // brings it out.
    if (codec->toUnicode("\n", 1, &state) != codec->toUnicode("\n"))
        return false;
    return !text.contains(QChar(QChar::ReplacementCharacter)) || codec->fromUnicode(text) == bytes;
}

// Where half of a surrogate pair stands alone, or -1. Qt's UTF-16 and UTF-32 decoders let such
// halves through, and make them of a code point beyond Unicode; its encoders write each as "?".
int unpairedSurrogate(const QString& text) {
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

// Walks the document text before Qt's reader does: what that reader would expand past the nesting
// limit (entities), read as other characters than written (references above U+FFFF are cut to 16
// bits), drop or overwrite without a word (undeclared entities, repeated attributes) or keep
// although no document could carry it (references to non-characters) is found here.
// Character data that is white space only Qt's reader drops, also where references wrote it;
// every other reader keeps it, and the writers put a CR in text as a reference.
class DocumentScanner {
public:
    explicit DocumentScanner(const QString& document)
        : text(document), data(document.constData()), size(document.size()) {}

    // False with the position and reason of the first thing refused.
    bool scan(int limit, int& position, QString& reason) {
        int depth = 0;
        int i = 0;
        // The character data since the last markup, and whether it holds a reference.
        int run = 0;
        bool referenced = false;
        while (i < size) {
            if (data[i] == QLatin1Char('&')) {
                referenced = true;
                if (!reference(i, position, reason))
                    return false;
                continue;
            }
            if (data[i] != QLatin1Char('<')) {
                ++i;
                continue;
            }
            if (referenced)
                keepBlanks(run, i);
            if (at(i, "<!--")) {
                i = after(i + 4, "-->");
            } else if (at(i, "<![CDATA[")) {
                i = after(i + 9, "]]>");
            } else if (at(i, "<?")) {
                i = after(i + 2, "?>");
            } else if (at(i, "<!")) {
                // None of our documents needs one, and its entities are what the depth count cannot see.
                position = i;
                reason = QStringLiteral("document type declarations are not accepted");
                return false;
            } else if (at(i, "</")) {
                if (depth > 0)
                    --depth;
                i = after(i + 2, ">");
            } else {
                int end = 0;
                if (!endOfTag(i + 1, end, position, reason))
                    return false;
                const bool closed = end < size && data[end] == QLatin1Char('>');
                if (!(closed && data[end - 1] == QLatin1Char('/')) && ++depth > limit) {
                    position = i;
                    reason = QStringLiteral("elements nested deeper than %1 levels").arg(limit);
                    return false;
                }
                i = closed ? end + 1 : end;
            }
            run = i;
            referenced = false;
        }
        return true;
    }

    // The text with every reference above U+FFFF replaced by the character it names, and white
    // space that references wrote as a CDATA section, which Qt's reader keeps.
    QString decoded() const {
        if (replacements.empty())
            return text;
        QString out;
        out.reserve(size);
        int from = 0;
        for (const Replacement& found : replacements) {
            out.append(data + from, found.start - from);
            out.append(found.text);
            from = found.end;
        }
        out.append(data + from, size - from);
        return out;
    }

private:
    struct Replacement {
        int start;
        int end;
        QString text;
    };

    bool at(int i, const char* literal) const {
        for (; *literal; ++literal, ++i) {
            if (i >= size || data[i] != QLatin1Char(*literal))
                return false;
        }
        return true;
    }

    int after(int i, const char* end) const {
        for (; i < size; ++i) {
            if (at(i, end))
                return i + static_cast<int>(qstrlen(end));
        }
        return size;
    }

    // The code of the character reference whose "&#" stands at i, and i past it; false for a
    // malformed one, with i where it stops.
    bool characterCode(int& i, unsigned long& code) const {
        i += 2;
        const bool hex = i < size && data[i] == QLatin1Char('x');
        if (hex)
            ++i;
        code = 0;
        int digits = 0;
        for (; i < size; ++i, ++digits) {
            const int digit = digitValue(data[i], hex);
            if (digit < 0)
                break;
            // Anything past the last character is refused whatever its digits.
            if (code <= 0x10FFFF)
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        }
        if (digits == 0 || i >= size || data[i] != QLatin1Char(';'))
            return false;
        ++i;
        return true;
    }

    // Past the reference at i. A malformed one is left to Qt's reader, which refuses it.
    bool reference(int& i, int& position, QString& reason) {
        const int start = i;
        if (i + 1 >= size || data[i + 1] != QLatin1Char('#')) {
            ++i;
            return entityReference(start, i, position, reason);
        }
        unsigned long code = 0;
        if (!characterCode(i, code))
            return true;
        // Qt reads these as other characters, or as ones no document can carry back. Control
        // characters it reads as written; the readers decide whether they can keep them.
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) || code == 0xFFFE || code == 0xFFFF) {
            position = start;
            reason = QStringLiteral("reference to a character XML does not allow");
            return false;
        }
        if (code > 0xFFFF) {
            const QChar pair[] = {QChar(QChar::highSurrogate(static_cast<uint>(code))),
                                  QChar(QChar::lowSurrogate(static_cast<uint>(code)))};
            replacements.push_back({start, i, QString(pair, 2)});
        }
        return true;
    }

    // The character data from from to to as a CDATA section when it is white space only; a
    // malformed reference is left to Qt's reader.
    void keepBlanks(int from, int to) {
        QString blanks;
        for (int i = from; i < to;) {
            unsigned long code = data[i].unicode();
            if (data[i] == QLatin1Char('&')) {
                if (i + 1 >= to || data[i + 1] != QLatin1Char('#') || !characterCode(i, code))
                    return;
            } else {
                ++i;
            }
            if (!QChar::isSpace(static_cast<uint>(code)))
                return;
            blanks += QChar(static_cast<ushort>(code));
        }
        replacements.push_back({from, to, QStringLiteral("<![CDATA[") + blanks + QStringLiteral("]]>")});
    }

    // With no document type declaration only the predefined entities exist; Qt's reader drops a
    // reference to any other and keeps the text around it.
    bool entityReference(int start, int& i, int& position, QString& reason) const {
        const int nameStart = i;
        while (i < size && !endsName(data[i]) && data[i] != QLatin1Char(';'))
            ++i;
        if (i >= size || data[i] != QLatin1Char(';') || i == nameStart)
            return true;
        const QStringRef name(&text, nameStart, i - nameStart);
        ++i;
        if (name == QLatin1String("amp") || name == QLatin1String("lt") || name == QLatin1String("gt") ||
            name == QLatin1String("quot") || name == QLatin1String("apos"))
            return true;
        position = start;
        reason = QStringLiteral("entity '%1' is not declared").arg(name);
        return false;
    }

    static bool isBlank(QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r');
    }

    static bool endsName(QChar c) {
        return isBlank(c) || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') ||
               c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('=') ||
               c == QLatin1Char('/');
    }

    static int digitValue(QChar c, bool hex) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (!hex)
            return -1;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    // Past the closing quote; an attribute value cannot hold "<", so a value stops there at the
    // latest and the tag after it is still counted.
    bool afterQuoted(int& i, int& position, QString& reason) {
        const QChar quote = data[i];
        for (++i; i < size;) {
            if (data[i] == quote) {
                ++i;
                return true;
            }
            if (data[i] == QLatin1Char('<'))
                return true;
            if (data[i] == QLatin1Char('&')) {
                if (!reference(i, position, reason))
                    return false;
            } else {
                ++i;
            }
        }
        return true;
    }

    // end: the ">" that ends the start tag begun before i, or the "<" of the next tag when it is
    // missing.
    bool endOfTag(int i, int& end, int& position, QString& reason) {
        names.clear();
        while (i < size && data[i] != QLatin1Char('>') && data[i] != QLatin1Char('<')) {
            if (data[i] == QLatin1Char('"') || data[i] == QLatin1Char('\'')) {
                if (!afterQuoted(i, position, reason))
                    return false;
            } else {
                if (data[i] == QLatin1Char('='))
                    names.push_back(nameBefore(i));
                ++i;
            }
        }
        end = i;
        return uniqueNames(position, reason);
    }

    // The attribute name that the "=" at i follows.
    QStringRef nameBefore(int i) const {
        int end = i;
        while (end > 0 && isBlank(data[end - 1]))
            --end;
        int start = end;
        while (start > 0 && !endsName(data[start - 1]))
            --start;
        return QStringRef(&text, start, end - start);
    }

    // Qt's reader keeps the last value of an attribute given twice.
    bool uniqueNames(int& position, QString& reason) {
        for (std::size_t k = 1; k < names.size(); ++k) {
            bool repeated = false;
            if (names.size() <= 16) {
                for (std::size_t m = 0; m < k && !repeated; ++m)
                    repeated = names[m] == names[k];
            } else {
                if (k == 1)
                    seen = {names[0].toString()};
                repeated = seen.contains(names[k].toString());
                seen.insert(names[k].toString());
            }
            if (repeated) {
                position = names[k].position();
                reason = QStringLiteral("attribute '%1' is repeated").arg(names[k]);
                return false;
            }
        }
        return true;
    }

    const QString& text;
    const QChar* data;
    int size;
    std::vector<Replacement> replacements;
    // The attribute names of the start tag being walked.
    std::vector<QStringRef> names;
    QSet<QString> seen;
};

// The text of the bytes in codec; false, with message, line and column, where some bytes are not
// valid in it.
bool decodeIn(QTextCodec* codec, const QByteArray& bytes, QString& text, QString* message, int* line,
              int* column) {
    QTextCodec::ConverterState state;
    text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // Qt's UTF-8 decoder refuses an encoded surrogate itself; the text of a large file is not walked
    // again for it.
    const int unpaired = codec->mibEnum() == 106 ? -1 : unpairedSurrogate(text);
    if (unpaired < 0 && decodedWhole(codec, bytes, text, state))
        return true;

    if (message)
        *message = QStringLiteral("bytes not valid in %1").arg(QString::fromLatin1(codec->name()));
    if (unpaired >= 0) {
        locate(text, unpaired, line, column);
        text.clear();
        return false;
    }
    // Only now, byte by byte, for where the first bad byte stands.
    const bool counts = countsInvalidBytes(codec);
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
    QString before;
    for (int i = 0; i < bytes.size(); ++i) {
        const QString piece = decoder->toUnicode(bytes.constData() + i, 1);
        if (decoder->hasFailure() || (!counts && piece.contains(QChar(QChar::ReplacementCharacter))))
            break;
        before += piece;
    }
    text.clear();
    locate(before, before.size(), line, column);
    return false;
}

} // namespace

bool DXmlGate::setContent(QDomDocument& document, const QString& text, QString* message, int* line,
                          int* column) {
    DocumentScanner scanner(text);
    int refused = 0;
    QString reason;
    if (scanner.scan(maxDepth, refused, reason))
        return document.setContent(scanner.decoded(), false, message, line, column);
    document = QDomDocument();
    if (message)
        *message = reason;
    locate(text, refused, line, column);
    return false;
}

bool DXmlGate::setContent(QDomDocument& document, const QByteArray& bytes, QString* message, int* line,
                          int* column) {
    QString text;
    if (decode(bytes, text, message, line, column))
        return setContent(document, text, message, line, column);
    document = QDomDocument();
    return false;
}

bool DXmlGate::decode(const QByteArray& bytes, QString& text, QString* message, int* line, int* column) {
    QTextCodec* codec = nullptr;
    QString name;
    int position = 0;
    if (!codecOf(bytes, codec, name, text, position)) {
        if (message)
            *message = QStringLiteral("encoding '%1' is not supported").arg(name);
        locate(text, position, line, column);
        text.clear();
        return false;
    }
    return decodeIn(codec, bytes, text, message, line, column);
}

bool DXmlGate::decodeUtf8(const QByteArray& bytes, QString& text, QString* message, int* line, int* column) {
    return decodeIn(QTextCodec::codecForMib(106), bytes, text, message, line, column);
}
