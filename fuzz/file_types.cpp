// The file-type tables: the default table as it is downloaded and the user
// table as the program saved it, each read, written as the user table and
// read again. The first byte says which of the two the rest is. What they
// promise: the user table written for what was read reads back as exactly
// what the writer says it kept, and writing that again gives the same text;
// an extension, once normal, stays as it is when normalized again (the input
// itself is tried as one). Seeds and fuzz/dict/file_types.dict give the
// fuzzer extensions with blanks and dots around them. And a user table Qt's
// JSON writer makes of the fuzz bytes (user groups, items of normal
// extensions in any group, with and without names) reads as exactly those
// groups and items.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/items/filetypes/FileTypeTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace file_types_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("file_types", what);
    }
}

void roundTrip(const QList<FileTypeItem> &items, const QList<FileTypeGroup> &groups)
{
    QList<FileTypeItem> keptItems;
    QList<FileTypeGroup> keptGroups;
    const std::string text = userFileTypeTableText(items, groups, keptItems, keptGroups);
    QList<FileTypeItem> readItems;
    QList<FileTypeGroup> readGroups;
    check(parseUserFileTypeTable(text, readItems, readGroups), "the written user table does not read");
    check(readItems == keptItems, "the written items read back otherwise");
    check(readGroups == keptGroups, "the written groups read back otherwise");
    QList<FileTypeItem> againItems;
    QList<FileTypeGroup> againGroups;
    check(userFileTypeTableText(readItems, readGroups, againItems, againGroups) == text,
          "writing what was read back gives another text");
    for (const FileTypeItem &item : readItems) {
        check(!item.ext.isEmpty() && normalizeFileExt(item.ext) == item.ext, "an item's extension is not normal");
    }
}


void checkGeneratedTable(const std::uint8_t *data, std::size_t size)
{
    static const int types[] = {kFileGroupPictures, kFileGroupArchives, kFileGroupDocuments, kFirstUserFileGroup,
                                kFirstUserFileGroup + 1, 0};
    dvfuzz::ByteSource bytes(data, size);
    QList<FileTypeGroup> groups;
    QJsonArray groupList;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        FileTypeGroup group;
        group.id = kFirstUserFileGroup + groups.size();
        group.name = QStringLiteral("g") + QString::fromStdString(bytes.utf8Text(10)).trimmed();
        groups << group;
        groupList.append(QJsonObject{{QStringLiteral("id"), group.id}, {QStringLiteral("name"), group.name}});
    }
    QList<FileTypeItem> items;
    QJsonArray itemList;
    for (unsigned i = bytes.below(6); i > 0; --i) {
        FileTypeItem item;
        item.ext = QStringLiteral("x") + QString::number(items.size()) +
                   QString::fromStdString(bytes.textFrom("abcdefghijklmnopqrstuvwxyz0123456789-_", 5));
        item.type = bytes.pick(types);
        QJsonObject json{{QStringLiteral("ext"), item.ext}, {QStringLiteral("type"), item.type}};
        if (bytes.flag()) {
            item.name = QString::fromStdString(bytes.utf8Text(10));
            if (!item.name.isEmpty()) {
                json.insert(QStringLiteral("name"), item.name);
            }
        }
        items << item;
        itemList.append(json);
    }
    const QJsonObject document{
        {QStringLiteral("version"), 2}, {QStringLiteral("groups"), groupList}, {QStringLiteral("items"), itemList}};
    const std::string text = QJsonDocument(document).toJson(bytes.flag() ? QJsonDocument::Compact
                                                                         : QJsonDocument::Indented).toStdString();
    QList<FileTypeItem> readItems;
    QList<FileTypeGroup> readGroups;
    check(parseUserFileTypeTable(text, readItems, readGroups), "a user table Qt wrote is refused:\n" + text);
    check(readItems == items, "the items of a user table Qt wrote read otherwise:\n" + text);
    check(readGroups == groups, "the groups of a user table Qt wrote read otherwise:\n" + text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    if (!dvfuzz::seedOutputFolder().empty()) {
        QList<FileTypeItem> keptItems;
        QList<FileTypeGroup> keptGroups;
        QList<FileTypeItem> items = builtinFileTypeItems();
        upsertFileTypeItem(items, QStringLiteral(".Blend"), kFirstUserFileGroup, QStringLiteral("三维模型"));
        upsertFileTypeItem(items, QStringLiteral("kra"), kFileGroupPictures, QStringLiteral("Krita picture"));
        const QList<FileTypeGroup> groups = {{kFileGroupPictures, QStringLiteral("图片"), true},
                                             {kFirstUserFileGroup, QStringLiteral("设计文件"), false},
                                             {kFirstUserFileGroup + 1, QStringLiteral(" Sounds "), false}};
        const std::string user = userFileTypeTableText(items, groups, keptItems, keptGroups);
        dvfuzz::writeSeed("user-table", "U" + user);
        // The default table is the same form as it is downloaded.
        dvfuzz::writeSeed("default-table", "D" + user);
        dvfuzz::writeSeed("default-awkward-extensions",
                          "D{\"root\":[{\"id\":2000,\"suffix\":[\" .png\",\". jpg\",\"..Tar.GZ \",\"\\t.x\",\". . y\"]},"
                          "{\"id\":3000,\"suffix\":[\".\",\" \",\"z \"]}]}");
        dvfuzz::writeSeed("default-root-form",
                          "D{\"root\":[{\"id\":2000,\"suffix\":[\"png\",\".JPG\",\"heic\"]},"
                          "{\"id\":3000,\"suffix\":[\"zip\",\"7z\"]},{\"id\":\"4000\",\"suffix\":[\"txt\"]}]}");
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    checkGeneratedTable(data, size);
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const QString asExtension = QString::fromUtf8(text.data(), int(std::min<std::size_t>(text.size(), 64)));
    const QString normal = normalizeFileExt(asExtension);
    check(normalizeFileExt(normal) == normal, "a normal extension changes when normalized again");
    QList<FileTypeItem> items;
    QList<FileTypeGroup> groups;
    if (data[0] == 'D') {
        if (parseDefaultFileTypeTable(text, items, groups)) {
            roundTrip(items, groups);
        }
    } else if (parseUserFileTypeTable(text, items, groups)) {
        roundTrip(items, groups);
    }
    return 0;
}

} // namespace file_types_target
