// The update manifest as the updater and the service parse it (after its
// signature), with the package choice and the safe path rule applied to what
// it lists, as a check and an install do.
// What it promises, judged by Qt's own JSON reader on the same bytes: a
// manifest Qt reads as an object has every text member the parser takes as
// Qt reads it (release, packages, their files, deletions and seeds; a member
// that is no text takes its default), and as many packages and files; the
// size of every package and file is the whole number Qt reads there (a
// number, or a text of decimal digits), 0 for none or for another value.
// And a manifest in the documented form, as Qt reads it, is never refused:
// the input where it is one, and one Qt's writer makes of the fuzz bytes
// (every member of the release, its packages, files, deletions and seeds).
// The package path rule's answer for every file and deletion a manifest
// lists is judged by what the rule is for (SafePathJudge.h): an install acts
// on it.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"
#include "SafePathJudge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "shared/update/PackageChoice.h"
#include "shared/update/UpdateManifest.h"
#include "shared/update/Version.h"

namespace update_manifest_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("update_manifest", what);
    }
}

// The text member `name` of `object` as Qt reads it, or `fallback` when it is no text.
std::string textOf(const QJsonObject &object, const char *name, const std::string &fallback = std::string())
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString().toStdString() : fallback;
}

void checkText(const std::string &ours, const QJsonObject &object, const char *name, const std::string &fallback,
               const std::string &where)
{
    const std::string judged = textOf(object, name, fallback);
    // Qt keeps no text that is no UTF-8 as it was: only UTF-8 texts are judged.
    if (QString::fromStdString(ours).toStdString() == ours) {
        check(ours == judged, where + name + " reads \"" + ours + "\", Qt reads \"" + judged + "\"");
    }
}

// The size Qt reads in the member "size" of `object`: a whole number at
// least 0, or a text of 1 to 19 decimal digits, else 0 ("no size stated").
// False where Qt cannot tell: a number past what a double holds whole.
bool judgedSize(const QJsonObject &object, std::uint64_t &size)
{
    const QJsonValue value = object.value(QStringLiteral("size"));
    size = 0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number >= 9007199254740992.0) {
            return false;
        }
        if (number >= 0 && std::floor(number) == number) {
            size = std::uint64_t(number);
        }
        return true;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty() || text.size() > 19) {
            return text.isEmpty();
        }
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return false; // blanks, a sign or a tail after the digits: no promise
            }
        }
        size = text.toULongLong();
    }
    return true;
}

void checkSize(std::uint64_t ours, const QJsonObject &object, const std::string &where)
{
    std::uint64_t judged = 0;
    if (judgedSize(object, judged)) {
        check(ours == judged, where + "size reads " + std::to_string(ours) + ", Qt reads " + std::to_string(judged));
    }
}

void judge(const update_engine::UpdateManifest &manifest, const QJsonObject &root)
{
    for (const auto &member : {std::make_pair("product", &manifest.product), std::make_pair("channel", &manifest.channel),
                               std::make_pair("arch", &manifest.arch), std::make_pair("version", &manifest.version),
                               std::make_pair("min_version", &manifest.minVersion),
                               std::make_pair("released_at", &manifest.releasedAt)}) {
        checkText(*member.second, root, member.first, std::string(), "");
    }
    check(manifest.mandatory == (root.value(QStringLiteral("mandatory")) == QJsonValue(true)), "mandatory misread");
    check(manifest.paused == (root.value(QStringLiteral("paused")) == QJsonValue(true)), "paused misread");
    const QJsonArray packages = root.value(QStringLiteral("packages")).toArray();
    check(int(manifest.packages.size()) == packages.size(), "a package is lost or added");
    for (int i = 0; i < packages.size(); ++i) {
        const update_engine::ManifestPackage &package = manifest.packages[std::size_t(i)];
        const QJsonObject given = packages.at(i).toObject();
        const std::string where = "package " + std::to_string(i) + ": ";
        checkText(package.id, given, "id", std::string(), where);
        checkText(package.kind, given, "kind", "full", where);
        checkText(package.url, given, "url", std::string(), where);
        checkText(package.sha256, given, "sha256", std::string(), where);
        checkSize(package.size, given, where);
        const QJsonArray files = given.value(QStringLiteral("files")).toArray();
        check(int(package.files.size()) == files.size(), where + "a file is lost or added");
        for (int f = 0; f < files.size(); ++f) {
            const QJsonObject file = files.at(f).toObject();
            const std::string fileWhere = where + "file " + std::to_string(f) + ": ";
            checkText(package.files[std::size_t(f)].path, file, "path", std::string(), fileWhere);
            checkText(package.files[std::size_t(f)].sha256, file, "sha256", std::string(), fileWhere);
            checkText(package.files[std::size_t(f)].mode, file, "mode", "replace", fileWhere);
            checkSize(package.files[std::size_t(f)].size, file, fileWhere);
        }
        const QJsonValue deletions = given.value(QStringLiteral("delete"));
        if (deletions.isArray()) {
            check(int(package.deletePaths.size()) == deletions.toArray().size(), where + "a deletion is lost or added");
        }
        const QJsonArray seeds = given.value(QStringLiteral("seeds")).toArray();
        check(int(package.seeds.size()) == seeds.size(), where + "a seed is lost or added");
        for (int k = 0; k < seeds.size(); ++k) {
            const QJsonObject seed = seeds.at(k).toObject();
            const std::string seedWhere = where + "seed " + std::to_string(k) + ": ";
            checkText(package.seeds[std::size_t(k)].path, seed, "path", std::string(), seedWhere);
            checkText(package.seeds[std::size_t(k)].kind, seed, "kind", "json-merge", seedWhere);
            checkText(package.seeds[std::size_t(k)].key, seed, "key", "path", seedWhere);
        }
    }
}


