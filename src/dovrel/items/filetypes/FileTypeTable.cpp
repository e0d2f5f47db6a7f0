/*
 * Converts between JSON text and lists of file types and groups, and sorts extensions into three
 * fixed groups. Each parser first requires a JSON object, then hands its members to the readers,
 * which drop a malformed entry and go on with the next. Extensions pass through normalizeFileExt
 * on reading and on writing, so the saved text and the lists in memory agree on their spelling.
 * The sole lasting state is the three extension sets, built on first use and constant afterwards.
 */
#include "dovrel/items/filetypes/FileTypeTable.h"

#include "dovrel/items/layout/CompactJson.h"

#include <QSet>

#include <json/json.h>


namespace {

QSet<QString> makeSet(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *ext : list) {
        set.insert(QString::fromLatin1(ext));
    }
    return set;
}

const QSet<QString> &pictureExts()
{
    static const QSet<QString> set = makeSet({"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "ico",
                                              "svg", "heic", "heif", "avif", "psd", "raw", "jfif", "jxl", "emf",
                                              "wmf"});
    return set;
}

const QSet<QString> &archiveExts()
{
    static const QSet<QString> set = makeSet(
        {"zip", "rar", "7z", "tar", "gz", "bz2", "xz", "iso", "cab", "jar", "zst", "tgz", "lz", "lzma", "arj"});
    return set;
}

const QSet<QString> &documentExts()
{
    static const QSet<QString> set =
        makeSet({"txt", "md", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "csv", "rtf", "odt",
                 "ods", "odp", "epub", "mobi", "wps", "et", "dps", "html", "htm", "xml", "json", "log"});
    return set;
}

QString textOf(const Json::Value &value)
{
    return QString::fromStdString(value.asString());
}

// Appends the user groups of a "groups" array (id 5000 and up, name not blank).
void readGroups(const Json::Value &root, QList<FileTypeGroup> &groups)
{
    // The root is const here, so a missing "groups" yields a null value instead of adding a
    // member, and the array test then leaves the list as it was.
    const Json::Value &list = root["groups"];
    if (!list.isArray()) {
        return;
    }
    for (const Json::Value &entry : list) {
        if (!entry.isObject() || !entry["id"].isInt() || !entry["name"].isString()) {
            continue;
        }
        const int id = entry["id"].asInt();
        const QString name = textOf(entry["name"]).trimmed();
        // The lower bound keeps a table from redefining the built-in ids: an entry with id 2000 is
        // dropped, one with 5000 stays. Repeated ids are not merged.
        if (id >= kFirstUserFileGroup && !name.isEmpty()) {
            groups.append(FileTypeGroup{id, name, false});
        }
    }
}

// Appends the entries of an "items" array that have a non-empty extension.
void readItems(const Json::Value &list, QList<FileTypeItem> &items)
{
    for (const Json::Value &entry : list) {
        if (!entry.isObject() || !entry["ext"].isString()) {
            continue;
        }
        const Json::Value &type = entry["type"];
        const Json::Value &name = entry["name"];
        // A missing or null type or name is accepted and becomes 0 or an empty name below, but a
        // wrong kind, such as the text "2000" as type, drops the whole entry. isInt also rejects
        // numbers outside the range of int, so asInt cannot throw.
        if (!(type.isNull() || type.isInt()) || !(name.isNull() || name.isString())) {
            continue;
        }
        const QString ext = normalizeFileExt(textOf(entry["ext"]));
        if (!ext.isEmpty()) {
            items.append(FileTypeItem{ext, type.isNull() ? 0 : type.asInt(), name.isNull() ? QString() : textOf(name)});
        }
    }
}

// The older default form: "root": [{"id": group, "suffix": [...]}].
void readRootForm(const Json::Value &list, QList<FileTypeItem> &items)
{
    for (const Json::Value &entry : list) {
        if (!entry.isObject() || !entry["id"].isInt() || !entry["suffix"].isArray()) {
            continue;
        }
        const int id = entry["id"].asInt();
        for (const Json::Value &suffix : entry["suffix"]) {
            if (suffix.isString()) {
                // Going through the upsert keeps one item per extension, and the last group wins:
                // "png" under 2000 and later ".PNG" under 5000 leaves a single "png" with type
                // 5000.
                upsertFileTypeItem(items, textOf(suffix), id, QString());
            }
        }
    }
}

bool parseObject(const std::string &text, Json::Value &root)
{
    // Looking up a member by name is an error on an array or a plain value, so both parsers rely
    // on this object check before they use the root.
    return parseJsonDocument(text, root) && root.isObject();
}

} // namespace

QString normalizeFileExt(const QString &ext)
{
    // Dots and blanks go together from the front, so that what this gives
    // is normal already (" . png" would otherwise keep its blank, and read
    // back from the saved table as another extension).
    const QString out = ext.trimmed().toLower();
    // For " . png" the trim leaves ". png", the loop passes the dot and the blank, and lead stops
    // at 2, giving "png". Inner dots stay, as in "tar.gz", and "..." ends up empty, which callers
    // treat as no extension.
    int lead = 0;
    while (lead < out.size() && (out.at(lead) == QLatin1Char('.') || out.at(lead).isSpace())) {
        ++lead;
    }
    return out.mid(lead);
}

