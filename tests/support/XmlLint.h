#pragma once

#include <QByteArray>
#include <QString>

// libxml2's reader, through xmllint, on bytes the program wrote or reads: how every other XML
// reader reads them.
namespace XmlLint {

// The string value of an XPath expression over the document; false when libxml2 refuses the
// document or the expression.
bool stringValue(const QByteArray& document, const QString& xpath, QString& value);

} // namespace XmlLint
