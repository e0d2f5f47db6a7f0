#pragma once
// The note store: the table "note" of the shared user database "dovrel.db".
//
// A few free functions around one module-wide holder on the shared connection
// (taken by ensureNoteTable, given back by closeNoteStore). Rows hold global
// screen coordinates; records hold desktop-layer coordinates, converted with
// the virtual-desktop origin at each write and read. Every function returns
// false on failure with a user-facing text in `errorText` (when given):
// SQLite's own message when it has one, else the fixed text of the step.
// GUI thread only.
#include "dovrel/notes/NoteRecord.h"

#include <QString>

#include <string>
#include <vector>

// Takes the store's holder on the shared connection (once per process after
// the first success), creates the table and its index, adds the columns that
// older tables lack, and copies the rows of the older "notes.db" once.
bool ensureNoteTable(QString *errorText = nullptr);

// Inserts or replaces one record by its id (every column, create_time
// included). Needs ensureNoteTable first; without the holder it fails.
bool upsertNote(const NoteRecord &record, QString *errorText = nullptr);

// Replaces `out` with every stored note, newest update first. A read that
// fails part-way reports failure and leaves `out` empty, so that callers
// never act on a partial list.
bool loadAllNotes(std::vector<NoteRecord> &out, QString *errorText = nullptr);

// Writes every record with an id in one IMMEDIATE transaction; one failed
// write rolls all of them back.
bool saveAllNotes(const std::vector<NoteRecord> &records, QString *errorText = nullptr);

// Removes the row of `noteId`; an empty id or a missing row succeeds.
bool deleteNoteRow(const std::string &noteId, QString *errorText = nullptr);

// Gives the store's holder back; the shared connection closes with its last holder.
void closeNoteStore();

// Whether table "note" has a column of that name (ASCII case ignored).
bool noteTableHasColumn(const std::string &column);

// The legacy database file: the user data folder followed by "/notes.db".
QString legacyNoteDatabasePath();
