/*
 * Checks the byte-string helpers in DStringTools and the UTF-8 decoding in DQtString with
 * table-driven Qt tests. Rows are kept as QByteArray so embedded NUL bytes and other raw bytes
 * survive, and s() and toList() convert them to and from the std::string forms the helpers take.
 * The expected values fix exact edge behaviour: what each function leaves in its output argument
 * on failure, how integer conversions clamp to 32 bits, which bases, sizes and counts are refused,
 * and how invalid UTF-8 and out-of-range wide characters become U+FFFD.
 */
#include "framework/DQtString.h"
#include "framework/DStringTools.h"

#include <QtTest>

namespace {

// toStdString copies the full size, so NUL bytes inside the array are kept.
std::string s(const QByteArray& bytes) {
    return bytes.toStdString();
}

// Converts the results back to QByteArray so they compare against the QList<QByteArray> data
// column.
QList<QByteArray> toList(const std::vector<std::string>& parts) {
    QList<QByteArray> result;
    for (const std::string& part : parts) {
        result << QByteArray::fromStdString(part);
    }
    return result;
}

} // namespace

class TestStrings : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void splitVariants();
    void toNumber_data();
    void toNumber();
    void toNumberOtherTypes();
    void toNumberDouble_data();
    void toNumberDouble();
    void toString_data();
    void toString();
    void toStringDouble_data();
    void toStringDouble();
    void findDigits_data();
    void findDigits();
    void extractNumber_data();
    void extractNumber();
    void extractNumberOtherTypes();
    void replaceAll_data();
    void replaceAll();
    void getToken_data();
    void getToken();
    void caseAndCompare();
    void trimming_data();
    void trimming();
    void smallMembers();
    void conversions();
    void qtString_data();
    void qtString();
};

void TestStrings::split_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QList<QByteArray>>("parts");

    QTest::newRow("empty middle") << QByteArray("a,,b") << QByteArray(",") << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("leading") << QByteArray(",a") << QByteArray(",") << QList<QByteArray>{"", "a"};
    // A trailing separator adds no empty final part while a leading one does: ",a" gives "" and
    // "a", but "a," gives only "a".
    QTest::newRow("trailing dropped") << QByteArray("a,") << QByteArray(",") << QList<QByteArray>{"a"};
    // Text made only of the separator yields a single empty part.
    QTest::newRow("separator only") << QByteArray(",") << QByteArray(",") << QList<QByteArray>{""};
    // Empty text yields no parts at all and still returns true.
    QTest::newRow("empty text") << QByteArray("") << QByteArray(",") << QList<QByteArray>{};
    // A separator longer than the text leaves the text as the single part.
    QTest::newRow("separator longer") << QByteArray("abc") << QByteArray("abcd") << QList<QByteArray>{"abc"};
    // Text ending in a backslash loses only the trailing empty part.
    QTest::newRow("folder text") << QByteArray("C:\\data\\x\\") << QByteArray("\\")
                                 << QList<QByteArray>{"C:", "data", "x"};
    QTest::newRow("script output") << QByteArray("PROGRESS 42 copying") << QByteArray(" ")
                                   << QList<QByteArray>{"PROGRESS", "42", "copying"};
    // Separators match as whole strings: "<><>" between b and c gives one empty part.
    QTest::newRow("long separator") << QByteArray("a<>b<><>c") << QByteArray("<>")
                                    << QList<QByteArray>{"a", "b", "", "c"};
    // An empty separator returns the whole text as one part.
    QTest::newRow("empty separator ends") << QByteArray("abc") << QByteArray("") << QList<QByteArray>{"abc"};
}

void TestStrings::split() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, separator);
    QFETCH(QList<QByteArray>, parts);
    // out starts with a stale element to show split clears it before filling.
    std::vector<std::string> out{"stale"};
    QVERIFY(DStringTools::split(s(text), out, s(separator)));
    QCOMPARE(toList(out), parts);
}

