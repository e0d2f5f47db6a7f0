/*
 * Runs the cleaning rules without a window and writes the outcome as a JSON file and a plain text
 * file. The environment is read once into a settings struct, the rule set is loaded, and each
 * chosen rule is resolved to paths, run, and added to both the report and the totals. A rule set
 * that fails to load still leads to both files being written, with the error in them, so a caller
 * can read the reason as well as the exit code.
 */
#include "dovrel/clean/CleanReport.h"

#include "dovrel/clean/CleanEngine.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace dvclean {

namespace {

// The same number is handed to each rule run and is not shared out among them, so a report over
// several rules can last longer than this.
constexpr int kDefaultBudgetMs = 8000;
constexpr int kReportSamples = 20;

struct ReportSettings {
    QString rulesFile;
    QString outPath;
    bool apply = false;
    QStringList only;
    int budgetMs = kDefaultBudgetMs;
};

ReportSettings readSettings()
{
    ReportSettings s;
    s.rulesFile = qEnvironmentVariable("DOVREL_CLEAN_RULES");
    s.outPath = qEnvironmentVariable("DOVREL_CLEAN_OUT");
    if (s.outPath.isEmpty()) {
        s.outPath = QFile::decodeName(platform::joinPath(platform::tempDir(), "dovrel-clean-report.json").c_str());
    }
    // Text that is not a number reads as 0, so "1" deletes while "yes" or an unset variable only
    // measures.
    s.apply = qEnvironmentVariableIntValue("DOVREL_CLEAN_APPLY") != 0;
    // Splitting an unset variable yields one empty item, which the loop drops. The list then stays
    // empty, and an empty list means every rule. " a, ,b" gives "a" and "b".
    const QStringList ids = qEnvironmentVariable("DOVREL_CLEAN_ONLY").split(QLatin1Char(','));
    for (const QString &id : ids) {
        if (!id.trimmed().isEmpty()) {
            s.only << id.trimmed();
        }
    }
    const int budget = qEnvironmentVariableIntValue("DOVREL_CLEAN_BUDGET_MS");
    // Unset, unreadable, zero and negative values all fall back to the default, so the unlimited
    // run that Stopper allows for a budget of 0 cannot be asked for here.
    s.budgetMs = budget > 0 ? budget : kDefaultBudgetMs;
    return s;
}

// The id, size, count and title each end in a tab, so the partial mark and the error texts share
// the fifth column whatever their number.
QString ruleLine(const CleanRuleResult &r)
{
    // One arg() call: a '%' in an id or title must not take the later values.
    QString line = QStringLiteral("%1\t%2\t%3 个\t%4\t")
                       .arg(r.id, formatSize(static_cast<std::uint64_t>(r.bytes)), QString::number(r.files), r.title);
    if (r.partial) {
        line += QStringLiteral("[部分]");
    }
    if (!r.errors.isEmpty()) {
        line += QStringLiteral(" | ") + r.errors.join(QStringLiteral(" ; "));
    }
    return line;
}

// A failure is printed to stderr and returned, never thrown, so the caller can still try the other
// file.
bool writeReport(const QString &path, const QByteArray &data)
{
    const platform::Error err = platform::writeFileAtomic(QFile::encodeName(path).toStdString(), data.toStdString());
    if (err != platform::kOk) {
        std::fprintf(stderr, "dovrel: cannot write the cleaning report %s: %s\n", QFile::encodeName(path).constData(),
                     platform::errorText(err).c_str());
        return false;
    }
    return true;
}

} // namespace

bool cleanReportRequested()
{
    // Only the presence of the variable counts: a value of "0" asks for the report too.
    return qEnvironmentVariableIsSet("DOVREL_CLEAN_DRYRUN");
}

int runCleanReport()
{
    const ReportSettings settings = readSettings();
    const CleanRuleSet set = settings.rulesFile.isEmpty() ? loadBuiltinRules() : loadRulesFile(settings.rulesFile);

    QJsonObject report;
    report.insert(QStringLiteral("generated"),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    report.insert(QStringLiteral("rules_source"),
                  settings.rulesFile.isEmpty() ? QStringLiteral("builtin") : settings.rulesFile);
    report.insert(QStringLiteral("apply"), settings.apply);
    report.insert(QStringLiteral("budget_ms"), settings.budgetMs);
    report.insert(QStringLiteral("version"), set.version);

    QStringList lines;
    lines << QStringLiteral("apply=%1  budget_ms=%2")
                 .arg(settings.apply ? QStringLiteral("true") : QStringLiteral("false"))
                 .arg(settings.budgetMs);
    QJsonArray rules;
    std::int64_t bytes = 0, files = 0, removedBytes = 0, removedFiles = 0;
    // On a load error no rule is touched, yet "rules" and "total" are still inserted below, empty
    // and zero, so the report keeps the same shape.
    if (!set.error.isEmpty()) {
        report.insert(QStringLiteral("error"), set.error);
        lines << QStringLiteral("ERROR: %1").arg(set.error);
    } else {
        CleanOptions options;
        options.budget_ms = settings.budgetMs;
        options.max_samples = kReportSamples;
        options.apply = settings.apply;
        // Nothing sets this token, so from here only the budget can cut a rule short.
        const CancelToken never;
        for (const CleanRule &rule : set.rules) {
            // Ids are compared exactly, with case. An id that matches no rule is passed over
            // silently, and if none match the report is simply empty.
            if (!settings.only.isEmpty() && !settings.only.contains(rule.id)) {
                continue;
            }
            const ResolvedRule resolved = resolveRule(rule);
            const CleanRuleResult r = runRule(resolved, &never, options);
            rules.append(ruleResultToJson(r, resolved));
            bytes += r.bytes;
            files += r.files;
            removedBytes += r.removed_bytes;
            removedFiles += r.removed_files;
            lines << ruleLine(r);
        }
    }
    QJsonObject total;
    // JSON numbers are stored as doubles here, which hold whole numbers exactly up to 2 to the
    // power of 53.
    total.insert(QStringLiteral("bytes"), static_cast<double>(bytes));
    total.insert(QStringLiteral("files"), static_cast<double>(files));
    total.insert(QStringLiteral("removed_bytes"), static_cast<double>(removedBytes));
    total.insert(QStringLiteral("removed_files"), static_cast<double>(removedFiles));
    report.insert(QStringLiteral("rules"), rules);
    report.insert(QStringLiteral("total"), total);
    lines << QStringLiteral("TOTAL\t%1\t%2 个").arg(formatSize(static_cast<std::uint64_t>(bytes))).arg(files);

    // Both writes happen before either result is looked at; joined in one && expression, a failed
    // JSON file would keep the text file from being written.
    const bool jsonOk = writeReport(settings.outPath, QJsonDocument(report).toJson(QJsonDocument::Indented));
    const bool textOk = writeReport(settings.outPath + QStringLiteral(".txt"), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // A rule set that failed to load outranks a file that could not be written.
    if (!set.error.isEmpty()) {
        return kReportRulesFailed;
    }
    return jsonOk && textOk ? kReportOk : kReportNotWritten;
}

} // namespace dvclean
