/*
 * Checks DVersion, which holds major, minor and patch numbers plus a build taken from a date text,
 * and keeps versionText and buildText as strings beside them. Each slot ending in _data fills a
 * table that QtTest runs, one row at a time, through the slot of the same name. The cases cover
 * building from numbers or from free text, date parsing, ordering, isAtLeast, isSet, set and
 * updateText, copying, clear, and the stream inserter through DLogScope, whose output LogCapture
 * collects.
 */
#include "framework/DLogScope.h"
#include "framework/DVersion.h"
#include "tests/support/LogCapture.h"

#include <QtTest>

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void buildFromDate_data();
    void buildFromDate();
    void fromNumbers();
    void fromText_data();
    void fromText();
    void compare_data();
    void compare();
    void isAtLeast_data();
    void isAtLeast();
    void isSet_data();
    void isSet();
    void setKeepsBuild();
    void copyKeepsEveryMember();
    void clear();
    void logInserter();
};

// The valid rows expect the last two digits of the year times 1000 plus the day of the year. For
// example, Oct 12 2021 has 273 days before October, plus 12 gives 285, so the build is 21285.
void TestVersion::buildFromDate_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("build");

    QTest::newRow("Oct 12 2021") << QByteArray("Oct 12 2021") << false << 21285;
    QTest::newRow("Jan 01 2020") << QByteArray("Jan 01 2020") << false << 20001;
    QTest::newRow("Feb 01 2021") << QByteArray("Feb 01 2021") << false << 21032;
    QTest::newRow("Feb 29 2020") << QByteArray("Feb 29 2020") << false << 20060;
    QTest::newRow("Mar 01 2020 leap") << QByteArray("Mar 01 2020") << false << 20061;
    QTest::newRow("Mar 01 2021") << QByteArray("Mar 01 2021") << false << 21060;
    QTest::newRow("Apr 01 2021") << QByteArray("Apr 01 2021") << false << 21091;
    QTest::newRow("Jun 01 2021") << QByteArray("Jun 01 2021") << false << 21152;
    QTest::newRow("Dec 31 2020 leap") << QByteArray("Dec 31 2020") << false << 20366;
    QTest::newRow("Dec 31 2021") << QByteArray("Dec 31 2021") << false << 21365;
    // Years ending in 00 give the day of the year alone. Mar 01 is day 61 in 2000, which has a Feb
    // 29, but day 60 in 1900, which has none.
    QTest::newRow("2000 is a leap year") << QByteArray("Mar 01 2000") << false << 61;
    QTest::newRow("1900 is not") << QByteArray("Mar 01 1900") << false << 60;
    // The compiler pads a one-digit day with a blank.
    QTest::newRow("blank-padded day") << QByteArray("Jan  5 2022") << false << 22005;
    // Feb 31 counts as 31 January days plus 31, giving 62.
    QTest::newRow("day not checked against month") << QByteArray("Feb 31 2021") << false << 21062;

    // Each text without the exact month, day and four-digit year layout gives build 0. Only the
    // null row passes a null pointer instead of a text.
    QTest::newRow("iso date") << QByteArray("2021-10-12") << false << 0;
    QTest::newRow("lower-case month") << QByteArray("oct 12 2021") << false << 0;
    QTest::newRow("unknown month") << QByteArray("Okt 12 2021") << false << 0;
    QTest::newRow("too short") << QByteArray("Oct 12 21") << false << 0;
    QTest::newRow("too long") << QByteArray("Oct 12 20210") << false << 0;
    QTest::newRow("no year") << QByteArray("Oct 12 year") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("null") << QByteArray() << true << 0;
}

void TestVersion::buildFromDate() {
    QFETCH(QByteArray, date);
    QFETCH(bool, isNull);
    QFETCH(int, build);

    // An empty QByteArray still yields a pointer to an empty string, so the isNull column is the
    // only way to reach the null-pointer case.
    const char* text = isNull ? nullptr : date.constData();
    const DVersion version(1, 1, 0, text);
    QCOMPARE(version.build, build);
    // buildText follows build even when the date fails, so a failed date gives "0" rather than an
    // empty text.
    QCOMPARE(version.buildText, std::to_string(build));
    QCOMPARE(version.versionText, std::string("1.1.0"));

    // A second date replaces the first build, also by 0.
    DVersion again(2, 0, 0, "Oct 12 2021");
    again.setBuildFromDate(text);
    QCOMPARE(again.build, build);
    QCOMPARE(again.buildText, std::to_string(build));
}

