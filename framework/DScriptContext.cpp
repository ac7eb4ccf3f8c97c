/*
 * Gathers key/value-list parameters in two parallel vectors and serializes them as one XML string,
 * which is written either to a path or to an open stream. addParameterValue keeps the keys unique
 * and in first-seen order.
 */
#include "framework/DScriptContext.h"

#include "framework/DLogScope.h"
#include "framework/platform/PlatformFile.h"

#include <memory>

DScriptContext::DScriptContext() = default;

DScriptContext::~DScriptContext() = default;

void DScriptContext::addParameterValue(const std::string& key, const std::string& value) {
    DLogScope log("DScriptContext::addParameterValue");
    // The lookup is linear over keys, so the cost of each added value grows with the number of
    // distinct keys.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            values[i].push_back(value);
            return;
        }
    }
    keys.push_back(key);
    values.push_back(std::vector<std::string>(1, value));
}

namespace {

std::string contextXml(const std::vector<std::string>& keys,
                       const std::vector<std::vector<std::string>>& values) {
    // The element order here is the one the scripts read; key text is inserted raw, not even
    // wrapped in CDATA.
    std::string xml = "<scriptcontext><parameters>";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        xml += "<parameter><key>";
        xml += keys[i];
        xml += "</key><values>";
        for (const std::string& value : values[i]) {
            xml += "<value><![CDATA[";
            // Values sit inside CDATA, so any bytes except "]]>" can stand as they are.
            xml += value;
            xml += "]]></value>";
        }
        xml += "</values></parameter>";
    }
    xml += "</parameters></scriptcontext>";
    return xml;
}

} // namespace

bool DScriptContext::write(const std::string& path) const {
    int error = 0;
    const std::unique_ptr<std::ostream> out = platform::openRegularOutputStream(path, error);
    // A stream that could not be opened gives false without anything being written.
    return out && write(*out);
}

bool DScriptContext::write(std::ostream& out) const {
    const std::string xml = contextXml(keys, values);
    out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    // The flush comes before the fail() check, so a write error held in the buffer is still
    // reported.
    out.flush();
    return !out.fail();
}