void TestStrings::splitVariants() {
    std::vector<int> numbers{99};
    QVERIFY(DStringTools::splitToIntegers("1,-2,30", numbers, ","));
    QCOMPARE(numbers, (std::vector<int>{1, -2, 30}));
    // On a bad item splitToIntegers returns false and keeps the numbers parsed before it: "1,x,3"
    // leaves {1}.
    QVERIFY(!DStringTools::splitToIntegers("1,x,3", numbers, ","));
    QCOMPARE(numbers, (std::vector<int>{1}));
    // An empty item between separators counts as bad too.
    QVERIFY(!DStringTools::splitToIntegers("1,,3", numbers, ","));
    // Empty input succeeds with an empty vector, like split.
    QVERIFY(DStringTools::splitToIntegers("", numbers, ","));
    QVERIFY(numbers.empty());

    std::vector<std::string> out;
    // splitAny treats each listed character as a separator and drops empty parts: " a,b  c," gives
    // a, b and c.
    QVERIFY(DStringTools::splitAny(" a,b  c,", out, {' ', ','}));
    QCOMPARE(toList(out), (QList<QByteArray>{"a", "b", "c"}));
    // With no separator characters the text stays one part.
    QVERIFY(DStringTools::splitAny("abc", out, {}));
    QCOMPARE(toList(out), (QList<QByteArray>{"abc"}));

    // splitQuoted does not break inside quotes and keeps the quote characters in the part; the
    // double blank before d gives no empty part.
    QVERIFY(DStringTools::splitQuoted("a \"b c\"  d", out, ' ', '"'));
    QCOMPARE(toList(out), (QList<QByteArray>{"a", "\"b c\"", "d"}));
    // With '\0' as the quote character the quotes are ordinary, so "b c" splits at its blank.
    QVERIFY(DStringTools::splitQuoted("a \"b c\"", out, ' ', '\0'));
    QCOMPARE(toList(out), (QList<QByteArray>{"a", "\"b", "c\""}));
}

void TestStrings::toNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value"); // out starts at -7; -7 means untouched

    QTest::newRow("42 strict") << QByteArray("42") << 10 << true << true << 42;
    // Strict mode rejects blanks and tabs around the number but still stores what it parsed: "42 "
    // fails with out at 42; a leading line feed passes.
    QTest::newRow("42 blank strict") << QByteArray("42 ") << 10 << true << false << 42;
    QTest::newRow("blank 42 strict") << QByteArray(" 42") << 10 << true << false << 42;
    QTest::newRow("tab 42 strict") << QByteArray("\t42") << 10 << true << false << 42;
    QTest::newRow("line feed 42 strict") << QByteArray("\n42") << 10 << true << true << 42;
    QTest::newRow("blank 42 lax") << QByteArray(" 42") << 10 << false << true << 42;
    // Empty text fails in both modes and leaves out at -7.
    QTest::newRow("empty strict") << QByteArray("") << 10 << true << false << -7;
    QTest::newRow("empty lax") << QByteArray("") << 10 << false << false << -7;
    // "4x" stores 4 either way; only lax mode returns true with a trailing rest.
    QTest::newRow("4x strict") << QByteArray("4x") << 10 << true << false << 4;
    QTest::newRow("4x lax") << QByteArray("4x") << 10 << false << true << 4;
    QTest::newRow("12abc lax") << QByteArray("12abc") << 10 << false << true << 12;
    // With no digits at all lax mode fails but writes 0, unlike empty text.
    QTest::newRow("abc lax") << QByteArray("abc") << 10 << false << false << 0;
    QTest::newRow("signs") << QByteArray("-17") << 10 << true << true << -17;
    QTest::newRow("plus") << QByteArray("+17") << 10 << true << true << 17;
    // Values beyond int are clamped to INT_MAX or INT_MIN and still succeed, even past 64 bits.
    QTest::newRow("clamp high") << QByteArray("99999999999") << 10 << true << true << 2147483647;
    QTest::newRow("clamp low") << QByteArray("-99999999999") << 10 << true << true << int(-2147483647 - 1);
    QTest::newRow("clamp beyond 64 bits")
        << QByteArray("999999999999999999999999") << 10 << true << true << 2147483647;
    QTest::newRow("int max") << QByteArray("2147483647") << 10 << true << true << 2147483647;
    QTest::newRow("hex") << QByteArray("ff") << 16 << true << true << 255;
    // Base 16 accepts a 0x prefix; base 0 picks the base from the prefix, so "0x10" is 16 and
    // "010" is 8.
    QTest::newRow("hex prefix") << QByteArray("0x1F") << 16 << true << true << 31;
    QTest::newRow("base 0 hex") << QByteArray("0x10") << 0 << true << true << 16;
    QTest::newRow("base 0 octal") << QByteArray("010") << 0 << true << true << 8;
    QTest::newRow("octal") << QByteArray("17") << 8 << true << true << 15;
    // "18" in base 8 stops at the 8: out gets 1 and strict mode fails.
    QTest::newRow("bad digit for base") << QByteArray("18") << 8 << true << false << 1;
    // The literal is split so "\0" is not read together with the 2 as one octal escape; the NUL
    // ends the digits, out is 4, and strict mode treats the bytes after it as a rest.
    QTest::newRow("embedded NUL") << QByteArray("4\0"
                                                "2",
                                                3)
                                  << 10 << true << false << 4;
    QTest::newRow("percentage") << QByteArray("100") << 10 << true << true << 100;
    // Bases the C library refuses convert nothing.
    QTest::newRow("base 1 lax") << QByteArray("1") << 1 << false << false << 0;
    QTest::newRow("base 37 lax") << QByteArray("12") << 37 << false << false << 0;
    QTest::newRow("base -1 lax") << QByteArray("12") << -1 << false << false << 0;
    QTest::newRow("base 37 strict") << QByteArray("12") << 37 << true << false << 0;
    // In base 36 the letter z is the digit 35.
    QTest::newRow("base 36") << QByteArray("z") << 36 << true << true << 35;
}

