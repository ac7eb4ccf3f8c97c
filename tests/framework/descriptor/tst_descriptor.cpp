#include "framework/platform/DUniqueFd.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

int openNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Nothing else in this process opens descriptors meanwhile, so a closed number stays free.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class TestDescriptor : public QObject {
    Q_OBJECT

private slots:
    void closesWhenDestroyed();
    void reset();
    void releaseKeepsOpen();
    void movesTransferOwnership();
    void closeReportsError();
    void keepsErrno();
};

void TestDescriptor::closesWhenDestroyed() {
    int number = -1;
    {
        const DUniqueFd fd(openNull());
        QVERIFY(fd.valid());
        QVERIFY(bool(fd));
        number = fd.get();
        QVERIFY(isOpen(number));
    }
    QVERIFY(!isOpen(number));

    const DUniqueFd none;
    QVERIFY(!none.valid());
    QVERIFY(!none);
    QCOMPARE(none.get(), -1);
}

void TestDescriptor::reset() {
    DUniqueFd fd(openNull());
    const int first = fd.get();
    const int second = openNull();
    fd.reset(second);
    QVERIFY(!isOpen(first));
    QVERIFY(isOpen(second));
    QCOMPARE(fd.get(), second);
    // The one held again is not closed under the owner.
    fd.reset(second);
    QVERIFY(isOpen(second));
    fd.reset();
    QVERIFY(!isOpen(second));
    QVERIFY(!fd.valid());
}

void TestDescriptor::releaseKeepsOpen() {
    int number = -1;
    {
        DUniqueFd fd(openNull());
        const int held = fd.get();
        number = fd.release();
        QCOMPARE(number, held);
        QVERIFY(!fd.valid());
    }
    QVERIFY(isOpen(number));
    ::close(number);
}

void TestDescriptor::movesTransferOwnership() {
    DUniqueFd source(openNull());
    const int first = source.get();
    DUniqueFd moved(std::move(source));
    QVERIFY(!source.valid());
    QCOMPARE(moved.get(), first);
    source.reset();
    QVERIFY(isOpen(first));

    DUniqueFd target(openNull());
    const int replaced = target.get();
    target = std::move(moved);
    QVERIFY(!moved.valid());
    QCOMPARE(target.get(), first);
    QVERIFY(!isOpen(replaced));
    QVERIFY(isOpen(first));

    DUniqueFd& same = target;
    target = std::move(same);
    QCOMPARE(target.get(), first);
    QVERIFY(isOpen(first));

    target = DUniqueFd();
    QVERIFY(!isOpen(first));
}

void TestDescriptor::closeReportsError() {
    int error = -1;
    DUniqueFd fd(openNull());
    const int number = fd.get();
    QVERIFY(fd.close(error));
    QCOMPARE(error, 0);
    QVERIFY(!fd.valid());
    QVERIFY(!isOpen(number));
    // Nothing held: nothing to fail.
    QVERIFY(fd.close(error));
    QCOMPARE(error, 0);

    // A number that is no descriptor any more is the one close failure a test can make here.
    fd.reset(openNull());
    ::close(fd.get());
    QVERIFY(!fd.close(error));
    QCOMPARE(error, EBADF);
    QVERIFY(!fd.valid());
}

void TestDescriptor::keepsErrno() {
    {
        const DUniqueFd fd(openNull());
        errno = ENOSPC;
    }
    QCOMPARE(errno, ENOSPC);
    DUniqueFd fd(openNull());
    // Even a close that fails leaves errno to the call before it.
    ::close(fd.get());
    errno = ENOENT;
    fd.reset();
    QCOMPARE(errno, ENOENT);
}

QTEST_GUILESS_MAIN(TestDescriptor)
#include "tst_descriptor.moc"
