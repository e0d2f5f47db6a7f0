#pragma once
// What a start carries over from older versions, and where crash dumps go.
#include <QString>

// Settings file of an older version (`oldFile`) and the current one
// ("dvconfig.dat" in `dataRoot`): copied over when only the old one exists;
// when both exist the old one is renamed to "<old>.migrated" unless that name
// is taken already. Failures are ignored.
void migrateOldSettingsFile(const QString &oldFile, const QString &dataRoot);
// The older version's settings file: "dovrel64/dvconfig.dat" in the local
// application-data folder.
QString oldSettingsFilePath();

// "Dump" in the data folder, else "Dump" in the toolkit's application-local
// data folder; created with its parents. The path is returned (and should be
// used) even when neither could be created.
QString chooseDumpFolder(const QString &dataRoot);

// The autostart entry written by older versions under "dovrel64" moves to
// "Dovrel" (an existing "Dovrel" entry keeps its value).
void migrateAutostartEntry();