void TestStrings::toNumber() {
    QFETCH(QByteArray, text);
    QFETCH(int, base);
    QFETCH(bool, strict);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // The -7 sentinel shows whether the function wrote out at all.
    int out = -7;
    QCOMPARE(DStringTools::toNumber(s(text), out, base, strict), ok);
    QCOMPARE(out, value);
}

void TestStrings::toNumberOtherTypes() {
    unsigned int u = 0;
    // unsigned int goes through a signed conversion: "-1" wraps to 4294967295, while "4294967295"
    // is clamped to INT_MAX before conversion.
    QVERIFY(DStringTools::toNumber("-1", u, 10, true));
    QCOMPARE(u, 4294967295u);
    QVERIFY(DStringTools::toNumber("4294967295", u, 10, true));
    QCOMPARE(u, 2147483647u); // signed conversion, clamped
    long l = 0;
    // long is clamped to the 32-bit limits as well.
    QVERIFY(DStringTools::toNumber("99999999999", l, 10, true));
    QCOMPARE(l, 2147483647L);
    // A failed conversion leaves the previous value in l.
    QVERIFY(!DStringTools::toNumber("", l, 10, true));
    QCOMPARE(l, 2147483647L);
}

void TestStrings::toNumberDouble_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("plain") << QByteArray("3.25") << true << true << 3.25;
    QTest::newRow("exponent") << QByteArray("-2.5e3") << true << true << -2500.0;
    // Doubles follow the same strict and lax rules as integers, and a strict failure still stores
    // the parsed value.
    QTest::newRow("blank strict") << QByteArray(" 1.5") << true << false << 1.5;
    QTest::newRow("blank lax") << QByteArray(" 1.5") << false << true << 1.5;
    QTest::newRow("rest strict") << QByteArray("1.5kg") << true << false << 1.5;
    QTest::newRow("rest lax") << QByteArray("1.5kg") << false << true << 1.5;
    // Only '.' is a decimal point, so parsing stops at the comma with 1.0.
    QTest::newRow("comma is no decimal point") << QByteArray("1,5") << true << false << 1.0;
    // No number fails and writes 0.0.
    QTest::newRow("nothing") << QByteArray("x") << false << false << 0.0;
}

void TestStrings::toNumberDouble() {
    QFETCH(QByteArray, text);
    QFETCH(bool, strict);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double out = -7;
    QCOMPARE(DStringTools::toNumber(s(text), out, strict), ok);
    QCOMPARE(out, value);
    out = -7;
    // Empty text fails in both modes without writing, as it does for integers.
    QVERIFY(!DStringTools::toNumber(std::string(), out, strict));
    QCOMPARE(out, -7.0);
}

