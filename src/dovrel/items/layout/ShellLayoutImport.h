#pragma once
// Takes over the shell's own desktop arrangement into a desk layout record.
#include <QMap>
#include <QString>

class JSDeskNode;

// Appends one screen built from the shell's desktop view to `out`: the primary
// screen, the cell size for the shell's icon size, and every item of the view
// at its shell position, except those whose item key is in `skipKeys`. Sets
// the record's view type to the shell's icon size. False when the view cannot
// be reached. Runs on a worker thread.
bool importExplorerDesktopLayout(JSDeskNode *out, const QMap<QString, int> *skipKeys = nullptr);
