#pragma once
// The records of the file-type table and its two text forms: the default
// table as it is downloaded and the user table as it is saved. Pure
// functions, safe on any thread.
//
// User table: {"version": 2, "groups": [{"id", "name"}], "items": [{"ext",
// "type", "name"}]} ("name" of an item left out when empty), written with
// three-space indentation and members in key order. The default table has the
// same "groups" and "items", or instead of "items" the older form
// "root": [{"id": group, "suffix": [extensions]}]. Entries of an unexpected
// kind (a text where a number belongs, an object where a text belongs) are
// skipped.
#include <QList>
#include <QString>

#include <string>

struct FileTypeItem {
    QString ext;  // normalized extension
    int type = 0; // group id; 0 means no group
    QString name; // display name of the type, may be empty
};

struct FileTypeGroup {
    int id = 0;
    QString name;
    bool builtin = false; // only the three built-in groups
};

inline bool operator==(const FileTypeItem &a, const FileTypeItem &b)
{
    return a.ext == b.ext && a.type == b.type && a.name == b.name;
}
inline bool operator==(const FileTypeGroup &a, const FileTypeGroup &b)
{
    return a.id == b.id && a.name == b.name && a.builtin == b.builtin;
}

// The built-in groups and the first id of a user-defined group.
constexpr int kFileGroupPictures = 2000;
constexpr int kFileGroupArchives = 3000;
constexpr int kFileGroupDocuments = 4000;
constexpr int kFirstUserFileGroup = 5000;

// Trimmed, lower case, every leading "." (and blank between them) removed;
// normalizing the result again changes nothing.
QString normalizeFileExt(const QString &ext);

// The built-in group of a normalized extension (pictures, archives,
// documents, looked up in that order), or 0.
int builtinFileGroupOf(const QString &ext);

// Every extension of the built-in groups as an item without a name, group by group.
QList<FileTypeItem> builtinFileTypeItems();

// Sets the type (and a non-empty name) of the item with the normalized
// extension, or appends a new item; an empty extension does nothing.
void upsertFileTypeItem(QList<FileTypeItem> &items, const QString &ext, int type, const QString &name);

// Reads a downloaded default table, appending to `items` and `groups`. True
// when `items` is not empty afterwards.
bool parseDefaultFileTypeTable(const std::string &text, QList<FileTypeItem> &items,
                               QList<FileTypeGroup> &groups);

// Reads a user table: `groups` and `items` are replaced. False when the text
// is no JSON object or has no "items" array; `groups` is already read then.
bool parseUserFileTypeTable(const std::string &text, QList<FileTypeItem> &items, QList<FileTypeGroup> &groups);

// The user table's text for these lists (with a final line feed). `keptItems`
// and `keptGroups` receive what the text holds: items with a non-empty
// normalized extension, user groups (id 5000 and up) with a trimmed, non-empty name.
std::string userFileTypeTableText(const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups,
                                  QList<FileTypeItem> &keptItems, QList<FileTypeGroup> &keptGroups);
