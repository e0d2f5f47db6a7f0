// The older notes file "user1-note.json", imported as the note manager does
// at its start: parsed, each note's text made HTML, and the notes written into
// an empty note table. The table is emptied again after each input.
// What it promises, judged by Qt's own JSON reader where it reads the same
// bytes as the file's shape (an object whose "notes" is an array): the import
// succeeds, and every note with an id is in the table with its title and its
// text (line ends made "\n"), the HTML undone, and no other note is there.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/notes/NoteLegacyJson.h"
#include "dovrel/notes/NoteStore.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace note_legacy_target {

namespace {

void check(bool ok, const QString &what)
{
    if (!ok) {
        dvfuzz::broken("note_legacy", what.toStdString());
    }
}

// The plain text of a stored note's HTML: the inverse of the import's escape.
QString plainOfHtml(QString html)
{
    html.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html;
}

// The notes Qt reads from the bytes by id; false when Qt reads no such file
// or names an id twice (which of the two the table keeps is no promise).
bool judgedNotes(const QByteArray &bytes, QHash<QString, QJsonObject> &notes)
{
    QJsonObject parsed;
    const bool judged = dvfuzz::judgedObject(bytes, parsed);
    const QJsonValue list = parsed.value(QStringLiteral("notes"));
    if (!judged || !list.isArray()) {
        return false;
    }
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject note = value.toObject();
        const QString id = note.value(QStringLiteral("id")).toString();
        if (id.isEmpty()) {
            continue;
        }
        if (notes.contains(id)) {
            return false;
        }
        notes.insert(id, note);
    }
    return true;
}

} // namespace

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
    const bool imported = importLegacyNoteJson(&count, &error);
    std::vector<NoteRecord> notes;
    const bool loaded = loadAllNotes(notes);

    QHash<QString, QJsonObject> expected;
    if (judgedNotes(QByteArray(reinterpret_cast<const char *>(data), int(size)), expected)) {
        check(imported, QStringLiteral("a file Qt reads is not imported: ") + error);
        check(loaded, QStringLiteral("the note table does not read back"));
        check(count == expected.size() && int(notes.size()) == expected.size(),
              QStringLiteral("%1 notes in the file, %2 counted, %3 in the table")
                  .arg(expected.size())
                  .arg(count)
                  .arg(notes.size()));
        for (const NoteRecord &note : notes) {
            const QString id = QString::fromStdString(note.note_id);
            check(expected.contains(id), QStringLiteral("a note the file does not hold: ") + id);
            const QJsonObject given = expected.value(id);
            QString text = given.value(QStringLiteral("content")).toString();
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            check(note.title == given.value(QStringLiteral("title")).toString(),
                  QStringLiteral("a note's title changed: ") + id);
            check(plainOfHtml(note.content) == text, QStringLiteral("a note's text changed: ") + id);
        }
    }

    if (loaded) {
        for (const NoteRecord &note : notes) {
            deleteNoteRow(note.note_id);
        }
    }
    QFile::remove(legacyNoteJsonPath());
    QFile::remove(legacyNoteJsonPath() + QStringLiteral(".migrated"));
    return 0;
}

} // namespace note_legacy_target