void TestVersion::fromNumbers() {
    const DVersion version(1, 1, 0, "Oct 12 2021");
    QCOMPARE(version.major, 1);
    QCOMPARE(version.minor, 1);
    QCOMPARE(version.patch, 0);
    QCOMPARE(version.versionText, std::string("1.1.0"));
    // toString(true) appends a dot and the build text to versionText; toString(false) gives
    // versionText alone.
    QCOMPARE(version.toString(true), std::string("1.1.0.21285"));
    QCOMPARE(version.toString(false), std::string("1.1.0"));

    // A null date still sets buildText to "0", so the build is appended, unlike a version read
    // from text.
    const DVersion undated(0, 0, 0, nullptr);
    QCOMPARE(undated.toString(true), std::string("0.0.0.0"));
}

void TestVersion::fromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");

    // Text is read as up to three numbers in order, whatever stands around them; numbers not found
    // stay 0, and a fourth is not read.
    QTest::newRow("three numbers") << QStringLiteral("1.2.3") << 1 << 2 << 3;
    QTest::newRow("two numbers") << QStringLiteral("2.5") << 2 << 5 << 0;
    QTest::newRow("one number") << QStringLiteral("7") << 7 << 0 << 0;
    QTest::newRow("surrounding text") << QStringLiteral("v10.20.30-rc4") << 10 << 20 << 30;
    QTest::newRow("fourth number ignored") << QStringLiteral("1.2.3.4") << 1 << 2 << 3;
    QTest::newRow("no numbers") << QStringLiteral("abc") << 0 << 0 << 0;
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
}

void TestVersion::fromText() {
    QFETCH(QString, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);

    // The text constructor sets no build: build stays 0 and buildText stays empty, which the last
    // check relies on.
    const DVersion version(text.toStdString());
    QCOMPARE(version.major, major);
    QCOMPARE(version.minor, minor);
    QCOMPARE(version.patch, patch);
    QCOMPARE(version.build, 0);
    const std::string expected =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    QCOMPARE(version.versionText, expected);
    QVERIFY(version.buildText.empty());
    // Without a build text the build is never appended.
    QCOMPARE(version.toString(true), expected);
}

// order is the sign of left compared with right: -1, 0 or 1.
void TestVersion::compare_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order");

    QTest::newRow("equal") << QStringLiteral("1.2.3") << QStringLiteral("1.2.3") << 0;
    QTest::newRow("missing patch is 0") << QStringLiteral("1.2") << QStringLiteral("1.2.0") << 0;
    // Parts compare as numbers, so 10 beats 9 even though "1.10" sorts before "1.9" as text.
    QTest::newRow("minor numerically") << QStringLiteral("1.10.0") << QStringLiteral("1.9.5") << 1;
    QTest::newRow("major first") << QStringLiteral("2.0.0") << QStringLiteral("1.99.99") << 1;
    QTest::newRow("patch last") << QStringLiteral("1.2.3") << QStringLiteral("1.2.4") << -1;
    QTest::newRow("minor before patch") << QStringLiteral("1.1.9") << QStringLiteral("1.2.0") << -1;
}

void TestVersion::compare() {
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);

    const DVersion a(left.toStdString());
    // The build is never compared: give the right side one.
    DVersion b(right.toStdString());
    b.setBuildFromDate("Oct 12 2021");

    // All relations are checked against the same order, two of them with the sides swapped, so the
    // operators must agree with each other.
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a < b, order < 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a > b, order > 0);
    QCOMPARE(a >= b, order >= 0);
    QCOMPARE(b == a, order == 0);
    QCOMPARE(b<a, order> 0);
}

// Rows give the numbers passed to isAtLeast on 1.2.3. atLeast is true when 1.2.3 is not older than
// them, comparing major, then minor, then patch.
void TestVersion::isAtLeast_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<bool>("atLeast");

    // Against 1.2.3.
    QTest::newRow("same") << 1 << 2 << 3 << true;
    QTest::newRow("older patch") << 1 << 2 << 2 << true;
    QTest::newRow("newer patch") << 1 << 2 << 4 << false;
    // 1.1.9: the lower minor decides before the higher patch is looked at.
    QTest::newRow("older minor, newer patch") << 1 << 1 << 9 << true;
    QTest::newRow("newer minor") << 1 << 3 << 0 << false;
    QTest::newRow("newer major") << 2 << 0 << 0 << false;
    QTest::newRow("older major") << 0 << 9 << 9 << true;
}