// A version of one to four dotted numbers, each at most 1,000,000.
bool plainVersion(const QJsonValue &value)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,7}){0,3}$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch()) {
        return false;
    }
    for (const QString &part : value.toString().split(QLatin1Char('.'))) {
        if (part.toInt() > 1000000) {
            return false;
        }
    }
    return true;
}

bool wholeNumberOrNone(const QJsonValue &value)
{
    return value.isUndefined() ||
           (value.isDouble() && std::floor(value.toDouble()) == value.toDouble() &&
            std::fabs(value.toDouble()) < 2147483647.0);
}

// A list member: none, or a list whose every item is of one kind (texts, objects).
bool listOrNone(const QJsonValue &value, bool (QJsonValue::*isKind)() const)
{
    if (value.isUndefined()) {
        return true;
    }
    for (const QJsonValue &item : value.toArray()) {
        if (!(item.*isKind)()) {
            return false;
        }
    }
    return value.isArray();
}

bool textListOrNone(const QJsonValue &value)
{
    return listOrNone(value, &QJsonValue::isString);
}

bool objectListOrNone(const QJsonValue &value)
{
    return listOrNone(value, &QJsonValue::isObject);
}

bool textMapOrNone(const QJsonValue &value)
{
    if (value.isUndefined()) {
        return true;
    }
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString()) {
            return false;
        }
    }
    return value.isObject();
}

// Whether the document is a manifest of the documented form: a plain
// version, whole numbers for schema and rollout, texts in the notes, a list
// of package objects whose lists hold texts and objects.
bool documentedManifest(const QJsonObject &root)
{
    if (!plainVersion(root.value(QStringLiteral("version"))) || !wholeNumberOrNone(root.value(QStringLiteral("schema"))) ||
        !wholeNumberOrNone(root.value(QStringLiteral("rollout"))) || !textMapOrNone(root.value(QStringLiteral("notes"))) ||
        !textMapOrNone(root.value(QStringLiteral("notes_url"))) || !objectListOrNone(root.value(QStringLiteral("packages"))) ||
        !root.value(QStringLiteral("packages")).isArray()) {
        return false;
    }
    for (const QJsonValue &package : root.value(QStringLiteral("packages")).toArray()) {
        const QJsonObject p = package.toObject();
        if (!textListOrNone(p.value(QStringLiteral("from"))) || !textListOrNone(p.value(QStringLiteral("delete"))) ||
            !objectListOrNone(p.value(QStringLiteral("files"))) || !objectListOrNone(p.value(QStringLiteral("seeds")))) {
            return false;
        }
    }
    return true;
}

// A version of one to four parts; with `zeros` a part may be written with
// leading zeros ("2026.01"), as a publisher may write it.
QString generatedVersion(dvfuzz::ByteSource &bytes, bool zeros = false)
{
    QStringList parts;
    for (unsigned i = 1 + bytes.below(4); i > 0; --i) {
        QString part = QString::number(bytes.below(1000001));
        if (zeros && bytes.below(4) == 0) {
            part = part.rightJustified(std::min(7, part.size() + 1 + int(bytes.below(3))), QLatin1Char('0'));
        }
        parts << part;
    }
    return parts.join(QLatin1Char('.'));
}

QString generatedText(dvfuzz::ByteSource &bytes, std::size_t length = 16)
{
    return QString::fromStdString(bytes.utf8Text(length, true));
}

QJsonValue generatedSize(dvfuzz::ByteSource &bytes)
{
    const std::uint64_t size = bytes.u64() & ((std::uint64_t(1) << 53) - 1);
    return bytes.flag() ? QJsonValue(double(size)) : QJsonValue(QString::number(size));
}

