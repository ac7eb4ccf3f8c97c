#pragma once

// Lets QCOMPARE print std::string values. Include it in one test source only.

#include <QtTest>

#include <string>

namespace QTest {
template <> inline char* toString(const std::string& value) {
    return qstrdup(value.c_str());
}
} // namespace QTest
