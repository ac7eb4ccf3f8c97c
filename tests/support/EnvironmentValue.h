#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable of this process for as long as it lives; an empty value unsets it.
class EnvironmentValue {
public:
    EnvironmentValue(const char* nameIn, const QByteArray& value)
        : name(nameIn), before(qgetenv(nameIn)), had(qEnvironmentVariableIsSet(nameIn)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue() {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name;
    QByteArray before;
    bool had;
};
