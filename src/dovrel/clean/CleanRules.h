#pragma once
// Cleaning rules: the in-memory form of a rule document and its loaders.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dvclean {

// Where a rule starts: a base folder name ("TEMP", "LOCALAPPDATA", ...) with a
// path below it, or base "ABS" with an absolute path.
struct CleanRuleRoot {
    QString base;
    QString path;
};

struct CleanRule {
    QString id;
    QString group;
    QString title_zh;
    QString title_en;
    QString note_zh;
    QString note_en;
    QString scope = QStringLiteral("user");
    QString risk = QStringLiteral("low");
    bool default_on = false;
    int min_age_hours = 0;
    QString special;
    QVector<CleanRuleRoot> roots;
    QStringList targets;
    QStringList exclude;
    QStringList skip_if_running;
};

struct CleanRuleSet {
    int version = 0;
    QVector<CleanRule> rules;
    QString error; // empty on success; a set with an error holds no rules
};

// Parses a rule document held in memory; `sourceName` only appears in errors.
CleanRuleSet parseRules(const QByteArray &document, const QString &sourceName);

// The rule document compiled into the program.
CleanRuleSet loadBuiltinRules();

// A rule document on disk.
CleanRuleSet loadRulesFile(const QString &path);

} // namespace dvclean
