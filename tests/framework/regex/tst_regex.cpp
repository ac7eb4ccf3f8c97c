/*
 * Checks DRegexTools, free functions over Boost regular expressions that match whole strings,
 * match or replace across lists, and report failure through a bool rather than an exception. Each
 * operation is tried with a pattern string and, where one is offered, a compiled boost::regex. The
 * tests pin down what happens to the output arguments: a successful match appends its captures,
 * the list functions rebuild their outputs, and a pattern that does not compile leaves every
 * output as the caller passed it. The last slot uses a pattern that backtracks exponentially to
 * show that Boost abandoning a match is reported the same way as a bad pattern.
 */
#include "framework/DRegexTools.h"

#include <QtTest>

#include <string>
#include <vector>

using Strings = std::vector<std::string>;
using Indices = std::vector<int>;

// Registering std::string and the vector alias lets them serve as QTest data columns and QFETCH
// types.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)

namespace {
// Builds a string from an explicit length so an embedded NUL is kept; a plain literal would end at
// it.
std::string bytes(const char* text, std::size_t size) {
    return std::string(text, size);
}

// Backtracks exponentially: Boost gives up with an exception long before the text is exhausted.
const std::string catastrophicPattern = "(a*)*b";
// Forty a's and no b, so no match exists and the search runs until Boost's own limit stops it.
const std::string catastrophicText(40, 'a');
} // namespace

class TestRegex : public QObject {
    Q_OBJECT
private slots:
    void match_data();
    void match();
    void captures();
    void capturesAccumulate();
    void matchCompiled();
    void matchList();
    void matchListKeepsIndicesOnBadPattern();
    void replace_data();
    void replace();
    void replaceCompiled();
    void replaceList();
    void replaceListKeepsOutputsOnBadPattern();
    void isValid();
    void boostGivesUp();
};

void TestRegex::match_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("pattern");
    QTest::addColumn<bool>("expected");

    QTest::newRow("file name") << std::string("report.pdf") << std::string("[^ ]+") << true;
    QTest::newRow("blank in name") << std::string("my report.pdf") << std::string("[^ ]+") << false;
    QTest::newRow("empty text") << std::string() << std::string("[^ ]+") << false;
    // match needs the pattern to cover the whole text: "b" inside "abc" and the prefix "ab" both
    // fail.
    QTest::newRow("whole text only") << std::string("abc") << std::string("b") << false;
    QTest::newRow("prefix only") << std::string("abc") << std::string("ab") << false;
    QTest::newRow("case-sensitive") << std::string("ABC") << std::string("abc") << false;
    // Lookahead and non-capturing groups are accepted, so patterns are read in Perl syntax.
    QTest::newRow("perl lookahead") << std::string("ab") << std::string("(?=a)\\w+") << true;
    QTest::newRow("perl classes") << std::string("a1b22") << std::string("(?:[a-z]\\d+)+") << true;
    QTest::newRow("empty pattern, empty text") << std::string() << std::string() << true;
    // Patterns that do not compile make match return false rather than throw.
    QTest::newRow("unbalanced parenthesis") << std::string("(") << std::string("(") << false;
    QTest::newRow("bad class") << std::string("a") << std::string("[a") << false;
    // The text is cut at its first NUL, so "ab\0cd" matches "ab" as a whole; the pattern is cut
    // too, so "ab\0(" is read as "ab" and its unbalanced parenthesis never reaches the compiler.
    QTest::newRow("text cut at NUL") << bytes("ab\0cd", 5) << std::string("ab") << true;
    QTest::newRow("pattern cut at NUL") << std::string("ab") << bytes("ab\0(", 4) << true;
}

void TestRegex::match() {
    QFETCH(std::string, text);
    QFETCH(std::string, pattern);
    QFETCH(bool, expected);
    // nullptr for the captures means the groups are not wanted.
    QCOMPARE(DRegexTools::match(text, pattern, nullptr), expected);
}

