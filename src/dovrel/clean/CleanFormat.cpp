/*
 * Shapes a rule's result at both ends of a run: startResult creates the record that the engine
 * fills, and ruleResultToJson and formatSize turn finished numbers into JSON and readable text.
 */
#include "dovrel/clean/CleanEngine.h"

#include <QJsonArray>

#include <cmath>

namespace dvclean {

namespace {

QJsonArray toArray(const QStringList &list)
{
    QJsonArray arr;
    for (const QString &s : list) {
        arr.append(s);
    }
    return arr;
}

} // namespace

// Tests the largest unit first, on the exact integer. 1,610,612,736 bytes give "1.50 GB" and 1023
// give "1023 B". Rounding happens after the unit is chosen, so 1,048,575 bytes, one short of a
// megabyte, read "1024 KB".
QString formatSize(std::uint64_t bytes)
{
    const double b = static_cast<double>(bytes);
    if (bytes >= (1ULL << 30)) {
        return QStringLiteral("%1 GB").arg(QString::number(b / double(1ULL << 30), 'f', 2));
    }
    if (bytes >= (1ULL << 20)) {
        return QStringLiteral("%1 MB").arg(QString::number(b / double(1ULL << 20), 'f', 1));
    }
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    return QStringLiteral("%1 KB").arg(static_cast<qulonglong>(std::llround(b / 1024.0)));
}

// Counts are stored as doubles, the number type of JSON in Qt, which hold integers exactly up to
// 2^53. The paths come from the rule, since the result does not carry them.
QJsonObject ruleResultToJson(const CleanRuleResult &r, const ResolvedRule &rule)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), r.id);
    o.insert(QStringLiteral("title"), r.title);
    o.insert(QStringLiteral("paths"), toArray(rule.paths));
    o.insert(QStringLiteral("bytes"), static_cast<double>(r.bytes));
    o.insert(QStringLiteral("files"), static_cast<double>(r.files));
    o.insert(QStringLiteral("removed_bytes"), static_cast<double>(r.removed_bytes));
    o.insert(QStringLiteral("removed_files"), static_cast<double>(r.removed_files));
    o.insert(QStringLiteral("skip_in_use"), static_cast<double>(r.skip_in_use));
    o.insert(QStringLiteral("skip_denied"), static_cast<double>(r.skip_denied));
    o.insert(QStringLiteral("skip_reparse"), static_cast<double>(r.skip_reparse));
    o.insert(QStringLiteral("skip_old"), static_cast<double>(r.skip_old));
    o.insert(QStringLiteral("skip_other"), static_cast<double>(r.skip_other));
    o.insert(QStringLiteral("partial"), r.partial);
    o.insert(QStringLiteral("timed_out"), r.timed_out);
    o.insert(QStringLiteral("samples"), toArray(r.samples));
    o.insert(QStringLiteral("errors"), toArray(r.errors));
    return o;
}

CleanRuleResult startResult(const ResolvedRule &rule)
{
    CleanRuleResult r;
    r.id = rule.rule.id;
    // Falls back from the Chinese title to the English one and then to the id.
    r.title = !rule.rule.title_zh.isEmpty()   ? rule.rule.title_zh
              : !rule.rule.title_en.isEmpty() ? rule.rule.title_en
                                              : rule.rule.id;
    // Resolution errors go in first; the engine appends its own after them.
    r.errors = rule.errors;
    return r;
}

} // namespace dvclean
