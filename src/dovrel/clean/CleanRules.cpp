/*
 * Turns a JSON rule document into a checked rule set. Both loaders read the bytes under a size
 * limit and pass them to parseRules, which reads one rule at a time and leaves out those it cannot
 * use. A rule survives when it has an id and either an accepted root or a special name. Failures
 * travel in the error text of the returned set, so callers have to look at that before using the
 * rules.
 */
#include "dovrel/clean/CleanRules.h"

#include "dovrel/core/base/FileUtil.h"

#include <QFileInfo>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

// Resources of a static library are only linked in when referenced.
static void initCleanRuleResources()
{
    // The macro declares an external function, which must be in the global namespace; that is why
    // this helper stands outside dvclean.
    Q_INIT_RESOURCE(dvclean_rules);
}

namespace dvclean {

namespace {

const char kBuiltinPath[] = ":/dovrel/clean/rules/clean_rules.json";

// The largest rule document we read; the built-in one is a few kilobytes.
constexpr qint64 kMaxRuleDocument = 16 * 1024 * 1024;

// JSON has no integer type, so whole doubles are accepted and the rest becomes 0: 24 and 24.0 give
// 24, while 24.5, "24" and 3000000000 give 0. Negative whole numbers pass unchanged.
int integralOrZero(const QJsonValue &v)
{
    if (!v.isDouble()) {
        return 0;
    }
    const double d = v.toDouble();
    // The range has to be tested before the cast, since converting a double that does not fit an
    // int is undefined behaviour.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(d);
}

// A value of the wrong type counts as absent and takes the fallback, but an empty string is a
// string and is kept as it is.
QString stringOr(const QJsonValue &v, const QString &fallback = QString())
{
    return v.isString() ? v.toString() : fallback;
}

// A missing value, or one that is not an array, gives an empty list, and so does an array without
// usable strings. A lone string is not taken as a list of one.
QStringList trimmedStrings(const QJsonValue &v)
{
    QStringList out;
    const QJsonArray arr = v.toArray();
    for (const QJsonValue &item : arr) {
        if (!item.isString()) {
            continue;
        }
        const QString s = item.toString().trimmed();
        if (!s.isEmpty()) {
            out << s;
        }
    }
    return out;
}

// A plain string is short for an absolute root: "/var/x" reads the same as an object with base
// "ABS" and path "/var/x". Any other type leaves the base empty, which rootAccepted turns down.
CleanRuleRoot readRoot(const QJsonValue &v)
{
    CleanRuleRoot root;
    if (v.isString()) {
        root.base = QStringLiteral("ABS");
        root.path = v.toString();
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        root.base = stringOr(o.value(QLatin1String("base")));
        root.path = stringOr(o.value(QLatin1String("path")));
    }
    return root;
}

bool hasDrivePrefix(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

// Paths reach the path functions in native form only: an absolute root is a
// plain "/..." path (no "//" network or "\\?\" long-path forms, no back
// slashes, no drive letter); a root below a base folder is relative (its back
// slashes are the file's separators) and never starts at a drive or a top folder.
bool rootAccepted(const CleanRuleRoot &root)
{
    if (root.base.isEmpty()) {
        return false;
    }
    if (root.base.compare(QLatin1String("ABS"), Qt::CaseInsensitive) == 0) {
        // "/var/x" passes, "//host/x" and a path with a back slash do not.
        return root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1String("//"))
               && !root.path.contains(QLatin1Char('\\'));
    }
    // "Cache/Old" passes, "/Old" and "C:/Old" do not. An empty path passes as well and stands for
    // the base folder itself, a case the resolver treats separately.
    return !root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1Char('\\'))
           && !hasDrivePrefix(root.path);
}

// Returns false when the rule is to be dropped; the fields of `rule` may be partly filled by then,
// so the caller must not use it.
bool readRule(const QJsonObject &o, CleanRule &rule)
{
    const QJsonValue id = o.value(QLatin1String("id"));
    rule.id = id.isString() ? id.toString().trimmed() : QString();
    if (rule.id.isEmpty()) {
        return false;
    }
    rule.group = stringOr(o.value(QLatin1String("group")));
    rule.title_zh = stringOr(o.value(QLatin1String("title_zh")));
    rule.title_en = stringOr(o.value(QLatin1String("title_en")));
    rule.note_zh = stringOr(o.value(QLatin1String("note_zh")));
    rule.note_en = stringOr(o.value(QLatin1String("note_en")));
    rule.special = stringOr(o.value(QLatin1String("special")));
    rule.scope = stringOr(o.value(QLatin1String("scope")), QStringLiteral("user"));
    rule.risk = stringOr(o.value(QLatin1String("risk")), QStringLiteral("low"));
    // Only a real JSON true switches a rule on; 1 or "true" leaves it off.
    const QJsonValue on = o.value(QLatin1String("default_on"));
    rule.default_on = on.isBool() && on.toBool();
    rule.min_age_hours = integralOrZero(o.value(QLatin1String("min_age_hours")));
    // An empty list has a meaning of its own: the resolver then offers each root itself instead of
    // matches below it.
    rule.targets = trimmedStrings(o.value(QLatin1String("targets")));
    rule.exclude = trimmedStrings(o.value(QLatin1String("exclude")));
    rule.skip_if_running = trimmedStrings(o.value(QLatin1String("skip_if_running")));
    const QJsonArray roots = o.value(QLatin1String("roots")).toArray();
    for (const QJsonValue &v : roots) {
        const CleanRuleRoot root = readRoot(v);
        // A refused root is dropped without an error text, and the rule lives on with its other
        // roots.
        if (rootAccepted(root)) {
            rule.roots << root;
        }
    }
    // A special rule does its work without paths, so it may come without roots.
    return !rule.roots.isEmpty() || !rule.special.isEmpty();
}

CleanRuleSet failed(const QString &error)
{
    CleanRuleSet set;
    set.error = error;
    return set;
}

} // namespace