void TestRegex::captures() {
    Strings captures{"kept"};
    QVERIFY(DRegexTools::match("b", "(a)|(b)", &captures));
    // Captures are appended after what the vector held, and only groups from 1 up are added: "b"
    // against "(a)|(b)" adds "" for the group that did not take part and "b" for the second, with
    // no entry for the whole match.
    QCOMPARE(captures, (Strings{"kept", "", "b"}));

    Strings untouched{"x"};
    // A failed match leaves the vector untouched.
    QVERIFY(!DRegexTools::match("c", "(a)|(b)", &untouched));
    QCOMPARE(untouched, Strings{"x"});
}

void TestRegex::capturesAccumulate() {
    Strings captures;
    QVERIFY(DRegexTools::match("2024-05", "(\\d+)-(\\d+)", &captures));
    QVERIFY(DRegexTools::match("7-8", "(\\d+)-(\\d+)", &captures));
    // Each call appends its two groups, giving four entries, so a caller must clear the vector
    // between unrelated matches.
    QCOMPARE(captures, (Strings{"2024", "05", "7", "8"}));
}

void TestRegex::matchCompiled() {
    const boost::regex regex("x(y)?");
    Strings captures;
    QVERIFY(DRegexTools::match("x", regex, &captures));
    // The optional group that did not take part is still recorded, as an empty string.
    QCOMPARE(captures, Strings{""});
    // A compiled regex also has to cover the whole text, so "xyz" fails.
    QVERIFY(!DRegexTools::match("xyz", regex, nullptr));
    // A default-constructed boost::regex holds no pattern and matches nothing.
    QVERIFY(!DRegexTools::match("x", boost::regex(), nullptr));
}

void TestRegex::matchList() {
    // indices starts non-empty to show matchList replaces the list rather than appending to it.
    Indices indices{42};
    // Elements are matched with their full length: the NUL does not end the second one.
    QVERIFY(DRegexTools::matchList(indices, {"a1", bytes("a2\0x", 4), "b3", "a4"}, "a\\d"));
    // Indices are zero-based positions in the input list: "a1" and "a4" sit at 0 and 3, while
    // "a2\0x" fails because all four of its bytes must match.
    QCOMPARE(indices, (Indices{0, 3}));

    // No matching element still counts as success, with an empty result.
    QVERIFY(DRegexTools::matchList(indices, {"x"}, "a"));
    QVERIFY(indices.empty());
    indices = {7};
    QVERIFY(DRegexTools::matchList(indices, {}, "a"));
    QVERIFY(indices.empty());
}

void TestRegex::matchListKeepsIndicesOnBadPattern() {
    Indices indices{1, 2};
    QVERIFY(!DRegexTools::matchList(indices, {"a"}, "("));
    QCOMPARE(indices, (Indices{1, 2}));
}

void TestRegex::replace_data() {
    QTest::addColumn<std::string>("in");
    QTest::addColumn<std::string>("pattern");
    QTest::addColumn<std::string>("format");
    QTest::addColumn<std::string>("expected");

    QTest::newRow("every match") << std::string("a1b2c3") << std::string("[0-9]") << std::string("#")
                                 << std::string("a#b#c#");
    // Format strings use $n for groups and $& for the whole match, and every match in the input is
    // replaced.
    QTest::newRow("groups") << std::string("key=value") << std::string("(\\w+)=(\\w+)")
                            << std::string("$2=$1") << std::string("value=key");
    QTest::newRow("whole match") << std::string("ab") << std::string("b") << std::string("[$&]")
                                 << std::string("a[b]");
    QTest::newRow("no match") << std::string("abc") << std::string("x") << std::string("y")
                              << std::string("abc");
    // Unlike match, replace uses the input's full length: both a's around the NUL become b.
    QTest::newRow("full length of input")
        << bytes("a\0a", 3) << std::string("a") << std::string("b") << bytes("b\0b", 3);
}

