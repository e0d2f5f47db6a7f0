#pragma once
// The notes of the older JSON file "user1-note.json" in the user data folder:
// read once into an empty note table, then renamed with ".migrated". The file
// itself is never written. GUI thread only.
#include "dovrel/notes/NoteRecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The legacy file: the user data folder followed by "/user1-note.json".
QString legacyNoteJsonPath();

// Brings the legacy file's notes into the note table when the table is empty
// and the file exists with some content. `count` (optional) receives the
// number imported, 0 when none. A file that cannot be read or parsed, or whose
// notes cannot be written, fails and stays in place.
bool importLegacyNoteJson(int *count = nullptr, QString *errorText = nullptr);

// Parses the legacy text (UTF-8; comments allowed) into `out`: an object
// whose member "notes" is an array. False for an empty text, a parse error or
// another shape. Elements that are not objects, and those without an id, are
// skipped; a member of the wrong type takes its default.
bool parseLegacyNoteJson(const QByteArray &text, std::vector<NoteRecord> *out);

// The plain text of a legacy note as HTML: line ends unified to "\n",
// & < > " escaped, each "\n" turned into "<br>".
QString legacyTextToHtml(const QString &text);
