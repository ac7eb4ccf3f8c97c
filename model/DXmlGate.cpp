#include "model/DXmlGate.h"

#include "framework/platform/PlatformText.h"
#include "model/DXmlTools.h"

#include <QByteArray>
#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringRef>
#include <QTextCodec>
#include <QTextDecoder>
#include <QXmlInputSource>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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
// reason and where it stands otherwise.
bool codecOf(const QByteArray& bytes, QTextCodec*& codec, QString& name, QString& head, int& position,
             QString& reason) {
    QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!marked)
        marked = utf16Unmarked(bytes);
    codec = marked ? marked : QTextCodec::codecForMib(106);
    // Only "<?xml" and white space is the declaration; "<?xml-stylesheet" is a processing
    // instruction like any other. The version comes first and the encoding, when given, next, each
    // a value of its own: a name in the version's value names nothing. Qt's reader refuses other
    // orders itself.
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml\\s+version\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"
                       "(?:\\s+encoding\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'))?"));
    head = codec->toUnicode(bytes.left(4096));
    const QRegularExpressionMatch match = declaration.match(head);
    if (!match.hasMatch())
        return true;
    // Qt's reader takes any version's value; XML's are 1.0 and what a later 1.x may be.
    const int version = match.capturedStart(1) >= 0 ? 1 : 2;
    static const QRegularExpression versionNumber(QStringLiteral("^1\\.[0-9]*$"));
    if (!versionNumber.match(match.capturedRef(version)).hasMatch()) {
        reason = QStringLiteral("version '%1' is not supported").arg(match.captured(version));
        position = match.capturedStart(version);
        return false;
    }
    const int encoding = match.capturedStart(3) >= 0 ? 3 : 4;
    if (match.capturedStart(encoding) < 0)
        return true;
    name = match.captured(encoding);
    static const QRegularExpression encodingName(QStringLiteral("^[A-Za-z][A-Za-z0-9._-]*$"));
    QTextCodec* const declared =
        encodingName.match(name).hasMatch() ? QTextCodec::codecForName(name.toLatin1()) : nullptr;
    if (!declared) {
        reason = QStringLiteral("encoding '%1' is not supported").arg(name);
        position = match.capturedStart(encoding);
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

// A unit of a document: a UTF-16 unit of its text, or a byte of it in UTF-8. Markup is ASCII, and
// no byte of a character beyond ASCII is one in UTF-8, so the walk below finds the same in both.
// The character at i, and i past it; false for bytes that are no UTF-8 character before to.
bool characterAt(const ushort* units, int& i, int, unsigned long& code) {
    code = units[i++];
    return true;
}
bool characterAt(const uchar* units, int& i, int to, unsigned long& code) {
    const uchar lead = static_cast<uchar>(units[i]);
    int length = 1;
    if (lead < 0x80) {
        code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        code = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        code = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        code = lead & 0x07;
        length = 4;
    } else {
        return false;
    }
    if (to - i < length)
        return false;
    for (int k = 1; k < length; ++k) {
        const uchar next = static_cast<uchar>(units[i + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3F);
    }
    i += length;
    return true;
}
// Where the next unit c stands from i on, or size.
int nextUnit(const ushort* units, int i, int size, char c) {
    while (i < size && units[i] != static_cast<uchar>(c))
        ++i;
    return i;
}
int nextUnit(const uchar* units, int i, int size, char c) {
    const void* found = std::memchr(units + i, c, static_cast<std::size_t>(size - i));
    return found ? static_cast<int>(static_cast<const uchar*>(found) - units) : size;
}
QString unitsText(const ushort* units, int count) {
    return QString::fromUtf16(units, count);
}
QString unitsText(const uchar* units, int count) {
    return QString::fromUtf8(reinterpret_cast<const char*>(units), count);
}

// Whether the unit may begin a character XML does not allow as it stands: a control character but
// tab, LF and CR, U+FFFE or U+FFFF, or in UTF-8 the EF that EF BF BE and EF BF BF begin with.
// Without branches, so that the compiler looks at many units at once.
uchar suspect(ushort c) {
    return ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | (c >= 0xFFFE);
}
uchar suspect(uchar c) {
    return ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | (c == 0xEF);
}
// Whether the suspect unit at i begins such a character.
bool refusedAt(const ushort*, int, int) {
    return true;
}
bool refusedAt(const uchar* units, int i, int size) {
    return units[i] != 0xEF || (i + 2 < size && units[i + 1] == 0xBF && (units[i + 2] & 0xFE) == 0xBE);
}

// Where the first such character stands from from to to, or to.
template <typename Unit> int refusedIn(const Unit* units, int from, int to, int size) {
    for (int k = from; k < to; ++k) {
        if (suspect(units[k]) && refusedAt(units, k, size))
            return k;
    }
    return to;
}

// Where the first character XML does not allow stands as it is written, or size. Surrogates are the
// decoder's to refuse. A large list holds none: a block is looked at unit by unit only when
// something in it is suspect.
template <typename Unit> int refusedCharacter(const Unit* units, int size) {
    constexpr int block = 64;
    int i = 0;
    for (; i + block <= size; i += block) {
        uchar suspects = 0;
        for (int k = 0; k < block; ++k)
            suspects |= suspect(units[i + k]);
        if (suspects) {
            const int at = refusedIn(units, i, i + block, size);
            if (at < i + block)
                return at;
        }
    }
    return refusedIn(units, i, size, size);
}

void appendCode(QString& out, unsigned long code) {
    if (code > 0xFFFF) {
        out += QChar(QChar::highSurrogate(static_cast<uint>(code)));
        out += QChar(QChar::lowSurrogate(static_cast<uint>(code)));
    } else {
        out += QChar(static_cast<ushort>(code));
    }
}

// Where the text Qt's reader is to see differs from the document: the units from start to end
// stand for the character code, or, for keptBlanks, for a CDATA section of the characters they
// write.
struct Replacement {
    int start;
    int end;
    unsigned long code;
};
constexpr unsigned long keptBlanks = 0xFFFFFFFF;

// Walks the document text before Qt's reader does: what that reader would expand past the nesting
// limit (entities), read as other characters than written (references above U+FFFF are cut to 16
// bits), drop or overwrite without a word (undeclared entities, repeated attributes), take
// although XML refuses it (attributes with no blank between them) or keep although no document
// could carry it (control characters and non-characters, as they stand or as references) is found
// here. Qt's reader also does none of XML's end-of-line handling nor its attribute value
// normalisation, and drops character data that is white space only, also in an element that holds
// no other: those are replacements. Positions count units.
template <typename Unit> class DocumentScanner {
public:
    DocumentScanner(const Unit* units, int count)
        : data(units), size(count), hasCr(nextUnit(units, 0, count, '\r') < count) {}

    // False with the position and reason of the first thing refused.
    bool scan(int limit, int& position, QString& reason) {
        // Every unit is looked at once for the characters, apart from the walk, which skips over
        // most of them; of two faults the first in the document is told.
        const int refused = refusedCharacter(data, size);
        int walked = size;
        const bool read = walk(limit, walked, reason);
        if (read && refused == size)
            return true;
        if (read || refused < walked) {
            position = refused;
            reason = QStringLiteral("character XML does not allow");
        } else {
            position = walked;
        }
        return false;
    }

    // The walk of scan but for the characters.
    bool walk(int limit, int& position, QString& reason) {
        int i = 0;
        // The character data since the last markup, and whether it holds a reference.
        int run = 0;
        bool referenced = false;
        // The next "<"; no reference goes past it.
        int markup = -1;
        while (i < size) {
            if (markup < i)
                markup = nextUnit(data, i, size, '<');
            const int ampersand = nextUnit(data, i, markup, '&');
            if (ampersand < markup) {
                referenced = true;
                i = ampersand;
                if (!reference(i, position, reason))
                    return false;
                continue;
            }
            i = markup;
            if (i >= size)
                break;
            endOfRun(run, i, referenced);
            const int start = i;
            // What follows the "<" tells the kind of markup; the longer literals only where it fits.
            const ushort next = i + 1 < size ? data[i + 1] : 0;
            if (next == '!' && at(i, "<!--")) {
                i = after(i + 4, "-->");
                lineEnds(start, i);
            } else if (next == '!' && at(i, "<![CDATA[")) {
                i = after(i + 9, "]]>");
                lineEnds(start, i);
            } else if (next == '?') {
                i = after(i + 2, "?>");
                lineEnds(start, i);
            } else if (next == '!') {
                // None of our documents needs one, and its entities are what the depth count cannot see.
                position = i;
                reason = QStringLiteral("document type declarations are not accepted");
                return false;
            } else if (next == '/') {
                endTag();
                i = after(i + 2, ">");
            } else {
                int end = 0;
                if (!endOfTag(i + 1, end, position, reason))
                    return false;
                const bool closed = end < size && is(end, '>');
                const bool empty = closed && is(end - 1, '/');
                startTag(empty);
                if (depth > limit) {
                    position = i;
                    reason = QStringLiteral("elements nested deeper than %1 levels").arg(limit);
                    return false;
                }
                i = closed ? end + 1 : end;
            }
            run = i;
            referenced = false;
        }
        endOfRun(run, size, referenced);
        if (!sorted)
            std::sort(replacements.begin(), replacements.end(),
                      [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
        return true;
    }

    // In the order of the document.
    const std::vector<Replacement>& edits() const { return replacements; }

    void appendText(QString& out, const Replacement& edit) const {
        if (edit.code != keptBlanks) {
            appendCode(out, edit.code);
            return;
        }
        out += QLatin1String("<![CDATA[");
        for (int i = edit.start; i < edit.end;) {
            unsigned long code = 0;
            if (is(i, '&')) {
                characterCode(i, code);
            } else if (is(i, '\r')) {
                code = '\n';
                i += i + 1 < edit.end && is(i + 1, '\n') ? 2 : 1;
            } else {
                characterAt(data, i, edit.end, code);
            }
            appendCode(out, code);
        }
        out += QLatin1String("]]>");
    }

    // The text walked with every replacement made.
    QString decoded(const QString& text) const {
        if (replacements.empty())
            return text;
        QString out;
        out.reserve(size);
        int from = 0;
        for (const Replacement& edit : replacements) {
            out.append(text.constData() + from, edit.start - from);
            appendText(out, edit);
            from = edit.end;
        }
        out.append(text.constData() + from, size - from);
        return out;
    }

private:
    // A name within the document.
    struct Span {
        int start;
        int length;
    };

    bool is(int i, char c) const { return data[i] == static_cast<uchar>(c); }

    bool at(int i, const char* literal) const {
        for (; *literal; ++literal, ++i) {
            if (i >= size || data[i] != static_cast<uchar>(*literal))
                return false;
        }
        return true;
    }

    int after(int i, const char* end) const {
        // Comments and CDATA sections hold most of a large list's text: only where the end's first
        // character stands is the end looked for.
        for (; i < size; ++i) {
            i = nextUnit(data, i, size, end[0]);
            if (i < size && at(i, end))
                return i + static_cast<int>(qstrlen(end));
        }
        return size;
    }

    void replace(int start, int end, unsigned long code) {
        if (!replacements.empty() && start < replacements.back().start)
            sorted = false;
        replacements.push_back({start, end, code});
    }

    // Every CR from from to to, and a LF after it, is a LF.
    void lineEnds(int from, int to) {
        if (!hasCr)
            return;
        for (int i = nextUnit(data, from, to, '\r'); i < to; i = nextUnit(data, i, to, '\r')) {
            const int end = i + 1 < to && is(i + 1, '\n') ? i + 2 : i + 1;
            replace(i, end, '\n');
            i = end;
        }
    }

    // Whether the character data from from to to is white space only, as Qt's reader tells it.
    bool blanksOnly(int from, int to) const {
        for (int i = from; i < to;) {
            unsigned long code = 0;
            if (is(i, '&')) {
                if (i + 1 >= to || !is(i + 1, '#') || !characterCode(i, code))
                    return false;
            } else if (!characterAt(data, i, to, code)) {
                return false;
            }
            if (!QChar::isSpace(static_cast<uint>(code)))
                return false;
        }
        return true;
    }

    // The character data from from to to, which the markup at to ends. White space only Qt's
    // reader drops: where references wrote it, and in an element that holds no other element,
    // it is kept as a CDATA section; between elements it is indentation.
    void endOfRun(int from, int to, bool referenced) {
        if (from == to)
            return;
        // Most runs begin with printable ASCII.
        const Unit first = data[from];
        if ((first > ' ' && first < 0x80 && first != '&') || !blanksOnly(from, to)) {
            lineEnds(from, to);
        } else if (referenced) {
            replace(from, to, keptBlanks);
        } else if (depth > 0 && leaf) {
            if (pending++ == 0)
                firstPending = {from, to - from};
            else
                morePending.push_back({from, to - from});
        }
    }

    void dropPending() {
        if (pending > 1)
            morePending.clear();
        pending = 0;
    }

    // The element around holds one now; a new one holds nothing yet.
    void startTag(bool empty) {
        dropPending();
        leaf = !empty;
        if (!empty)
            ++depth;
    }

    void endTag() {
        if (depth == 0)
            return;
        if (leaf && pending > 0) {
            replace(firstPending.start, firstPending.start + firstPending.length, keptBlanks);
            for (const Span& blanks : morePending)
                replace(blanks.start, blanks.start + blanks.length, keptBlanks);
        }
        dropPending();
        leaf = false;
        --depth;
    }

    bool equal(const Span& a, const Span& b) const {
        return std::equal(data + a.start, data + a.start + a.length, data + b.start,
                          data + b.start + b.length);
    }

    bool spells(const Span& name, const char* literal) const {
        return static_cast<int>(qstrlen(literal)) == name.length && at(name.start, literal);
    }

    QString textOf(const Span& name) const { return unitsText(data + name.start, name.length); }

    // The code of the character reference whose "&#" stands at i, and i past it; false for a
    // malformed one, with i where it stops.
    bool characterCode(int& i, unsigned long& code) const {
        i += 2;
        const bool hex = i < size && is(i, 'x');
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
        if (digits == 0 || i >= size || !is(i, ';'))
            return false;
        ++i;
        return true;
    }

    // Past the reference at i. A malformed one is left to Qt's reader, which refuses it.
    bool reference(int& i, int& position, QString& reason) {
        const int start = i;
        if (i + 1 >= size || !is(i + 1, '#')) {
            ++i;
            return entityReference(start, i, position, reason);
        }
        unsigned long code = 0;
        if (!characterCode(i, code))
            return true;
        // Qt reads these as other characters, or as ones no document can carry back: XML allows
        // no control character but tab, LF and CR, also as a reference.
        if (!DXmlTools::isXmlChar(code)) {
            position = start;
            reason = QStringLiteral("reference to a character XML does not allow");
            return false;
        }
        if (code > 0xFFFF)
            replace(start, i, code);
        return true;
    }

    // With no document type declaration only the predefined entities exist; Qt's reader drops a
    // reference to any other and keeps the text around it.
    bool entityReference(int start, int& i, int& position, QString& reason) const {
        const int nameStart = i;
        while (i < size && !endsName(data[i]) && !is(i, ';'))
            ++i;
        if (i >= size || !is(i, ';') || i == nameStart)
            return true;
        const Span name{nameStart, i - nameStart};
        ++i;
        if (spells(name, "amp") || spells(name, "lt") || spells(name, "gt") || spells(name, "quot") ||
            spells(name, "apos"))
            return true;
        position = start;
        reason = QStringLiteral("entity '%1' is not declared").arg(textOf(name));
        return false;
    }

    static bool isBlank(ushort c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool endsName(ushort c) {
        return isBlank(c) || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '=' ||
               c == '/';
    }

    static int digitValue(ushort u, bool hex) {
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
    // latest and the tag after it is still counted. A raw tab, LF, CR or CR LF in the value is a
    // blank.
    bool afterQuoted(int& i, int& position, QString& reason) {
        const ushort quote = data[i];
        for (++i; i < size;) {
            const ushort c = data[i];
            if (c == quote) {
                ++i;
                return true;
            }
            if (c == '<')
                return true;
            if (c == '&') {
                if (!reference(i, position, reason))
                    return false;
            } else if (c == '\t' || c == '\n' || c == '\r') {
                const int end = c == '\r' && i + 1 < size && is(i + 1, '\n') ? i + 2 : i + 1;
                replace(i, end, ' ');
                i = end;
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
        for (; i < size; ++i) {
            const Unit c = data[i];
            if (c == '>' || c == '<')
                break;
            if (c == '"' || c == '\'') {
                const int open = i;
                if (!afterQuoted(i, position, reason))
                    return false;
                // Qt's reader takes a name right after a closed value as the next attribute.
                if (i - 1 > open && is(i - 1, static_cast<char>(c)) && i < size && !isBlank(data[i]) &&
                    !is(i, '>') && !is(i, '/') && !is(i, '<')) {
                    position = i;
                    reason = QStringLiteral("white space missing between attributes");
                    return false;
                }
                --i;
            } else if (c == '=') {
                names.push_back(nameBefore(i));
            }
        }
        end = i;
        return uniqueNames(position, reason);
    }

    // The attribute name that the "=" at i follows.
    Span nameBefore(int i) const {
        int end = i;
        while (end > 0 && isBlank(data[end - 1]))
            --end;
        int start = end;
        while (start > 0 && !endsName(data[start - 1]))
            --start;
        return {start, end - start};
    }

    // Qt's reader keeps the last value of an attribute given twice.
    bool uniqueNames(int& position, QString& reason) {
        for (std::size_t k = 1; k < names.size(); ++k) {
            bool repeated = false;
            if (names.size() <= 16) {
                for (std::size_t m = 0; m < k && !repeated; ++m)
                    repeated = equal(names[m], names[k]);
            } else {
                if (k == 1)
                    seen = {textOf(names[0])};
                repeated = seen.contains(textOf(names[k]));
                seen.insert(textOf(names[k]));
            }
            if (repeated) {
                position = names[k].start;
                reason = QStringLiteral("attribute '%1' is repeated").arg(textOf(names[k]));
                return false;
            }
        }
        return true;
    }

    const Unit* data;
    int size;
    // Without a CR no line end needs a replacement.
    bool hasCr;
    std::vector<Replacement> replacements;
    bool sorted = true;
    // The elements open, whether the innermost holds an element, and its white space only runs
    // while it holds none.
    int depth = 0;
    bool leaf = false;
    int pending = 0;
    Span firstPending{0, 0};
    std::vector<Span> morePending;
    // The attribute names of the start tag being walked.
    std::vector<Span> names;
    QSet<QString> seen;
};

// The text of the bytes in codec; false, with message, line and column, where some bytes are not
// valid in it.
bool decodeIn(QTextCodec* codec, const QByteArray& bytes, QString& text, QString* message, int* line,
              int* column, const QString& declared = QString()) {
    // ICU's decoders read some characters otherwise than the C library's converter, which libxml2
    // and the other readers here hand the declared name to (Shift_JIS 81 60 as U+FF5E, where it
    // reads U+301C), and some bytes that are no character as one of their own (Big5 FF FF as
    // U+F8F8): where the converter knows the name, the document is what it reads.
    if (!countsInvalidBytes(codec) && !declared.isEmpty()) {
        const std::size_t size = static_cast<std::size_t>(bytes.size());
        std::u16string converted;
        std::size_t invalidAt = size;
        if (platform::decodeText(declared.toLatin1().constData(), bytes.constData(), size, converted,
                                 invalidAt)) {
            text =
                QString(reinterpret_cast<const QChar*>(converted.data()), static_cast<int>(converted.size()));
            if (invalidAt == size)
                return true;
            if (message)
                *message = QStringLiteral("bytes not valid in %1").arg(QString::fromLatin1(codec->name()));
            locate(text, text.size(), line, column);
            text.clear();
            return false;
        }
    }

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

// UTF-8 is decoded a piece at a time where the text of the whole is not needed: a piece below the
// size that malloc maps afresh reuses the memory of the last.
constexpr int utf8PieceSize = 1 << 14;

// Hands Qt's reader the text of UTF-8 bytes piece by piece, with the walk's replacements made, as
// Qt itself reads a file: the text of the whole never stands beside the bytes and the tree being
// built. The bytes are checked as they are decoded; broken tells that some are no UTF-8, after
// which Qt's reader is given no more.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
class Utf8Pieces : public QXmlInputSource {
public:
    Utf8Pieces(const DocumentScanner<uchar>& walked, const char* units, int count)
        : scanner(walked), data(units), size(count),
          // A mark stands only at the very start, which the caller has passed; EF BB BF at a
          // piece's start is U+FEFF.
          decoder(QTextCodec::codecForMib(106)->makeDecoder(QTextCodec::IgnoreHeader)) {}

    void fetchData() override {
        const std::vector<Replacement>& edits = scanner.edits();
        QString piece;
        while (piece.isEmpty() && from < size && !broken) {
            int end = std::min(utf8PieceSize, size - from) + from;
            while (from < end) {
                if (next < edits.size() && edits[next].start < end) {
                    const Replacement& edit = edits[next++];
                    // The decoder appends. A character cut short before the edit is no UTF-8,
                    // whatever follows it: the decoder must not finish it after the edit's text.
                    decoder->toUnicode(&piece, data + from, edit.start - from);
                    if (decoder->needsMoreData()) {
                        broken = true;
                        break;
                    }
                    scanner.appendText(piece, edit);
                    from = edit.end;
                    end = std::max(end, from);
                } else {
                    decoder->toUnicode(&piece, data + from, end - from);
                    from = end;
                }
            }
            broken = broken || decoder->hasFailure() || (from >= size && decoder->needsMoreData());
        }
        if (broken)
            piece.clear();
        setData(piece);
    }

    bool isBroken() const { return broken; }

private:
    const DocumentScanner<uchar>& scanner;
    const char* data;
    int size;
    int from = 0;
    std::size_t next = 0;
    bool broken = false;
    const std::unique_ptr<QTextDecoder> decoder;
};
QT_WARNING_POP

} // namespace

bool DXmlGate::setContent(QDomDocument& document, const QString& text, QString* message, int* line,
                          int* column) {
    DocumentScanner<ushort> scanner(text.utf16(), text.size());
    int refused = 0;
    QString reason;
    if (scanner.scan(maxDepth, refused, reason))
        return document.setContent(scanner.decoded(text), false, message, line, column);
    document = QDomDocument();
    if (message)
        *message = reason;
    locate(text, refused, line, column);
    return false;
}

bool DXmlGate::setContent(QDomDocument& document, const QByteArray& bytes, QString* message, int* line,
                          int* column) {
    // A UTF-8 document goes to Qt's reader without the text of the whole, so that a large list's
    // start costs no more than Qt's own reading of it. Any other, and any refused, takes the way
    // through its text, which says where it fails.
    QTextCodec* codec = nullptr;
    QString name;
    QString head;
    int position = 0;
    QString reason;
    if (codecOf(bytes, codec, name, head, position, reason) && codec->mibEnum() == 106) {
        const int mark = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
        DocumentScanner<uchar> scanner(reinterpret_cast<const uchar*>(bytes.constData()) + mark,
                                       bytes.size() - mark);
        if (scanner.scan(maxDepth, position, reason)) {
            Utf8Pieces pieces(scanner, bytes.constData() + mark, bytes.size() - mark);
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            const bool read = document.setContent(&pieces, false, message, line, column);
            QT_WARNING_POP
            if (!pieces.isBroken())
                return read;
        }
    }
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
    QString reason;
    if (!codecOf(bytes, codec, name, text, position, reason)) {
        if (message)
            *message = reason;
        locate(text, position, line, column);
        text.clear();
        return false;
    }
    return decodeIn(codec, bytes, text, message, line, column, name);
}

bool DXmlGate::decodeUtf8(const QByteArray& bytes, QString& text, QString* message, int* line, int* column) {
    return decodeIn(QTextCodec::codecForMib(106), bytes, text, message, line, column);
}
