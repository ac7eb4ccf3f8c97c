#pragma once

#include <QString>

// Puts something other than a folder of ours at a folder's name, as another local user or a careless
// deployer would: "other user" (a folder another user made first, holding a file of theirs), "link"
// (a link to a folder of ours elsewhere) or "file" (a plain file).
namespace PlantedFolder {

enum Result { Planted, Failed, NeedsRoot };

// root: the fixture's folder; relative: the name below it, whose parent is made when missing. For
// "other user" root is opened to others (0755) and the parent to all with the sticky bit, as /tmp is.
Result plant(const QString& kind, const QString& root, const QString& relative);

// The folder a planted "link" leads to, below root; it holds the file keptFile().
QString linkTarget(const QString& root);
// The file that each planted thing holds or leads to, which must stay.
QString keptFile(const QString& kind, const QString& root, const QString& relative);

} // namespace PlantedFolder