void TestStrings::toString_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("int 255 hex") << QByteArray("int") << 255LL << 16 << true << QByteArray("ff");
    QTest::newRow("int 255 dec") << QByteArray("int") << 255LL << 10 << true << QByteArray("255");
    QTest::newRow("int 8 oct") << QByteArray("int") << 8LL << 8 << true << QByteArray("10");
    // Bases other than 8, 10 and 16 (2, 7 and 3 in these rows) fail and leave out empty rather
    // than stale.
    QTest::newRow("int base 2") << QByteArray("int") << 255LL << 2 << false << QByteArray("");
    // Negative values in hex or octal print the 32-bit two's complement pattern, while base 10
    // keeps the sign.
    QTest::newRow("int -1 hex") << QByteArray("int") << -1LL << 16 << true << QByteArray("ffffffff");
    QTest::newRow("int -1 oct") << QByteArray("int") << -1LL << 8 << true << QByteArray("37777777777");
    QTest::newRow("int -42 dec") << QByteArray("int") << -42LL << 10 << true << QByteArray("-42");
    QTest::newRow("int min") << QByteArray("int") << -2147483648LL << 10 << true << QByteArray("-2147483648");
    QTest::newRow("uint max") << QByteArray("uint") << 4294967295LL << 10 << true << QByteArray("4294967295");
    QTest::newRow("uint hex") << QByteArray("uint") << 3735928559LL << 16 << true << QByteArray("deadbeef");
    QTest::newRow("uint base 7") << QByteArray("uint") << 1LL << 7 << false << QByteArray("");
    // toString for long is limited to 32 bits: -1 gives eight hex digits and 5000000000 is clamped
    // to INT_MAX.
    QTest::newRow("long -1 hex") << QByteArray("long") << -1LL << 16 << true << QByteArray("ffffffff");
    QTest::newRow("long 32-bit clamp")
        << QByteArray("long") << 5000000000LL << 10 << true << QByteArray("2147483647");
    // long long keeps the full 64 bits in both hex and decimal.
    QTest::newRow("long long -1 hex")
        << QByteArray("longlong") << -1LL << 16 << true << QByteArray("ffffffffffffffff");
    QTest::newRow("long long big") << QByteArray("longlong") << 5000000000LL << 10 << true
                                   << QByteArray("5000000000");
    QTest::newRow("long long base 3") << QByteArray("longlong") << 1LL << 3 << false << QByteArray("");
}

void TestStrings::toString() {
    QFETCH(QByteArray, type);
    QFETCH(qlonglong, value);
    QFETCH(int, base);
    QFETCH(bool, ok);
    QFETCH(QByteArray, text);
    std::string out = "stale";
    bool result = false;
    // type picks the overload, and value is cast before the call, so 4294967295 reaches the
    // unsigned overload as UINT_MAX.
    if (type == "int") {
        result = DStringTools::toString(static_cast<int>(value), out, base);
    } else if (type == "uint") {
        result = DStringTools::toString(static_cast<unsigned int>(value), out, base);
    } else if (type == "long") {
        result = DStringTools::toString(static_cast<long>(value), out, base);
    } else {
        result = DStringTools::toString(static_cast<long long>(value), out, base);
    }
    QCOMPARE(result, ok);
    QCOMPARE(QByteArray::fromStdString(out), text);
}

void TestStrings::toStringDouble_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("two decimals") << 3.14159 << 2 << true << QByteArray("3.14");
    // No decimals turns 2.5 into "2", not "3".
    QTest::newRow("none") << 2.5 << 0 << true << QByteArray("2");
    QTest::newRow("rounding") << 2.675 << 1 << true << QByteArray("2.7");
    QTest::newRow("negative") << -0.5 << 3 << true << QByteArray("-0.500");
    // A negative decimal count or one far too large fails and leaves out empty.
    QTest::newRow("negative decimals") << 1.0 << -1 << false << QByteArray("");
    QTest::newRow("too many decimals") << 1.0 << 1000 << false << QByteArray("");
    // The result may be at most 63 characters: "1." plus 61 zeros is 63 and passes, while 62 zeros
    // make 64 and fail.
    QTest::newRow("63 characters") << 1.0 << 61 << true << QByteArray("1." + QByteArray(61, '0'));
    QTest::newRow("64 characters") << 1.0 << 62 << false << QByteArray("");
    // 1e300 with no decimals needs far more than 63 characters, so it fails too.
    QTest::newRow("huge") << 1e300 << 0 << false << QByteArray("");
}

void TestStrings::toStringDouble() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, ok);
    QFETCH(QByteArray, text);
    std::string out = "stale";
    QCOMPARE(DStringTools::toString(value, out, decimals), ok);
    QCOMPARE(QByteArray::fromStdString(out), text);
}