CleanRuleSet parseRules(const QByteArray &document, const QString &sourceName)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(document, &err);
    // An array at the top level is valid JSON and sets no parse error, so the shape needs its own
    // test and its own reason text.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString reason = err.error != QJsonParseError::NoError ? err.errorString()
                                                                     : QStringLiteral("top level is not an object");
        return failed(QStringLiteral("%1: JSON 解析失败：%2").arg(sourceName, reason));
    }
    const QJsonObject top = doc.object();
    CleanRuleSet set;
    set.version = integralOrZero(top.value(QLatin1String("version")));
    const QJsonArray rules = top.value(QLatin1String("rules")).toArray();
    for (const QJsonValue &v : rules) {
        if (!v.isObject()) {
            continue;
        }
        // A fresh object for each entry keeps fields of a rejected rule from leaking into the next
        // one.
        CleanRule rule;
        if (readRule(v.toObject(), rule)) {
            set.rules << rule;
        }
    }
    // Without this a document whose rules were all dropped would look like a successful load with
    // nothing to do.
    if (set.rules.isEmpty()) {
        set.error = QStringLiteral("%1: 没有任何有效规则").arg(sourceName);
    }
    return set;
}

CleanRuleSet loadBuiltinRules()
{
    // Has to come before the first read of a ":/" path, or the document would not be found in a
    // static build.
    initCleanRuleResources();
    QByteArray bytes;
    if (!readWholeFile(QString::fromLatin1(kBuiltinPath), bytes, kMaxRuleDocument)) {
        return failed(QStringLiteral("内置规则缺失：%1").arg(QString::fromLatin1(kBuiltinPath)));
    }
    return parseRules(bytes, QStringLiteral("builtin"));
}

CleanRuleSet loadRulesFile(const QString &path)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes, kMaxRuleDocument)) {
        // The reader only says yes or no, so the size is looked up afterwards to tell a document
        // over the limit from one that cannot be opened.
        const QFileInfo info(path);
        if (info.isFile() && info.size() > kMaxRuleDocument) {
            return failed(QStringLiteral("%1: JSON 解析失败：%2").arg(path, QStringLiteral("document too large")));
        }
        return failed(QStringLiteral("规则文件打不开：%1").arg(path));
    }
    return parseRules(bytes, path);
}

} // namespace dvclean
