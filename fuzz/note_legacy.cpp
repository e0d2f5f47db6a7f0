// The older notes file "user1-note.json", imported as the note manager does
// at its start: parsed, each note's text made HTML, and the notes written into
// an empty note table. The table is emptied again after each input.
#include "FuzzSupport.h"

#include "dovrel/notes/NoteLegacyJson.h"
#include "dovrel/notes/NoteStore.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = QFile::encodeName(legacyNoteJsonPath()).toStdString();
    if (!dvfuzz::writeFile(path, data, size)) {
        return 0;
    }
    int count = 0;
    QString error;
    importLegacyNoteJson(&count, &error);
    std::vector<NoteRecord> notes;
    if (loadAllNotes(notes)) {
        for (const NoteRecord &note : notes) {
            deleteNoteRow(note.note_id);
        }
    }
    QFile::remove(legacyNoteJsonPath());
    QFile::remove(legacyNoteJsonPath() + QStringLiteral(".migrated"));
    return 0;
}