void TestStrings::findDigits_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("withSign");
    QTest::addColumn<int>("offset"); // -1: no answer

    QTest::newRow("first") << QByteArray("1.10.3") << 1 << false << 0;
    // n counts runs of digits and the result points at the start of the nth run: in "1.10.3" the
    // second run "10" starts at offset 2.
    QTest::newRow("second") << QByteArray("1.10.3") << 2 << false << 2;
    QTest::newRow("last at end") << QByteArray("1.10.3") << 3 << false << 5;
    // Asking past the last run, or for run 0, gives nullptr.
    QTest::newRow("past the last") << QByteArray("1.10.3") << 4 << false << -1;
    QTest::newRow("none") << QByteArray("abc") << 1 << false << -1;
    QTest::newRow("n zero") << QByteArray("7") << 0 << false << -1;
    QTest::newRow("date") << QByteArray("Oct 12 2021") << 2 << false << 7;
    // With withSign a '-' right before the digits is included, so the pointer lands on the sign;
    // without it the pointer lands on the digit.
    QTest::newRow("sign") << QByteArray("v-3") << 1 << true << 1;
    QTest::newRow("sign not wanted") << QByteArray("v-3") << 1 << false << 2;
    QTest::newRow("sign at start") << QByteArray("-3") << 1 << true << 0;
    QTest::newRow("empty") << QByteArray("") << 1 << false << -1;
}

void TestStrings::findDigits() {
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(bool, withSign);
    QFETCH(int, offset);
    const std::string t = s(text);
    // The result points into t's buffer, so t is a named local that outlives p and the offset is
    // measured from t.data().
    const char* p = DStringTools::findDigits(t, n, withSign);
    if (offset < 0) {
        QVERIFY(p == nullptr);
    } else {
        QVERIFY(p != nullptr);
        QCOMPARE(static_cast<int>(p - t.data()), offset);
    }
}

void TestStrings::extractNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");

    QTest::newRow("major") << QByteArray("1.1.0") << 1 << true << 1u;
    QTest::newRow("minor") << QByteArray("1.1.0") << 2 << true << 1u;
    // The value comes from the nth run of digits, so "1.1.0" yields 1, 1 and 0 for n 1 to 3.
    QTest::newRow("patch") << QByteArray("1.1.0") << 3 << true << 0u;
    QTest::newRow("second of three") << QByteArray("1.10.3") << 2 << true << 10u;
    // A missing run fails and stores 0.
    QTest::newRow("missing third") << QByteArray("1.10") << 3 << false << 0u;
    QTest::newRow("day") << QByteArray("Oct 12 2021") << 1 << true << 12u;
    QTest::newRow("year") << QByteArray("Oct 12 2021") << 2 << true << 2021u;
    QTest::newRow("no number") << QByteArray("abc") << 1 << false << 0u;
    // n of 0 is treated as 1 here, unlike findDigits where it gives nullptr.
    QTest::newRow("n zero counts as one") << QByteArray("7") << 0 << true << 7u;
    // The sign before the digits is read, and -3 stored into unsigned int wraps to 4294967293.
    QTest::newRow("negative") << QByteArray("v-3") << 1 << true << 4294967293u;
    // Large values clamp to INT_MAX before being stored.
    QTest::newRow("clamped") << QByteArray("x99999999999") << 1 << true << 2147483647u;
    QTest::newRow("empty") << QByteArray("") << 1 << false << 0u;
}

void TestStrings::extractNumber() {
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(bool, ok);
    QFETCH(uint, value);
    // 55 marks an untouched output; every row expects a write, failures included, which store 0.
    unsigned int out = 55;
    QCOMPARE(DStringTools::extractNumber(s(text), out, n), ok);
    QCOMPARE(out, value);
}

void TestStrings::extractNumberOtherTypes() {
    int i = 5;
    // For int the '-' before the digits is part of the number.
    QVERIFY(DStringTools::extractNumber("a-12b", i, 1));
    QCOMPARE(i, -12);
    QVERIFY(DStringTools::extractNumber("-99999999999", i, 1));
    QCOMPARE(i, int(-2147483647 - 1));
    long l = 5;
    QVERIFY(DStringTools::extractNumber("n 99999999999", l, 1));
    QCOMPARE(l, 2147483647L);
    // A failed extraction stores 0 here too.
    QVERIFY(!DStringTools::extractNumber("none", l, 1));
    QCOMPARE(l, 0L);

    double d = 5;
    // Doubles take a sign and an exponent.
    QVERIFY(DStringTools::extractNumber("x -2.5e3 y", d, 1));
    QCOMPARE(d, -2500.0);
    // For doubles whole numbers are counted: "1.5" is the first and ".25", starting at its point,
    // the second.
    QVERIFY(DStringTools::extractNumber("a 1.5 b .25", d, 2));
    QCOMPARE(d, 0.25);
    // Only one number is present, so n of 2 fails and stores 0.0.
    QVERIFY(!DStringTools::extractNumber("a 1.5", d, 2));
    QCOMPARE(d, 0.0);

    const std::string t = "v1.2-rc e5";
    QCOMPARE(DStringTools::findNumber(t, 1, false), t.data() + 1); // "1.2-" continues through '-'
    // "e5" counts as the second number and the pointer lands on the 5 at offset 9, not on the e.
    QVERIFY(DStringTools::findNumber(t, 2, false) == t.data() + 9);
    QVERIFY(DStringTools::findNumber(t, 3, false) == nullptr);
}

