/*
 * Measures, and on request deletes, the files that one resolved rule selects. runRule first sends
 * special rules elsewhere and declines a rule whose program is running; otherwise it builds a
 * RuleRun and calls run() once. That call probes each root, walks folders depth first and passes
 * the entries that are not folders, links or mounts to visitFile, which filters, counts and
 * perhaps deletes. The steps share one result record and one stop flag, so a cancel or a spent
 * budget ends the whole run and returns what was counted so far.
 */
#include "dovrel/clean/CleanEngine.h"

#include "platform/fs/FsProbe.h"
#include "platform/fs/GuardedDelete.h"

#include <QFile>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace dvclean {

namespace {

// Roots are depth 0, so a folder at depth 64 is still listed, while one at 65 is left out and
// marks the result partial.
constexpr int kMaxCleanDepth = 64;
// Within listings the token and clock are looked at once per 256 entries, which keeps the cost of
// the checks low in large folders.
constexpr std::uint64_t kCleanCheckEvery = 256;
// The LL suffixes matter: 3,600,000,000,000 does not fit in a 32-bit int.
constexpr std::int64_t kNsPerHour = 3600LL * 1000000000LL;

using platform::fsprobe::EntryInfo;
using platform::fsprobe::Kind;

// The state of a single run. Nothing is reset between runs, so each object serves one run() call,
// and the rule and token must outlive it.
class RuleRun {
public:
    RuleRun(const ResolvedRule &rule, const CancelToken *cancel, const CleanOptions &options)
        : rule_(rule)
        , cancel_(cancel)
        , options_(options)
        , result_(startResult(rule))
    {
        // Converted once to native file name bytes, the form in which the walk delivers names.
        for (const QString &pattern : rule.rule.exclude) {
            excludes_.push_back(QFile::encodeName(pattern).toStdString());
        }
        if (rule.rule.min_age_hours > 0) {
            const std::int64_t now = platform::fsprobe::nowNs();
            // For example, 24 hours gives 86,400,000,000,000 ns; files modified after now minus
            // that are left alone.
            const std::int64_t limit = static_cast<std::int64_t>(rule.rule.min_age_hours) * kNsPerHour;
            if (now > limit) {
                youngerThan_ = now - limit;
                checkAge_ = true;
            }
        }
    }

    CleanRuleResult run()
    {
        start_ = std::chrono::steady_clock::now();
        for (const QString &path : rule_.paths) {
            if (stopCheck()) {
                break;
            }
            runRoot(QFile::encodeName(path).toStdString());
        }
        return result_;
    }

private:
    // True once the run must end: cancelled, or out of time.
    bool stopCheck()
    {
        // Once set, the flag stays set, so every level of the recursion unwinds without reading
        // the clock again.
        if (stopped_) {
            return true;
        }
        // Relaxed order is enough because the flag publishes no other data. Cancellation is tested
        // before the budget, so a cancelled run is partial but not timed out.
        if (cancel_ && cancel_->cancel.load(std::memory_order_relaxed)) {
            result_.partial = true;
            stopped_ = true;
        } else if (options_.budget_ms > 0
                   && std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(options_.budget_ms)) {
            result_.partial = true;
            result_.timed_out = true;
            stopped_ = true;
        }
        return stopped_;
    }

    void runRoot(const std::string &root)
    {
        EntryInfo info;
        if (platform::fsprobe::probePath(root, info) != 0) {
            return; // vanished since it was resolved
        }
        // The root was vetted by resolution; a link put there since is refused.
        if (info.kind == Kind::Link) {
            ++result_.skip_reparse;
            return;
        }
        // A deleter is bound to one root, so each root gets its own before any file in it is
        // visited.
        deleter_ = std::make_unique<platform::GuardedDeleter>(root);
        if (info.kind == Kind::Dir) {
            walkFolder(root, 0);
        } else {
            // A root may be a single file. The exclude patterns need its bare name: "/a/b.log"
            // gives "b.log".
            const size_t slash = root.find_last_of('/');
            visitFile(root, root.c_str() + (slash == std::string::npos ? 0 : slash + 1), info);
        }
    }

