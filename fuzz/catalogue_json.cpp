// The index documents of the two online catalogues (screen-saver presets and
// themes) as the settings centre reads what the server sends, with the paths
// and ids each entry names checked as an install checks them. What it
// promises, judged by Qt's JSON reader on the same bytes: the entries are the
// items of the catalogue's array, in order, that have an id that is a plain
// name (no separator, colon or "..", no leading dot, not "covers"), a name,
// an entry file that stays in the entry's folder where one is given and at
// least one such file; each with the texts Qt reads.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/settings/stores/CatalogueStore.h"

#include <QJsonArray>

namespace catalogue_json_target {

namespace {

QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

bool staysInside(const QString &path)
{
    return !path.isEmpty() && path != "." && !path.startsWith('/') && !path.contains('\\') && !path.contains(':') &&
           !path.contains("..");
}

bool plainName(const QString &id)
{
    return staysInside(id) && !id.contains('/') && !id.startsWith('.') && id != "covers";
}

void check(bool ok, const QString &what)
{
    if (!ok) {
        dvfuzz::broken("catalogue_json", what.toStdString());
    }
}

// The entries as Qt reads the items; `parsed` and `entries` are ours.
void judge(const catalogue::CatalogueKind &kind, const QByteArray &document, bool parsed,
           const QVector<catalogue::CatalogueEntry> &entries)
{
    QJsonObject root;
    if (!dvfuzz::judgedObject(document, root)) {
        return;
    }
    int next = 0;
    for (const QJsonValue &value : root.value(QLatin1String(kind.rootMember)).toArray()) {
        const QJsonObject item = value.toObject();
        const QString id = text(item, "id"), name = text(item, "name"), entry = text(item, "entry");
        if (!plainName(id) || name.isEmpty() || (!entry.isEmpty() && !staysInside(entry))) {
            continue;
        }
        QStringList paths;
        for (const QJsonValue &file : item.value("files").toArray()) {
            if (staysInside(text(file.toObject(), "path"))) {
                paths << text(file.toObject(), "path");
            }
        }
        if (paths.isEmpty()) {
            continue;
        }
        check(next < entries.size(), "an item Qt reads is not among the entries: " + id);
        const catalogue::CatalogueEntry &ours = entries.at(next++);
        const QString version = kind.trimVersion ? text(item, "version").trimmed() : text(item, "version");
        check(ours.id == id && ours.name == name && ours.desc == text(item, "desc") && ours.version == version &&
                  ours.cover == text(item, "cover") && (entry.isEmpty() || ours.entry == entry),
              "an entry is not the item Qt reads: " + id);
        QStringList ourPaths;
        for (const catalogue::CatalogueFile &file : ours.files) {
            ourPaths << file.path;
        }
        check(ourPaths == paths, "an entry's files are not those Qt reads: " + id);
    }
    check(next == entries.size(), "an entry is none of the items Qt reads");
    check(parsed == (next > 0), "the index was read with no entry, or refused with one");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace catalogue;
    const QByteArray document(reinterpret_cast<const char *>(data), int(size));
    for (const CatalogueKind *kind : {&saverKind(), &themeKind()}) {
        QJsonObject object;
        QString why;
        readJsonObject(*kind, document, &object, &why);
        QVector<CatalogueEntry> entries;
        QString error;
        const bool parsed = parseIndex(*kind, document, &entries, &error);
        judge(*kind, document, parsed, entries);
        if (!parsed) {
            continue;
        }
        // What an install joins to the catalogue's folders passes the store's own checks.
        for (const CatalogueEntry &entry : entries) {
            check(isSafeStoreId(entry.id) && staysInside(entry.id), "an entry's id fails the store's check: " + entry.id);
            check(isSafeStorePath(entry.entry) && staysInside(entry.entry),
                  "an entry's entry file fails the store's check: " + entry.entry);
            coverUrl(*kind, entry);
            for (const CatalogueFile &file : entry.files) {
                check(isSafeStorePath(file.path) && staysInside(file.path),
                      "an entry's file fails the store's check: " + file.path);
                fileUrl(*kind, entry.id, file.path);
            }
        }
    }
    return 0;
}

} // namespace catalogue_json_target