void TestRegex::replace() {
    QFETCH(std::string, in);
    QFETCH(std::string, pattern);
    QFETCH(std::string, format);
    QFETCH(std::string, expected);
    // out is primed with "old" to see that success overwrites it.
    std::string out = "old";
    QVERIFY(DRegexTools::replace(out, in, pattern, format));
    QCOMPARE(out, expected);

    out = "old";
    // Prefixing "(" leaves each pattern unbalanced; the failed call must keep out as "old".
    QVERIFY(!DRegexTools::replace(out, in, "(" + pattern, format));
    QCOMPARE(out, std::string("old"));
}

void TestRegex::replaceCompiled() {
    std::string out;
    // The replacement contains the searched text, yet only the two X's of the input are replaced,
    // giving "aYXbYX".
    QVERIFY(DRegexTools::replace(out, "aXbX", boost::regex("X"), "YX"));
    QCOMPARE(out, std::string("aYXbYX"));
}

void TestRegex::replaceList() {
    Indices indices{9};
    Strings replaced{"old"};
    QVERIFY(DRegexTools::replaceList(indices, replaced, {"a1", "bb", "c2"}, "[0-9]", "#"));
    QCOMPARE(indices, (Indices{0, 2}));
    // Both outputs are rebuilt in parallel and list only elements where something was replaced;
    // "bb" at index 1 has no digit and is left out.
    QCOMPARE(replaced, (Strings{"a#", "c#"}));
}

void TestRegex::replaceListKeepsOutputsOnBadPattern() {
    Indices indices{9};
    Strings replaced{"old"};
    QVERIFY(!DRegexTools::replaceList(indices, replaced, {"a1"}, "[0-9", "#"));
    QCOMPARE(indices, Indices{9});
    QCOMPARE(replaced, Strings{"old"});
}

void TestRegex::isValid() {
    QVERIFY(DRegexTools::isValid(boost::regex("a+")));
    QVERIFY(!DRegexTools::isValid(boost::regex()));
    // no_except stops the constructor from throwing, so the invalid object can be built and then
    // checked.
    QVERIFY(!DRegexTools::isValid(boost::regex("(", boost::regex::no_except)));
}

// Every operation answers a match Boost abandons as it answers a pattern that does not compile.
void TestRegex::boostGivesUp() {
    // Both the string and the compiled overload are tried; captures must stay as they were.
    Strings captures{"kept"};
    QVERIFY(!DRegexTools::match(catastrophicText, catastrophicPattern, &captures));
    QVERIFY(!DRegexTools::match(catastrophicText, boost::regex(catastrophicPattern), &captures));
    QCOMPARE(captures, Strings{"kept"});

    Indices indices{5};
    // "b" alone would match, yet the whole call fails once the second element is abandoned, and
    // indices keep 5 rather than holding 0.
    QVERIFY(!DRegexTools::matchList(indices, {"b", catastrophicText}, catastrophicPattern));
    QCOMPARE(indices, Indices{5});

    // Replacing searches every position: the same pattern overwhelms it on a text without a "b".
    std::string out = "old";
    QVERIFY(!DRegexTools::replace(out, catastrophicText, catastrophicPattern, "x"));
    QVERIFY(!DRegexTools::replace(out, catastrophicText, boost::regex(catastrophicPattern), "x"));
    QCOMPARE(out, std::string("old"));

    Strings replaced{"old"};
    // Here too the first element would be replaced, but the failure on the second leaves both
    // outputs unchanged.
    QVERIFY(!DRegexTools::replaceList(indices, replaced, {"ab", catastrophicText}, catastrophicPattern, "x"));
    QCOMPARE(indices, Indices{5});
    QCOMPARE(replaced, Strings{"old"});
}

// Generates main around a QCoreApplication; the .moc include supplies the Q_OBJECT code for the
// class in this source.
QTEST_GUILESS_MAIN(TestRegex)
#include "tst_regex.moc"