void TestVersion::isAtLeast() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(bool, atLeast);

    const DVersion version(1, 2, 3, "Oct 12 2021");
    QCOMPARE(version.isAtLeast(major, minor, patch), atLeast);
}

// isSet looks only at major and minor: 0.0.5 counts as unset while 0.1.0 counts as set.
void TestVersion::isSet_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("set");

    QTest::newRow("0.0.0") << QStringLiteral("0.0.0") << false;
    QTest::newRow("patch alone does not count") << QStringLiteral("0.0.5") << false;
    QTest::newRow("0.1.0") << QStringLiteral("0.1.0") << true;
    QTest::newRow("1.0.0") << QStringLiteral("1.0.0") << true;
}

void TestVersion::isSet() {
    QFETCH(QString, text);
    QFETCH(bool, set);

    QCOMPARE(DVersion(text.toStdString()).isSet(), set);
}

// set replaces the numbers and versionText but leaves build and buildText as the constructor made
// them.
void TestVersion::setKeepsBuild() {
    DVersion version(1, 1, 0, "Oct 12 2021");

    version.set(3, 4, 5);
    QCOMPARE(version.versionText, std::string("3.4.5"));
    QCOMPARE(version.build, 21285);
    QCOMPARE(version.toString(true), std::string("3.4.5.21285"));

    // Numbers left out of set become 0.
    version.set(7);
    QCOMPARE(version.toString(false), std::string("7.0.0"));
    QCOMPARE(version.buildText, std::string("21285"));

    // The text form of set parses like the text constructor, and toString can be called on its
    // result at once; the missing patch becomes 0.
    QCOMPARE(version.set(std::string("8.9")).toString(true), std::string("8.9.0.21285"));
    QCOMPARE(version.patch, 0);

    // Writing a member directly leaves versionText stale until updateText rebuilds it from all
    // three numbers.
    version.major = 4;
    version.updateText();
    QCOMPARE(version.versionText, std::string("4.9.0"));
}

// Both the copy constructor and assignment must carry build and buildText, not just the three
// numbers and versionText.
void TestVersion::copyKeepsEveryMember() {
    const DVersion source(1, 1, 0, "Oct 12 2021");
    const DVersion copy(source);
    QCOMPARE(copy.toString(true), std::string("1.1.0.21285"));
    QCOMPARE(copy.build, 21285);

    DVersion assigned(std::string("9.9.9"));
    assigned = source;
    QCOMPARE(assigned.toString(true), std::string("1.1.0.21285"));
    QCOMPARE(assigned.build, 21285);
}

// clear zeroes every number and also empties both texts, so the result counts as unset.
void TestVersion::clear() {
    DVersion version(1, 1, 0, "Oct 12 2021");
    version.clear();
    QCOMPARE(version.major, 0);
    QCOMPARE(version.minor, 0);
    QCOMPARE(version.patch, 0);
    QCOMPARE(version.build, 0);
    QVERIFY(version.versionText.empty());
    QVERIFY(version.buildText.empty());
    QVERIFY(!version.isSet());
}

void TestVersion::logInserter() {
    LogCapture capture(LOG_ERROR);
    {
        DLogScope log("TestVersion::logInserter");
        // The inserter writes the toString(true) form, so a dated version shows its build and a
        // text-built one does not.
        log(LOG_ERROR) << "version " << DVersion(1, 1, 0, "Oct 12 2021") << std::endl;
        log(LOG_ERROR) << "text " << DVersion(std::string("2.5")) << std::endl;
        // Below the threshold nothing at all is written.
        log(LOG_DEBUG) << DVersion(3, 0, 0, "Oct 12 2021") << std::endl;
    }
    // Each captured message is the text streamed before std::endl, without the line end, and only
    // the two LOG_ERROR lines appear.
    QCOMPARE(capture.messages(), std::vector<std::string>({"version 1.1.0.21285", "text 2.5.0"}));
}

// Runs every private slot in order under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