int builtinFileGroupOf(const QString &ext)
{
    // The lookup is exact, so "PNG" or ".png" would give 0; the caller normalizes first.
    if (pictureExts().contains(ext)) {
        return kFileGroupPictures;
    }
    if (archiveExts().contains(ext)) {
        return kFileGroupArchives;
    }
    if (documentExts().contains(ext)) {
        return kFileGroupDocuments;
    }
    return 0;
}

QList<FileTypeItem> builtinFileTypeItems()
{
    QList<FileTypeItem> items;
    const std::pair<int, const QSet<QString> *> groups[] = {
        {kFileGroupPictures, &pictureExts()}, {kFileGroupArchives, &archiveExts()}, {kFileGroupDocuments, &documentExts()}};
    for (const auto &group : groups) {
        QStringList exts(group.second->begin(), group.second->end());
        // A QSet has no defined order, so sorting gives the same list on every run.
        exts.sort();
        for (const QString &ext : exts) {
            items.append(FileTypeItem{ext, group.first, QString()});
        }
    }
    return items;
}

void upsertFileTypeItem(QList<FileTypeItem> &items, const QString &ext, int type, const QString &name)
{
    const QString normalized = normalizeFileExt(ext);
    if (normalized.isEmpty()) {
        return;
    }
    // A linear search that stops at the first match, so if the list already holds duplicates, the
    // later ones keep their old type.
    for (FileTypeItem &item : items) {
        if (item.ext == normalized) {
            item.type = type;
            // An empty name leaves the known one in place, so a source without names changes the
            // group alone.
            if (!name.isEmpty()) {
                item.name = name;
            }
            return;
        }
    }
    items.append(FileTypeItem{normalized, type, name});
}

bool parseDefaultFileTypeTable(const std::string &text, QList<FileTypeItem> &items, QList<FileTypeGroup> &groups)
{
    Json::Value root;
    if (!parseObject(text, root)) {
        return false;
    }
    // Groups are read before the items are checked, so they stay in the caller's list even when
    // this returns false.
    readGroups(root, groups);
    // An "items" array takes precedence even when it is empty; "root" is then not consulted and
    // the result depends on what the list held before.
    if (root["items"].isArray()) {
        readItems(root["items"], items);
    } else if (root["root"].isArray()) {
        readRootForm(root["root"], items);
    } else {
        return false;
    }
    return !items.isEmpty();
}

bool parseUserFileTypeTable(const std::string &text, QList<FileTypeItem> &items, QList<FileTypeGroup> &groups)
{
    Json::Value root;
    if (!parseObject(text, root)) {
        return false;
    }
    // Clearing waits until the text has parsed, so malformed text leaves both lists untouched.
    // Without an "items" array, the groups are replaced but the items are not.
    groups.clear();
    readGroups(root, groups);
    if (!root["items"].isArray()) {
        return false;
    }
    items.clear();
    readItems(root["items"], items);
    // An empty "items" array is a valid user table, unlike in the default form, so a user who
    // saved no types gets an empty table back.
    return true;
}

std::string userFileTypeTableText(const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups,
                                  QList<FileTypeItem> &keptItems, QList<FileTypeGroup> &keptGroups)
{
    // The output lists must be different objects from the inputs, since they are emptied before
    // the inputs are read.
    keptItems.clear();
    keptGroups.clear();
    Json::Value itemList(Json::arrayValue);
    for (const FileTypeItem &item : items) {
        const QString ext = normalizeFileExt(item.ext);
        if (ext.isEmpty()) {
            continue;
        }
        // Items of type 0 are kept and written too, and the input order is preserved; duplicates
        // are not merged.
        keptItems.append(FileTypeItem{ext, item.type, item.name});
        Json::Value entry(Json::objectValue);
        entry["ext"] = ext.toStdString();
        entry["type"] = item.type;
        if (!item.name.isEmpty()) {
            entry["name"] = item.name.toStdString();
        }
        itemList.append(entry);
    }
    Json::Value groupList(Json::arrayValue);
    for (const FileTypeGroup &group : groups) {
        const QString name = group.name.trimmed();
        // Built-in groups are left out because the reader would reject their ids anyway; only user
        // groups survive a save and reload.
        if (group.builtin || group.id < kFirstUserFileGroup || name.isEmpty()) {
            continue;
        }
        keptGroups.append(FileTypeGroup{group.id, name, false});
        Json::Value entry(Json::objectValue);
        entry["id"] = group.id;
        entry["name"] = name.toStdString();
        groupList.append(entry);
    }
    Json::Value root(Json::objectValue);
    // Neither parser here looks at this number.
    root["version"] = 2;
    root["groups"] = groupList;
    root["items"] = itemList;

    // The styled form ends with a line feed.
    return Json::StyledWriter().write(root);
}
