/*
 * Carries out one cleaning rule: walks its paths, counts the files that qualify and, in a clean
 * run, deletes them and the folders this empties. RuleRun holds the state of a single run; its
 * root and deleter are replaced together for each rule path, while the counters and the deadline
 * span all paths. Deletions of files pass through safeDelete, which first checks that the path
 * lies under the root. SafeDeleteInRoot offers the same check to callers outside a rule run.
 */
#include "service/clean/CleanRun.h"

#include "platform/Clock.h"
#include "platform/fs/FsProbe.h"
#include "platform/fs/GuardedDelete.h"
#include "platform/process/ChildStop.h"
#include "service/clean/SvcCleanPaths.h"

#include <memory>
#include <vector>

namespace {

using platform::fsprobe::EntryInfo;
using platform::fsprobe::Kind;

// The rule's own folder has depth 0, so folders down to depth 64 are listed; one at 65 is left
// alone and marks the run partial.
constexpr int kMaxDepth = 64;
// Within a folder the clock and the stop request are looked at on every 256th entry, which keeps
// their cost low in large folders.
constexpr unsigned kDeadlineEvery = 256;
constexpr std::int64_t kNsPerHour = 3600LL * 1000000000LL;

// Statuses not named here become kSafeOther, which a rule run counts under skip_other.
SafeDeleteResult resultOf(platform::DeleteStatus status)
{
    switch (status) {
    case platform::DeleteStatus::Deleted: return kSafeDeleted;
    case platform::DeleteStatus::InUse: return kSafeInUse;
    case platform::DeleteStatus::Denied: return kSafeDenied;
    case platform::DeleteStatus::ReparsePoint: return kSafeReparse;
    case platform::DeleteStatus::NotFound: return kSafeNotFound;
    default: return kSafeOther;
    }
}

// `root` must already be normalised, as both callers make sure, because only `path` is normalised
// here before the two are compared. A path outside the root is answered as denied without reaching
// the deleter.
SafeDeleteResult safeDelete(const platform::GuardedDeleter &deleter, const std::string &path,
                            const std::string &root, bool &deleted)
{
    deleted = false;
    const std::string p = NormalizeFullPath(path);
    if (!IsPathUnder(p, root)) {
        return kSafeDenied;
    }
    const platform::DeleteOutcome out = deleter.remove(ToLongPath(p));
    deleted = out.deleted;
    return resultOf(out.status);
}

// The run context of one rule.
class RuleRun {
public:
    // A budget of zero or less means no deadline. The clock starts at construction, so one budget
    // covers all paths of the rule. An empty `tick` selects the monotonic clock.
    RuleRun(const ServiceCleanRule &rule, bool clean, int budgetMs, const CleanTick &tick)
        : rule_(rule), clean_(clean), tick_(tick ? tick : CleanTick(&platform::monotonicMs))
    {
        if (budgetMs > 0) {
            hasDeadline_ = true;
            deadline_ = tick_() + budgetMs;
        }
        const std::int64_t now = platform::fsprobe::nowNs();
        if (rule.min_age_hours > 0 && now / kNsPerHour > rule.min_age_hours) {
            checkAge_ = true;
            // With min_age_hours 24 the cutoff lies 86,400 seconds before now; files modified
            // after it are skipped.
            youngerThan_ = now - rule.min_age_hours * kNsPerHour;
        }
    }

    RuleCounters run()
    {
        for (const std::string &rulePath : rule_.paths) {
            const std::string path = NormalizeFullPath(rulePath);
            EntryInfo info;
            if (platform::fsprobe::probePath(ToLongPath(path), info) != 0) {
                // A rule path that cannot be probed, for example because it does not exist, is
                // passed over without touching a counter.
                continue;
            }
            // The rule path itself may be a mount of its own; only a link
            // redirects it.
            if (info.kind == Kind::Link) {
                ++c_.skip_reparse;
                continue;
            }
            root_ = path;
            // The deleter is bound to one root, so it must change together with root_ before
            // anything below this path is cleaned.
            deleter_ = std::make_unique<platform::GuardedDeleter>(path);
            if (info.kind == Kind::Dir) {
                walk(path, 0);
            } else {
                cleanOneFile(path, info);
            }
            // The remaining paths are dropped only for a timeout or a stop; reaching the depth
            // limit sets `partial` but lets the next path run.
            if (c_.timed_out || c_.stopped) {
                break;
            }
        }
        return c_;
    }

private:
    // Records the reason as well as answering, and a stop wins when both apply. The deadline
    // itself is still in time: started at 1000 with a budget of 8000, the run ends at the first
    // check that reads 9001 or more.
    bool pastDeadline()
    {
        if (CleanStopRequested()) {
            c_.partial = true;
            c_.stopped = true;
            return true;
        }
        if (hasDeadline_ && tick_() > deadline_) {
            c_.partial = true;
            c_.timed_out = true;
            return true;
        }
        return false;
    }

