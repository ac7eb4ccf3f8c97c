#pragma once

// Header-only: the rows of one table that every template reader runs (the file, a stream, a
// template script's output).

#include <QString>
#include <QtTest>

namespace MalformedTemplates {

inline QString fixture(const QString& name) {
    return QStringLiteral(DAXO_TEST_DATA_DIR "/template/") + name;
}

// Templates in tests/data/template that XML refuses though Qt's DOM reader would load them
// changed: each with the reason the reader gives and where the fault stands. A row without a
// reason loads, its first group described as given. A template script's output is read as UTF-8
// whatever its declaration names: streamDescription describes the first group read so, and is
// null where that is refused.
inline void addRows() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("streamDescription");

    // Qt drops the reference and keeps the text around it.
    QTest::newRow("undeclared entity")
        << "entity-undeclared.xml"
        << "entity 'nbsp' is not declared" << 4 << 37 << QString() << QString();
    QTest::newRow("undeclared entity in an attribute")
        << "entity-undeclared-in-attribute.xml"
        << "entity 'eacute' is not declared" << 3 << 37 << QString() << QString();
    // Qt keeps the last value.
    QTest::newRow("repeated attribute")
        << "attribute-repeated.xml"
        << "attribute 'name' is repeated" << 3 << 37 << QString() << QString();
    // Qt reads a character XML does not allow, as a reference or as it stands, in any text, the
    // text the form ignores and comments included; and two attributes with no blank between them.
    const QString reference = QStringLiteral("reference to a character XML does not allow");
    const QString character = QStringLiteral("character XML does not allow");
    QTest::newRow("reference to U+0001 in a group name")
        << "group-name-control.xml" << reference << 3 << 19 << QString() << QString();
    QTest::newRow("reference to NUL in a group description")
        << "description-nul-reference.xml" << reference << 3 << 35 << QString() << QString();
    QTest::newRow("reference to U+0001 in an option's value")
        << "option-value-control-reference.xml" << reference << 4 << 95 << QString() << QString();
    QTest::newRow("reference to U+001F in a validateregex")
        << "validateregex-control-reference.xml" << reference << 4 << 50 << QString() << QString();
    QTest::newRow("U+0001 in a default")
        << "default-control.xml" << character << 4 << 37 << QString() << QString();
    QTest::newRow("U+0001 in text the form ignores")
        << "ignored-text-control.xml" << character << 3 << 37 << QString() << QString();
    QTest::newRow("NUL in a comment") << "comment-nul.xml" << character << 2 << 8 << QString() << QString();
    QTest::newRow("attributes without a blank between them")
        << "attributes-without-blank.xml"
        << "white space missing between attributes" << 3 << 20 << QString() << QString();
    // Qt reads these as UTF-8, or its bytes as U+FFFD. The UTF-8 of a script's output holds "é".
    QTest::newRow("unknown encoding")
        << "encoding-unknown.xml"
        << "encoding 'X-NOPE' is not supported" << 1 << 31 << QString() << QString();
    QTest::newRow("byte above 0x7F in US-ASCII")
        << "ascii-high-byte.xml"
        << "bytes not valid in US-ASCII" << 4 << 37 << QString() << QStringLiteral("Caf\u00e9");
    QTest::newRow("Latin-1 byte in UTF-8") << "utf8-invalid-byte.xml"
                                           << "bytes not valid in UTF-8" << 3 << 37 << QString() << QString();
    // Qt's UTF-16 decoder lets half a pair through, which is written out as "?".
    QTest::newRow("unpaired surrogate in UTF-16")
        << "utf16-unpaired-surrogate.xml"
        << "bytes not valid in UTF-16LE" << 1 << 102 << QString() << QString();
    // A decoder that keeps an unfinished character back until more bytes come reads it as nothing.
    QTest::newRow("unfinished Shift_JIS character at the end")
        << "shift-jis-unfinished-end.xml"
        << "bytes not valid in Shift_JIS" << 9 << 1 << QString() << QString();
    // The mark decides, whatever the declaration names; the name must still be one we know in a
    // file. A script's output is UTF-8 whatever its declaration names: its bytes decide.
    QTest::newRow("UTF-8 byte order mark, ISO-8859-1 declared")
        << "byte-order-mark-decides.xml" << QString() << 0 << 0 << QStringLiteral("Caf\u00e9")
        << QStringLiteral("Caf\u00e9");
    QTest::newRow("UTF-8 byte order mark, unknown encoding declared")
        << "byte-order-mark-unknown-encoding.xml"
        << "encoding 'X-NOPE' is not supported" << 1 << 31 << QString() << QStringLiteral("Caf\u00e9");
}

} // namespace MalformedTemplates
