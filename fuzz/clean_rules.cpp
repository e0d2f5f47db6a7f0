// A cleaning rule document, as the cleaning window and the cleaning report
// load the one the user names (any file). What it promises: a document gives
// rules or an error, never both; each rule has an id and a root it may walk
// from (an absolute root is a plain "/" path, one below a base folder is
// relative) or a special handler. And a document Qt's JSON writer makes of
// the fuzz bytes, of rules in the documented form (every member, roots
// absolute or below a base folder, lists of names), gives exactly those
// rules with every member as written.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "dovrel/clean/CleanRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace clean_rules_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("clean_rules", what);
    }
}


QString generatedText(dvfuzz::ByteSource &bytes, std::size_t length = 12)
{
    return QString::fromStdString(bytes.utf8Text(length, true));
}

// A name of a list: never blank at its ends (the reader trims them).
QString generatedName(dvfuzz::ByteSource &bytes)
{
    return QStringLiteral("n") + QString::fromStdString(bytes.utf8Text(8)).trimmed() + QStringLiteral("*");
}

QStringList generatedList(dvfuzz::ByteSource &bytes, QJsonObject &rule, const char *name)
{
    QStringList names;
    QJsonArray list;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        names << generatedName(bytes);
        list.append(names.back());
    }
    if (!names.isEmpty() || bytes.flag()) {
        rule.insert(QLatin1String(name), list);
    }
    return names;
}

// One rule of the fuzz bytes, as the document holds it and as it must read.
dvclean::CleanRule generatedRule(dvfuzz::ByteSource &bytes, int index, QJsonObject &json)
{
    static const char *const bases[] = {"TEMP", "LOCALAPPDATA", "APPDATA", "abs", "USERPROFILE"};
    dvclean::CleanRule rule;
    rule.id = QStringLiteral("rule") + QString::number(index) + QString::fromStdString(bytes.utf8Text(6)).trimmed();
    json.insert(QStringLiteral("id"), rule.id);
    const std::pair<const char *, QString *> texts[] = {
        {"group", &rule.group},     {"title_zh", &rule.title_zh}, {"title_en", &rule.title_en},
        {"note_zh", &rule.note_zh}, {"note_en", &rule.note_en},   {"scope", &rule.scope},
        {"risk", &rule.risk}};
    for (const auto &text : texts) {
        if (bytes.flag()) {
            *text.second = generatedText(bytes);
            json.insert(QLatin1String(text.first), *text.second);
        }
    }
    if (bytes.flag()) {
        rule.default_on = bytes.flag();
        json.insert(QStringLiteral("default_on"), rule.default_on);
    }
    if (bytes.flag()) {
        rule.min_age_hours = int(bytes.below(100000));
        json.insert(QStringLiteral("min_age_hours"), rule.min_age_hours);
    }
    rule.targets = generatedList(bytes, json, "targets");
    rule.exclude = generatedList(bytes, json, "exclude");
    rule.skip_if_running = generatedList(bytes, json, "skip_if_running");
    QJsonArray roots;
    for (unsigned i = bytes.below(3); i > 0; --i) {
        dvclean::CleanRuleRoot root;
        root.base = QLatin1String(bytes.pick(bases));
        const QString below = QString::fromStdString(bytes.utf8Text(10)).remove(QLatin1Char('\\'));
        if (root.base.compare(QLatin1String("ABS"), Qt::CaseInsensitive) == 0) {
            root.path = QStringLiteral("/var/") + below;
            if (bytes.flag()) {
                roots.append(root.path); // a text is an absolute root
                root.base = QStringLiteral("ABS");
            } else {
                roots.append(QJsonObject{{QStringLiteral("base"), root.base}, {QStringLiteral("path"), root.path}});
            }
        } else {
            root.path = QStringLiteral("cache") + below;
            roots.append(QJsonObject{{QStringLiteral("base"), root.base}, {QStringLiteral("path"), root.path}});
        }
        rule.roots << root;
    }
    json.insert(QStringLiteral("roots"), roots);
    if (rule.roots.isEmpty() || bytes.flag()) {
        rule.special = QStringLiteral("special") + generatedText(bytes);
        json.insert(QStringLiteral("special"), rule.special);
    }
    return rule;
}

bool sameRule(const dvclean::CleanRule &a, const dvclean::CleanRule &b)
{
    if (a.roots.size() != b.roots.size()) {
        return false;
    }
    for (int i = 0; i < a.roots.size(); ++i) {
        if (a.roots.at(i).base != b.roots.at(i).base || a.roots.at(i).path != b.roots.at(i).path) {
            return false;
        }
    }
    return a.id == b.id && a.group == b.group && a.title_zh == b.title_zh && a.title_en == b.title_en &&
           a.note_zh == b.note_zh && a.note_en == b.note_en && a.scope == b.scope && a.risk == b.risk &&
           a.default_on == b.default_on && a.min_age_hours == b.min_age_hours && a.special == b.special &&
           a.targets == b.targets && a.exclude == b.exclude && a.skip_if_running == b.skip_if_running;
}

void checkGeneratedRules(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    QVector<dvclean::CleanRule> rules;
    QJsonArray list;
    for (unsigned i = 1 + bytes.below(4); i > 0; --i) {
        QJsonObject json;
        rules << generatedRule(bytes, rules.size(), json);
        list.append(json);
    }
    const QJsonObject document{{QStringLiteral("version"), 1}, {QStringLiteral("rules"), list}};
    const QByteArray text = QJsonDocument(document).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
    const dvclean::CleanRuleSet set = dvclean::parseRules(text, QStringLiteral("generated"));
    check(set.error.isEmpty() && set.version == 1 && set.rules.size() == rules.size(),
          "a rule document Qt wrote is not read whole: " + set.error.toStdString() + "\n" + text.toStdString());
    for (int i = 0; i < rules.size(); ++i) {
        check(sameRule(set.rules.at(i), rules.at(i)), "a rule Qt wrote is read otherwise:\n" + text.toStdString());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    if (!dvfuzz::seedOutputFolder().empty()) {
        // The document compiled into the program, as it is.
        std::string builtin;
        check(dvfuzz::readFileText("resources/clean/clean_rules.json", builtin), "run from the source tree");
        dvfuzz::writeSeed("builtin", builtin);
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace dvclean;
    const CleanRuleSet set =
        parseRules(QByteArray(reinterpret_cast<const char *>(data), int(size)), QStringLiteral("fuzz"));
    check(set.rules.isEmpty() != set.error.isEmpty(), "rules and an error together, or neither");
    checkGeneratedRules(data, size);
    for (const CleanRule &rule : set.rules) {
        check(!rule.id.isEmpty() && rule.id == rule.id.trimmed(), "a rule without a trimmed id");
        check(!rule.roots.isEmpty() || !rule.special.isEmpty(), "a rule with nowhere to start");
        for (const CleanRuleRoot &root : rule.roots) {
            const bool absolute = root.base.compare(QLatin1String("ABS"), Qt::CaseInsensitive) == 0;
            check(!root.base.isEmpty(), "a root without a base");
            check(absolute ? root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1String("//"))
                                 && !root.path.contains(QLatin1Char('\\'))
                           : !root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1Char('\\')),
                  "a root that leaves its base");
        }
    }
    return 0;
}

} // namespace clean_rules_target