    void walk(const std::string &folder, int depth)
    {
        if (pastDeadline()) {
            return;
        }
        if (depth > kMaxDepth) {
            c_.partial = true;
            return;
        }
        // Subfolders are collected and entered only after the listing has returned, so listings
        // are never nested however deep the tree is.
        std::vector<std::string> subfolders;
        unsigned entries = 0;
        platform::fsprobe::listFolder(ToLongPath(folder), [&](const char *name, const EntryInfo &info) {
            if (++entries % kDeadlineEvery == 0 && pastDeadline()) {
                return false;
            }
            std::string path = joinName(folder, name);
            if (info.isReparse()) {
                if (info.kind == Kind::Dir || info.linkToDir) {
                    ++c_.skip_reparse; // a link or mount to a folder: not entered
                }
                return true; // a link to a file: neither counted nor deleted
            }
            if (info.kind == Kind::Dir) {
                subfolders.push_back(std::move(path));
            } else {
                cleanOneFile(path, info);
            }
            return true;
        });
        for (const std::string &sub : subfolders) {
            if (pastDeadline()) {
                break;
            }
            walk(sub, depth + 1);
        }
        // Depth 0 is excluded so that the rule's own folder survives even when empty. After a
        // timeout or stop, folders are no longer removed on the way back up.
        if (clean_ && depth > 0 && !c_.timed_out && !c_.stopped) {
            deleter_->remove(ToLongPath(folder)); // goes only when it became empty
        }
    }

    // The root folder already ends in a slash; without the special case its entries would become
    // "//name".
    static std::string joinName(const std::string &folder, const char *name)
    {
        return folder == "/" ? "/" + std::string(name) : folder + '/' + name;
    }

    void cleanOneFile(const std::string &path, const EntryInfo &info)
    {
        // Immutable and append-only files, sockets, pipes and devices belong
        // to the system.
        if (info.systemFlag || info.kind != Kind::File) {
            ++c_.skip_other;
            return;
        }
        // skip_old counts the files that are too young for the rule. Like the system files above,
        // they do not enter `bytes` or `files`.
        if (checkAge_ && info.mtimeNs > youngerThan_) {
            ++c_.skip_old;
            return;
        }
        // Counted before the deletion is tried, in both modes. In a clean run, 10 files of which 2
        // are in use give files 10, removed_files 8 and skip_in_use 2.
        c_.bytes += info.size;
        ++c_.files;
        if (!clean_) {
            return;
        }
        bool deleted = false;
        switch (safeDelete(*deleter_, path, root_, deleted)) {
        case kSafeDeleted:
            c_.removed_bytes += info.size;
            ++c_.removed_files;
            break;
        case kSafeInUse: ++c_.skip_in_use; break;
        case kSafeDenied: ++c_.skip_denied; break;
        case kSafeReparse: ++c_.skip_reparse; break;
        // A file that vanished between listing and deletion ends up here too, as kSafeNotFound has
        // no counter of its own.
        default: ++c_.skip_other; break;
        }
    }

    // Held by reference, so the rule must outlive this object; RunCleanRule ensures it by using
    // the object within one expression.
    const ServiceCleanRule &rule_;
    const bool clean_;
    const CleanTick tick_;
    bool hasDeadline_ = false;
    std::int64_t deadline_ = 0;
    bool checkAge_ = false;
    std::int64_t youngerThan_ = 0;
    std::string root_;
    std::unique_ptr<platform::GuardedDeleter> deleter_;
    RuleCounters c_;
};

} // namespace

// Without a current ChildStop the answer is false, so code run outside such a context is never cut
// short.
bool CleanStopRequested()
{
    const platform::ChildStop *stop = platform::ChildStop::current();
    return stop && stop->stopped();
}

// `stopped` is not part of the record, because runRules answers a stopped run with an error.
// `partial` without `timed_out` in a record therefore points to the depth limit.
Json::Value RuleCountersToJson(const std::string &id, const RuleCounters &c)
{
    Json::Value v(Json::objectValue);
    v["id"] = id;
    v["bytes"] = Json::UInt64(c.bytes);
    v["files"] = Json::UInt64(c.files);
    v["removed_bytes"] = Json::UInt64(c.removed_bytes);
    v["removed_files"] = Json::UInt64(c.removed_files);
    v["skip_in_use"] = Json::UInt64(c.skip_in_use);
    v["skip_denied"] = Json::UInt64(c.skip_denied);
    v["skip_reparse"] = Json::UInt64(c.skip_reparse);
    v["skip_old"] = Json::UInt64(c.skip_old);
    v["skip_other"] = Json::UInt64(c.skip_other);
    v["partial"] = c.partial;
    v["timed_out"] = c.timed_out;
    return v;
}

// Builds a deleter for each call, which suits single deletions; a rule run keeps one per path
// instead.
SafeDeleteResult SafeDeleteInRoot(const std::string &path, const std::string &root, bool &deleted)
{
    const std::string r = NormalizeFullPath(root);
    return safeDelete(platform::GuardedDeleter(r), path, r, deleted);
}

RuleCounters RunCleanRule(const ServiceCleanRule &rule, bool clean, int budgetMs, const CleanTick &tick)
{
    return RuleRun(rule, clean, budgetMs, tick).run();
}
