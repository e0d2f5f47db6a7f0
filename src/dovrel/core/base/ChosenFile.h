#pragma once
// Files the user names (a save dialog's target) written where the user meant,
// and the reason a file operation failed as the user reads it.
#include "platform/Error.h"

#include <QString>

class QByteArray;

// Writes `bytes` to the file the user chose through platform::writeUserChosenFile:
// through the user's own link, created or emptied and written, never waiting
// on a pipe. False with the reason (fileErrorReason) in `why` on failure; where
// the folder the file would go into (through the user's links) is missing, the
// reason names that folder.
bool writeChosenFile(const QString &path, const QByteArray &bytes, QString *why = nullptr);

// A short sentence saying why a file operation failed with `err` ("拒绝访问。",
// "磁盘空间不足。", ...); the number itself for an error without a sentence.
QString fileErrorReason(platform::Error err);
