/*
 * Carries out the rules that name a special job instead of paths: "self" for the program's own
 * caches and "recyclebin" for the trash. Both measure first and remove only when the options say
 * apply, so a dry run and a real run report the same kind of figures. An unknown name yields a
 * result that holds just an error text.
 */
#include "dovrel/clean/CleanEngine.h"

#include "dovrel/clean/CleanHost.h"
#include "dovrel/clean/StorageStats.h"
#include "dovrel/clean/Trash.h"

namespace dvclean {

namespace {

void runSelf(CleanRuleResult &r, const CleanOptions &options)
{
    const QString folder = dataFolder();
    if (folder.isEmpty()) {
        r.errors << QStringLiteral("配置目录为空");
        return;
    }
    const storage_stats::AppDataStats stats = storage_stats::measureAppData(folder, nullptr, options.budget_ms);
    r.bytes = stats.cache_bytes;
    r.files = stats.cache_files;
    r.partial = !stats.complete;
    r.timed_out = stats.timed_out;
    if (!options.apply) {
        return;
    }
    // Clearing starts with a full budget of its own, so with 8000 ms an applied run may take about
    // 16 seconds in all.
    const storage_stats::AppCacheClearResult cleared = storage_stats::clearAppCaches(folder, nullptr, options.budget_ms);
    r.removed_bytes = cleared.removed_bytes;
    r.removed_files = cleared.removed_files;
    r.skip_in_use = cleared.skipped;
    // Partial is only raised here, never lowered, so an incomplete measurement stays visible even
    // when clearing finished.
    if (cleared.timed_out) {
        r.partial = true;
    }
}

void runTrash(CleanRuleResult &r, const CleanOptions &options)
{
    const QStringList folders = trashFolders();
    const TrashSize size = measureTrash(folders);
    r.bytes = size.bytes;
    r.files = size.items;
    if (!options.apply) {
        return;
    }
    if (!emptyTrash(folders)) {
        r.errors << QStringLiteral("清空回收站失败");
        return;
    }
    // These are the figures measured before emptying, not a count made during it; on failure they
    // are not filled in.
    r.removed_bytes = r.bytes;
    r.removed_files = r.files;
}

} // namespace

CleanRuleResult runSpecial(const ResolvedRule &rule, const CleanOptions &options)
{
    CleanRuleResult r = startResult(rule);
    const QString special = rule.rule.special;
    if (special == QLatin1String("self")) {
        runSelf(r, options);
    } else if (special == QLatin1String("recyclebin")) {
        runTrash(r, options);
    } else {
        r.errors << QStringLiteral("未实现的 special: %1").arg(special);
    }
    return r;
}

} // namespace dvclean