void TestStrings::replaceAll_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("result");

    // Replacing continues after the inserted text, so a replacement that contains the search text
    // is not processed again: "aXbX" gives "aYXbYX".
    QTest::newRow("grows with itself")
        << QByteArray("aXbX") << QByteArray("X") << QByteArray("YX") << QByteArray("aYXbYX");
    // Matches do not overlap: "aaaa" holds two "aa", each becoming "a", giving "aa".
    QTest::newRow("shrinks") << QByteArray("aaaa") << QByteArray("aa") << QByteArray("a") << QByteArray("aa");
    QTest::newRow("removes") << QByteArray("a-b-c") << QByteArray("-") << QByteArray("") << QByteArray("abc");
    QTest::newRow("none") << QByteArray("abc") << QByteArray("x") << QByteArray("y") << QByteArray("abc");
    // An empty search string leaves the text unchanged.
    QTest::newRow("empty search ends")
        << QByteArray("abc") << QByteArray("") << QByteArray("y") << QByteArray("abc");
}

void TestStrings::replaceAll() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, result);
    std::string t = s(text);
    DStringTools::replaceAll(t, s(from), s(to));
    QCOMPARE(QByteArray::fromStdString(t), result);
}

void TestStrings::getToken_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("token");

    QTest::newRow("first") << QByteArray("a;b;c") << QByteArray(";") << 1 << true << QByteArray("a");
    // n below 1 is treated as 1.
    QTest::newRow("below one") << QByteArray("a;b;c") << QByteArray(";") << 0 << true << QByteArray("a");
    QTest::newRow("middle") << QByteArray("a;b;c") << QByteArray(";") << 2 << true << QByteArray("b");
    QTest::newRow("last") << QByteArray("a;b;c") << QByteArray(";") << 3 << true << QByteArray("c");
    QTest::newRow("missing") << QByteArray("a;b;c") << QByteArray(";") << 4 << false << QByteArray("");
    // A field that would begin at the very end of the text fails, so "a;b;" has no third token,
    // while an empty field in the middle succeeds.
    QTest::newRow("begins at end") << QByteArray("a;b;") << QByteArray(";") << 3 << false << QByteArray("");
    QTest::newRow("empty field") << QByteArray("a;;c") << QByteArray(";") << 2 << true << QByteArray("");
    // A text made only of the separator has no first token.
    QTest::newRow("text not longer") << QByteArray(";") << QByteArray(";") << 1 << false << QByteArray("");
    QTest::newRow("long separator") << QByteArray("x::y::z") << QByteArray("::") << 2 << true
                                    << QByteArray("y");
    // Without a separator in it the whole text is the first token.
    QTest::newRow("no separator in text")
        << QByteArray("abc") << QByteArray(";") << 1 << true << QByteArray("abc");
    // With an empty separator there is no second token.
    QTest::newRow("empty separator") << QByteArray("abc") << QByteArray("") << 2 << false << QByteArray("");
}

void TestStrings::getToken() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, separator);
    QFETCH(int, n);
    QFETCH(bool, ok);
    QFETCH(QByteArray, token);
    // stale shows that a failure clears out to empty.
    std::string out = "stale";
    QCOMPARE(DStringTools::getToken(s(text), out, s(separator), n), ok);
    QCOMPARE(QByteArray::fromStdString(out), token);
}

