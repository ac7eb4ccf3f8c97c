#pragma once

// Header-only: whether a process the test started, directly or through a script, has ended, and
// an end for those that a failed test would leave running.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <functional>
#include <utility>

#include <sys/types.h>

// Gone, or only waiting to be released by whoever inherited it.
inline bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
    return state == 'Z' || state == 'X';
}

// Ends whatever of the processes that pids names still runs when the test ends, however it ends: a
// script left running by a failed test must not outlive it.
class EndsAtTestEnd {
public:
    explicit EndsAtTestEnd(std::function<QList<qint64>()> pidsIn) : pids(std::move(pidsIn)) {}
    ~EndsAtTestEnd() {
        for (qint64 pid : pids()) {
            if (pid > 0 && !processEnded(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    EndsAtTestEnd(const EndsAtTestEnd&) = delete;
    EndsAtTestEnd& operator=(const EndsAtTestEnd&) = delete;

private:
    std::function<QList<qint64>()> pids;
};
