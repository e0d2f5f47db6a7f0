/*
 * Brings the notes of an old JSON file into the note table. importLegacyNoteJson goes on only when
 * the table is empty, reads and parses the whole file, saves the records together and only then
 * moves the file aside, so a failure on the way leaves the file for another try. Parsing is
 * lenient with single members and elements but strict about the outer shape.
 */
#include "dovrel/notes/NoteLegacyJson.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/notes/NoteStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <json/json.h>

#include <exception>
#include <memory>

namespace {

// The translation context is "NoteStore", not the name of this struct, so its texts are looked up
// there.
struct NoteLegacyTexts {
    Q_DECLARE_TR_FUNCTIONS(NoteStore)
};

// `object` must be a JSON object, as looking up a name in an array or a number is an error in the
// library. A missing member reads as null and gives an empty string here.
QString stringMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// A missing member and a number written as text, such as "12", both give 0.
std::int64_t int64Member(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isInt64() ? value.asInt64() : 0;
}

// Only a real JSON true counts; the number 1 gives false.
bool boolMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isBool() && value.asBool();
}

NoteRecord recordFromJson(const Json::Value &element)
{
    NoteRecord record;
    const Json::Value &id = element["id"];
    // A numeric id is not converted: note_id stays unset and parseLegacyNoteJson drops the record.
    if (id.isString()) {
        record.note_id = id.asString();
    }
    record.title = stringMember(element, "title");
    record.content = legacyTextToHtml(stringMember(element, "content"));
    const Json::Value &color = element["color"];
    // isInt() comes first because asInt() throws on a value it cannot convert. An index out of
    // range, such as -1, leaves the record's default colour.
    if (color.isInt() && color.asInt() >= 0 && color.asInt() < kNoteColorCount) {
        record.color_index = color.asInt();
    }
    const Json::Value &geo = element["geo"];
    if (geo.isString()) {
        parseRectText(geo.asString(), record.rect);
    }
    record.is_top = boolMember(element, "top");
    record.is_locked = boolMember(element, "locked");
    record.create_time = int64Member(element, "create");
    record.update_time = int64Member(element, "update");
    // A note with a create time of 1700 and no update time gets 1700 for both.
    if (record.update_time == 0) {
        record.update_time = record.create_time;
    }
    return record;
}

} // namespace

QString legacyNoteJsonPath()
{
    return userDataDir() + QStringLiteral("/user%1-note.json").arg(1);
}

QString legacyTextToHtml(const QString &text)
{
    if (text.isEmpty()) {
        return text;
    }
    QString out = text;
    // The pair goes first: if single carriage returns were replaced before it, one Windows line
    // end would become two breaks. Escaping has to come before the breaks are inserted, or their
    // tags would be escaped too and show as text.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out = out.toHtmlEscaped(); // & < > and the double quote
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

bool parseLegacyNoteJson(const QByteArray &text, std::vector<NoteRecord> *out)
{
    if (!out || text.isEmpty()) {
        return false;
    }
    Json::CharReaderBuilder builder; // default features: comments allowed
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
    } catch (const std::exception &) {
        parsed = false; // the reader throws on nesting beyond its depth limit
    }
    if (!parsed) {
        return false;
    }
    // The object test guards the lookup after it, which is an error on an array.
    if (!root.isObject() || !root["notes"].isArray()) {
        return false;
    }
    // `out` is cleared only now, so a false return leaves the caller's list as it was. An empty
    // "notes" array is a success with no records.
    out->clear();
    for (const Json::Value &element : root["notes"]) {
        if (!element.isObject()) {
            continue;
        }
        NoteRecord record = recordFromJson(element);
        if (!record.note_id.empty()) {
            out->push_back(std::move(record));
        }
    }
    return true;
}

bool importLegacyNoteJson(int *count, QString *errorText)
{
    if (count) {
        *count = 0;
    }
    if (!ensureNoteTable(errorText)) {
        return false;
    }
    // Notes already in the table end the import before the file is looked at, so old notes are not
    // mixed into current ones.
    if (queryInt("SELECT COUNT(*) FROM note;") > 0) {
        return true;
    }
    const QString path = legacyNoteJsonPath();
    const QFileInfo info(path);
    // No file, or an empty one, is the normal case where there is nothing to bring over, not an
    // error.
    if (!info.exists() || info.size() <= 0) {
        return true;
    }
    QByteArray bytes;
    if (!readWholeFile(path, bytes, qint64(kDocumentMaxBytes))) {
        if (errorText) {
            *errorText = NoteLegacyTexts::tr("读取旧便签文件失败");
        }
        return false;
    }
    std::vector<NoteRecord> records;
    if (!parseLegacyNoteJson(bytes, &records)) {
        if (errorText) {
            *errorText = NoteLegacyTexts::tr("旧便签数据无法解析，本次未导入(文件已保留)");
        }
        return false;
    }
    if (!saveAllNotes(records, errorText)) {
        return false;
    }
    const QString migrated = path + QStringLiteral(".migrated");
    // QFile::rename does not overwrite, so a ".migrated" file left from before has to go first.
    QFile::remove(migrated);
    if (!QFile::rename(path, migrated)) {
        // If the file kept its name, a later call that finds the table empty would bring the old
        // notes back.
        QFile::remove(path);
    }
    if (count) {
        *count = static_cast<int>(records.size());
    }
    return true;
}