void TestStrings::caseAndCompare() {
    // Bytes from 0x80 up are left alone (UTF-8 sequences survive), whatever the locale.
    std::string t = "Ab\xc3\x84z\xff";
    DStringTools::toLower(t);
    QCOMPARE(t, std::string("ab\xc3\x84z\xff"));
    DStringTools::toUpper(t);
    QCOMPARE(t, std::string("AB\xc3\x84Z\xff"));

    // compareNoCase gives exactly -1, 0 or 1, and a shorter string that is a prefix sorts first.
    QCOMPARE(DStringTools::compareNoCase("abc", "ABC"), 0);
    QCOMPARE(DStringTools::compareNoCase("abc", "abd"), -1);
    QCOMPARE(DStringTools::compareNoCase("b", "A"), 1);
    QCOMPARE(DStringTools::compareNoCase("ab", "abc"), -1);
    QCOMPARE(DStringTools::compareNoCase("abc", "ab"), 1);
    // Bytes compare as unsigned, so 0xff sorts after 0x01.
    QCOMPARE(DStringTools::compareNoCase("a\xff", "a\x01"), 1);

    // The third argument makes endsWith ignore case; with false, ".XML" does not end in ".xml".
    QVERIFY(DStringTools::endsWith("report.XML", ".xml", true));
    QVERIFY(!DStringTools::endsWith("report.XML", ".xml", false));
    // An empty suffix matches, and a suffix longer than the text does not.
    QVERIFY(DStringTools::endsWith("abc", "", false));
    QVERIFY(!DStringTools::endsWith("ml", ".xml", true));
}

void TestStrings::trimming_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("both");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");

    // Each trim removes any mix of the given characters from its side: " \ta b\t " keeps its inner
    // blank.
    QTest::newRow("blanks") << QByteArray(" \ta b\t ") << QByteArray("a b") << QByteArray("a b\t ")
                            << QByteArray(" \ta b");
    // Text made only of trim characters becomes empty.
    QTest::newRow("only trimmed") << QByteArray(" \t ") << QByteArray("") << QByteArray("") << QByteArray("");
    QTest::newRow("nothing to trim") << QByteArray("ab") << QByteArray("ab") << QByteArray("ab")
                                     << QByteArray("ab");
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("");
}

void TestStrings::trimming() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, both);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    // Both blank and tab are trimmed; characters between other characters are untouched.
    const std::string characters = " \t";
    std::string t = s(text);
    DStringTools::trim(t, characters);
    QCOMPARE(QByteArray::fromStdString(t), both);
    // Each variant starts again from the original text.
    t = s(text);
    DStringTools::trimLeft(t, characters);
    QCOMPARE(QByteArray::fromStdString(t), left);
    t = s(text);
    DStringTools::trimRight(t, characters);
    QCOMPARE(QByteArray::fromStdString(t), right);
}

void TestStrings::smallMembers() {
    // escapeQuotes puts a backslash before both quote kinds but leaves an existing backslash
    // single.
    QCOMPARE(DStringTools::escapeQuotes("it's \"x\" \\"), std::string("it\\'s \\\"x\\\" \\"));
    // sanitizeName keeps letters, digits, '-' and '_' here and drops the blank, the dot and '!'.
    QCOMPARE(DStringTools::sanitizeName("a b-c_d.9!"), std::string("ab-c_d9"));
    // Empty input becomes "noname", while input whose characters are all dropped gives an empty
    // string.
    QCOMPARE(DStringTools::sanitizeName(""), std::string("noname"));
    QCOMPARE(DStringTools::sanitizeName("!?"), std::string(""));

    bool b = false;
    // toBool ignores case for true and false.
    QVERIFY(DStringTools::toBool("TRUE", b));
    QVERIFY(b);
    QVERIFY(DStringTools::toBool("False", b));
    QVERIFY(!b);
    b = true;
    // Other words fail and leave the value as it was.
    QVERIFY(!DStringTools::toBool("yes", b));
    QVERIFY(b);
    // Empty text fails as well.
    QVERIFY(!DStringTools::toBool("", b));
}

