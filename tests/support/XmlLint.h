#pragma once

#include <QByteArray>
#include <QString>

// libxml2's reader, through xmllint, on bytes the program wrote or reads: how every other XML
// reader reads them.
namespace XmlLint {

// The string value of an XPath expression over the document; false when libxml2 refuses the
// document or the expression.
bool stringValue(const QByteArray& document, const QString& xpath, QString& value);

// Where libxml2 refuses the document, as xmllint tells it: the line, and the column its caret
// points at under the line it quotes, in UTF-16 units as the program counts (a line is quoted from
// its start only within 80 bytes of the place); false when it reads the document.
bool refusedAt(const QByteArray& document, int& line, int& column);

} // namespace XmlLint