    // Handles a folder's files while listing it, then its subfolders, and the folder itself last,
    // since it can only be removed after its contents are gone.
    void walkFolder(const std::string &folder, int depth)
    {
        if (stopCheck()) {
            return;
        }
        if (depth > kMaxCleanDepth) {
            result_.partial = true;
            return;
        }
        // Subfolders are collected first, so a child's listing starts only after its parent's has
        // ended.
        std::vector<std::string> subfolders;
        platform::fsprobe::listFolder(folder, [&](const char *name, const EntryInfo &info) {
            // The counter runs on across folders, so many small folders also add up to a check.
            // Returning false asks listFolder to stop.
            if (++entries_ % kCleanCheckEvery == 0 && stopCheck()) {
                return false;
            }
            // Below "/" the separator is already there; adding another would give "//name".
            std::string path = folder == "/" ? "/" + std::string(name) : folder + '/' + name;
            if (info.isReparse()) {
                // A Dir entry that is a reparse point is a mount root. Links to files are passed
                // over without being counted.
                const bool isFolder = info.kind == Kind::Dir || (info.kind == Kind::Link && info.linkToDir);
                if (isFolder) {
                    ++result_.skip_reparse;
                }
                return true;
            }
            if (info.kind == Kind::Dir) {
                subfolders.push_back(std::move(path));
            } else {
                visitFile(path, name, info);
            }
            return true;
        });
        for (const std::string &sub : subfolders) {
            if (stopCheck()) {
                break;
            }
            walkFolder(sub, depth + 1);
        }
        // The root itself, at depth 0, is kept. The outcome is ignored, so removed folders do not
        // show up in the counts.
        if (options_.apply && depth > 0 && !result_.timed_out) {
            deleter_->remove(folder); // goes only when it became empty
        }
    }

    bool excluded(const char *name) const
    {
        for (const std::string &pattern : excludes_) {
            if (platform::fsprobe::wildcardMatch(pattern.c_str(), name)) {
                return true;
            }
        }
        return false;
    }

    // Tests type, then name, then age; a file that passes all three is counted, perhaps sampled,
    // and deleted only when applying.
    void visitFile(const std::string &path, const char *name, const EntryInfo &info)
    {
        // Sockets, pipes and device nodes are system objects, never cleaned.
        if (info.kind != Kind::File) {
            ++result_.skip_other;
            return;
        }
        if (excluded(name)) {
            ++result_.skip_other;
            return;
        }
        // skip_old counts files that are too recent. A file modified exactly at the limit is still
        // taken.
        if (checkAge_ && info.mtimeNs > youngerThan_) {
            ++result_.skip_old;
            return;
        }
        const auto size = static_cast<std::int64_t>(info.size);
        // Matches are counted before the deletion is tried. With three matches and one in use,
        // files is 3, removed_files 2 and skip_in_use 1.
        result_.bytes += size;
        ++result_.files;
        if (options_.max_samples > 0 && result_.samples.size() < options_.max_samples) {
            result_.samples << QFile::decodeName(path.c_str());
        }
        if (!options_.apply) {
            return;
        }
        const platform::DeleteOutcome out = deleter_->remove(path);
        switch (out.status) {
        case platform::DeleteStatus::Deleted:
            result_.removed_bytes += size;
            ++result_.removed_files;
            break;
        case platform::DeleteStatus::InUse:
            ++result_.skip_in_use;
            break;
        case platform::DeleteStatus::Denied:
            ++result_.skip_denied;
            break;
        case platform::DeleteStatus::ReparsePoint:
            ++result_.skip_reparse;
            break;
        default:
            ++result_.skip_other;
            break;
        }
    }

    const ResolvedRule &rule_;
    const CancelToken *cancel_;
    const CleanOptions options_;
    CleanRuleResult result_;
    std::vector<std::string> excludes_;
    bool checkAge_ = false;
    // Modification time limit in nanoseconds; it has a meaning only while checkAge_ is true.
    std::int64_t youngerThan_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t entries_ = 0;
    bool stopped_ = false;
    // Null until the first root has been probed, then replaced for each further root.
    std::unique_ptr<platform::GuardedDeleter> deleter_;
};

} // namespace

CleanRuleResult runRule(const ResolvedRule &rule, const CancelToken *cancel, const CleanOptions &options)
{
    // Special rules come first, so neither the running-process test nor the cancel token applies
    // to them.
    if (!rule.rule.special.isEmpty()) {
        return runSpecial(rule, options);
    }
    if (!rule.rule.skip_if_running.isEmpty() && isAnyProcessRunning(rule.rule.skip_if_running)) {
        // The skipped rule reports zero counts with its reason in errors; partial stays false.
        CleanRuleResult r = startResult(rule);
        r.errors << QStringLiteral("跳过：进程正在运行 (%1)").arg(rule.rule.skip_if_running.join(QStringLiteral(", ")));
        return r;
    }
    return RuleRun(rule, cancel, options).run();
}

} // namespace dvclean