void TestStrings::conversions() {
    std::string utf8;
    QVERIFY(DStringTools::wideToUtf8(std::wstring(L"\u00e4"), utf8));
    QCOMPARE(utf8, std::string("\xc3\xa4"));
    // A character outside the BMP becomes one four-byte sequence.
    QVERIFY(DStringTools::wideToUtf8(std::wstring(L"a\U0001F600"), utf8));
    QCOMPARE(utf8, std::string("a\xf0\x9f\x98\x80"));
    // Up to the first NUL.
    QVERIFY(DStringTools::wideToUtf8(std::wstring(L"ab\0cd", 5), utf8));
    QCOMPARE(utf8, std::string("ab"));
    // A lone surrogate or a value past U+10FFFF becomes U+FFFD.
    std::wstring bad;
    bad.push_back(static_cast<wchar_t>(0xD800));
    bad.push_back(static_cast<wchar_t>(0x110000));
    QVERIFY(DStringTools::wideToUtf8(bad, utf8));
    QCOMPARE(utf8, std::string("\xef\xbf\xbd\xef\xbf\xbd"));
    // An empty wide string succeeds with an empty result.
    QVERIFY(DStringTools::wideToUtf8(std::wstring(), utf8));
    QCOMPARE(utf8, std::string());

    // The local 8-bit encoding is UTF-8 here: the two bytes are one letter.
    std::wstring wide;
    QVERIFY(DStringTools::ansiToWide("\xc3\xa4", wide));
    QCOMPARE(wide, std::wstring(L"\u00e4"));
    QVERIFY(DStringTools::ansiToWide("/tmp/\xf0\x9f\x98\x80.txt", wide));
    QCOMPARE(wide, std::wstring(L"/tmp/\U0001F600.txt"));
    // ansiToWide also stops at the first NUL, like wideToUtf8.
    QVERIFY(DStringTools::ansiToWide(std::string("x\0y", 3), wide));
    QCOMPARE(wide, std::wstring(L"x"));
    // Invalid bytes (a stray continuation, a truncated sequence, an overlong form) become U+FFFD each.
    QVERIFY(DStringTools::ansiToWide("a\x80"
                                     "b\xc3",
                                     wide));
    QCOMPARE(wide, std::wstring(L"a\uFFFDb\uFFFD"));
    // An overlong form is not decoded: each of its two bytes becomes its own U+FFFD.
    QVERIFY(DStringTools::ansiToWide("\xc0\xaf", wide));
    QCOMPARE(wide, std::wstring(L"\uFFFD\uFFFD"));

    // Round trip of every plane.
    std::wstring all;
    // The values sit on both sides of the one-, two-, three- and four-byte UTF-8 boundaries, up to
    // the largest code point, so each encoding length is checked both ways.
    for (wchar_t c :
         {L'a', static_cast<wchar_t>(0x7ff), static_cast<wchar_t>(0x800), static_cast<wchar_t>(0xffff),
          static_cast<wchar_t>(0x10000), static_cast<wchar_t>(0x10ffff)}) {
        all.push_back(c);
    }
    QVERIFY(DStringTools::wideToUtf8(all, utf8));
    QVERIFY(DStringTools::ansiToWide(utf8, wide));
    QCOMPARE(wide, all);
}

void TestStrings::qtString_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Empty bytes give a string equal to a null QString.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("plain") << QByteArray("x") << QStringLiteral("x");
    // A default of exactly U+FEFF is a value, not an empty field.
    QTest::newRow("U+FEFF alone") << QByteArray("\xef\xbb\xbf") << QStringLiteral("\uFEFF");
    // A leading EF BB BF is kept as U+FEFF rather than stripped as a byte-order mark.
    QTest::newRow("U+FEFF first") << QByteArray("\xef\xbb\xbfx") << QStringLiteral("\uFEFFx");
    QTest::newRow("U+FEFF twice alone")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << QStringLiteral("\uFEFF\uFEFF");
    QTest::newRow("U+FEFF later") << QByteArray("a\xef\xbb\xbf") << QStringLiteral("a\uFEFF");
    // Its first two bytes begin other characters too.
    QTest::newRow("U+FEFC alone") << QByteArray("\xef\xbb\xbc") << QStringLiteral("\uFEFC");
    QTest::newRow("U+FEFC first") << QByteArray("\xef\xbb\xbcx") << QStringLiteral("\uFEFCx");
    QTest::newRow("U+FEFF, then U+FEFC")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbc") << QStringLiteral("\uFEFF\uFEFC");
}

void TestStrings::qtString() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The std::string overload takes the data with its full size.
    QCOMPARE(DQtString::fromUtf8(bytes.toStdString()), text);
    // Only the given size counts, whatever follows it.
    const QByteArray longer = bytes + "\xef\xbb\xbf";
    // The pointer-and-size overload must stop at bytes.size(), leaving the appended EF BB BF out
    // of the result.
    QCOMPARE(DQtString::fromUtf8(longer.constData(), bytes.size()), text);
}

// Generates main around a QCoreApplication and pulls in the meta-object code for the class above.
QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