QJsonObject generatedPackage(dvfuzz::ByteSource &bytes)
{
    static const char *const kinds[] = {"full", "delta", "patch"};
    static const char *const modes[] = {"replace", "create", "seed", "remove-later"};
    static const char *const seedKinds[] = {"json-merge", "modules-json", "copy"};
    QJsonObject package;
    package.insert(QStringLiteral("id"), generatedText(bytes));
    package.insert(QStringLiteral("kind"), QLatin1String(bytes.pick(kinds)));
    package.insert(QStringLiteral("url"), QStringLiteral("https://updates.example/") + generatedText(bytes));
    package.insert(QStringLiteral("sha256"), QString::fromLatin1(QByteArray::fromStdString(bytes.bytes(32)).toHex()));
    package.insert(QStringLiteral("size"), generatedSize(bytes));
    QJsonArray from;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        from.append(generatedVersion(bytes));
    }
    package.insert(QStringLiteral("from"), from);
    QJsonArray files;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        QJsonObject file;
        file.insert(QStringLiteral("path"), generatedText(bytes));
        file.insert(QStringLiteral("size"), generatedSize(bytes));
        file.insert(QStringLiteral("sha256"), QString::fromLatin1(QByteArray::fromStdString(bytes.bytes(32)).toHex()));
        if (bytes.flag()) {
            file.insert(QStringLiteral("mode"), QLatin1String(bytes.pick(modes)));
        }
        files.append(file);
    }
    package.insert(QStringLiteral("files"), files);
    QJsonArray deletions;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        deletions.append(generatedText(bytes));
    }
    package.insert(QStringLiteral("delete"), deletions);
    QJsonArray seeds;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        QJsonObject seed;
        seed.insert(QStringLiteral("path"), generatedText(bytes));
        if (bytes.flag()) {
            seed.insert(QStringLiteral("kind"), QLatin1String(bytes.pick(seedKinds)));
        }
        if (bytes.flag()) {
            seed.insert(QStringLiteral("key"), generatedText(bytes, 6));
        }
        seeds.append(seed);
    }
    package.insert(QStringLiteral("seeds"), seeds);
    return package;
}

// The manifest of the fuzz bytes, as Qt's writer writes it: parsed, and read
// as Qt reads it.
void checkGeneratedManifest(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject root;
    root.insert(QStringLiteral("schema"), 1);
    for (const char *name : {"product", "channel", "arch", "released_at"}) {
        if (bytes.flag()) {
            root.insert(QLatin1String(name), generatedText(bytes));
        }
    }
    root.insert(QStringLiteral("version"), generatedVersion(bytes, true));
    if (bytes.flag()) {
        root.insert(QStringLiteral("min_version"), generatedVersion(bytes, true));
    }
    root.insert(QStringLiteral("mandatory"), bytes.flag());
    root.insert(QStringLiteral("paused"), bytes.flag());
    root.insert(QStringLiteral("rollout"), int(bytes.below(101)));
    QJsonObject notes;
    for (const char *language : {"zh-CN", "en"}) {
        if (bytes.flag()) {
            notes.insert(QLatin1String(language), generatedText(bytes, 40));
        }
    }
    root.insert(QStringLiteral("notes"), notes);
    QJsonArray packages;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        packages.append(generatedPackage(bytes));
    }
    root.insert(QStringLiteral("packages"), packages);
    const QByteArray text = QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
    update_engine::UpdateManifest manifest;
    std::string error;
    check(parseManifest(text.toStdString(), manifest, error),
          "a manifest Qt wrote is refused (" + error + "):\n" + text.toStdString());
    judge(manifest, root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    checkGeneratedManifest(data, size);
    UpdateManifest manifest;
    std::string error;
    QJsonObject root;
    const bool judged = dvfuzz::judgedObject(QByteArray(reinterpret_cast<const char *>(data), int(size)), root);
    if (!parseManifest(std::string(reinterpret_cast<const char *>(data), size), manifest, error)) {
        check(!judged || !documentedManifest(root), "a manifest in the documented form is refused: " + error);
        return 0;
    }
    if (judged) {
        judge(manifest, root);
    }
    Version version;
    parseVersion(manifest.version, version);
    parseVersion(manifest.minVersion, version);
    if (const ManifestPackage *chosen = choosePackage(manifest, Version{1, 0, 0, 0})) {
        packageTouchesService(*chosen);
    }
    firstFullPackage(manifest);
    for (const ManifestPackage &package : manifest.packages) {
        for (const ManifestFile &file : package.files) {
            const std::string fault = dvfuzz::safePathFault(file.path);
            check(fault.empty(), "a package's file: " + fault);
        }
        for (const std::string &path : package.deletePaths) {
            const std::string fault = dvfuzz::safePathFault(path);
            check(fault.empty(), "a package's deletion: " + fault);
        }
        for (const std::string &from : package.from) {
            parseVersion(from, version);
        }
    }
    return 0;
}

} // namespace update_manifest_target
