#pragma once
// The file version of one of our programs: the build puts a note section
// ".note.dovrel.version" (owner "Dovrel", four 32-bit numbers) into each of
// them. Read with bounded reads of the file alone: nothing is loaded or run.
#include <QString>

// "major.minor.patch.build", or empty for a missing, non-ELF, truncated or
// unnoted file.
QString readElfVersionNote(const QString &path);
