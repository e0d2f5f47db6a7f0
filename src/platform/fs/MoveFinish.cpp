#include "platform/fs/MoveFinish.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/OwnFolder.h"
#include "platform/fs/Paths.h"
#include "platform/fs/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxRemovalDepth = 300; // deeper than any copy goes
constexpr unsigned long long kMountRootAttr = 0x00002000; // STATX_ATTR_MOUNT_ROOT
constexpr std::size_t kMaxRecordBytes = std::size_t(1) << 30;

std::atomic<move_detail::StepHook> g_stepHook{nullptr};

// The copied entries as a tree: each folder with what it held when copied.
struct CopiedNode {
    EntryMark mark;
    std::map<std::string, std::size_t> children;
};

std::vector<CopiedNode> copiedTree(const std::vector<CopiedEntry> &copied)
{
    std::vector<CopiedNode> nodes;
    std::map<std::string, std::size_t> byPath;
    for (const CopiedEntry &e : copied) {
        const std::size_t slash = e.path.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : e.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        if (!nodes.empty()) {
            const auto holder = byPath.find(parent);
            if (holder == byPath.end() || nodes[holder->second].mark.kind != 'd') {
                continue; // not under a copied folder: nothing of it is removed
            }
            nodes[holder->second].children.emplace(name, nodes.size());
        }
        byPath.emplace(e.path, nodes.size());
        nodes.push_back(CopiedNode{e.mark, {}});
    }
    return nodes;
}

std::string innerJoin(const std::string &rel, const std::string &name)
{
    return rel.empty() ? name : rel + "/" + name;
}

bool isMountRootAt(int dirFd, const std::string &name)
{
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) {
        return false;
    }
    return (sx.stx_attributes_mask & kMountRootAttr) && (sx.stx_attributes & kMountRootAttr);
}

// Where the copy's entry of a path is looked at: the folder open at `dirFd`
// and the name in it (-1: the copy is not compared).
struct CopySide {
    int dirFd = -1;
    std::string name;
};

// Why the source's entry `now` must stay for what its copy is; false when
// the copy's entry matches it (kind, and for a file or a link size and last
// write).
bool copyLacks(const CopySide &copy, const EntryMark &now, KeptWhy &why)
{
    EntryMark there;
    if (markAt(copy.dirFd, copy.name, there) != 0) {
        why = KeptWhy::CopyMissing;
        return true;
    }
    if (there.kind != now.kind || (now.kind != 'd' && (there.size != now.size || there.mtimeNs != now.mtimeNs))) {
        why = KeptWhy::CopyDiffers;
        return true;
    }
    return false;
}

// Removes from a source what its copy took and is unchanged since.
class CopiedRemoval {
public:
    CopiedRemoval(const std::vector<CopiedNode> &nodes, FinishedMove &out, bool listRemovals)
        : nodes_(nodes), out_(out), listRemovals_(listRemovals)
    {
    }

    // The entry `name` of the folder open at `dirFd` (on `dirDev`), copied as
    // node `n`; `copy` is where its copy's entry is compared (dirFd -1: not).
    void entry(int dirFd, std::uint64_t dirDev, const std::string &name, std::size_t n, const std::string &rel,
               int depth, const CopySide &copy)
    {
        EntryMark now;
        if (const int err = markAt(dirFd, name, now); err != 0) {
            if (err != ENOENT) {
                keep(rel, KeptWhy::NotRemoved, fromErrno(err));
            }
            return; // gone already: nothing to take
        }
        const EntryMark &was = nodes_[n].mark;
        if (!stillTheSame(was, now)) {
            keep(rel, KeptWhy::Changed);
            return;
        }
        KeptWhy lacking = KeptWhy::CopyMissing;
        if (copy.dirFd >= 0 && copyLacks(copy, now, lacking)) {
            keep(rel, lacking);
            return;
        }
        if (was.kind != 'd') {
            if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
                removedOne(rel);
            } else if (errno != ENOENT) {
                keep(rel, KeptWhy::NotRemoved, lastError());
            }
            return;
        }
        if (now.dev != dirDev || isMountRootAt(dirFd, name)) {
            keep(rel, KeptWhy::Mounted);
            return;
        }
        if (depth > kMaxRemovalDepth) {
            keep(rel, KeptWhy::NotRemoved, kInvalidParameter);
            return;
        }
        UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        EntryMark opened;
        if (fd.get() < 0) {
            keep(rel, KeptWhy::NotRemoved, lastError());
            return;
        }
        if (markOfFd(fd.get(), opened) != 0 || !sameIdentity(was, opened)) {
            keep(rel, KeptWhy::Changed); // swapped since the look
            return;
        }
        UniqueFd copyFolder(copy.dirFd >= 0 ? ::openat(copy.dirFd, copy.name.c_str(),
                                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                            : -1);
        if (copy.dirFd >= 0 && copyFolder.get() < 0) {
            keep(rel, KeptWhy::CopyMissing);
            return;
        }
        for (const auto &child : nodes_[n].children) {
            entry(fd.get(), now.dev, child.first, child.second, innerJoin(rel, child.first), depth + 1,
                  CopySide{copyFolder.get(), child.first});
        }
        appeared(fd.get(), nodes_[n], rel);
        fd.reset();
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) {
            removedOne(rel);
        } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
            keep(rel, KeptWhy::NotRemoved, lastError());
        }
    }

private:
    void removedOne(const std::string &rel)
    {
        move_detail::stepDone(++removed_);
        if (!listRemovals_) {
            return;
        }
        if (out_.removed.size() < MoveLeftovers::kMaxListed) {
            out_.removed.push_back(rel);
        } else {
            ++out_.unlistedRemovals;
        }
    }

    // What the folder open at `fd` holds that its copy did not take.
    void appeared(int fd, const CopiedNode &node, const std::string &rel)
    {
        std::vector<std::string> names;
        namesInFolder(fd, names);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            if (!node.children.count(name)) {
                keep(innerJoin(rel, name), KeptWhy::Appeared);
            }
        }
    }

    void keep(const std::string &rel, KeptWhy why, Error err = kOk)
    {
        if (why == KeptWhy::NotRemoved && out_.firstError == kOk) {
            out_.firstError = err;
        }
        if (out_.left.kept.size() < MoveLeftovers::kMaxListed) {
            out_.left.kept.push_back(KeptEntry{rel, why, err});
        } else {
            ++out_.left.unlisted;
        }
    }

    const std::vector<CopiedNode> &nodes_;
    FinishedMove &out_;
    bool listRemovals_;
    std::size_t removed_ = 0;
};

// Where `path` leads: its folder resolved, its last name as it is (a link
// that is the entry itself is not followed). "" when the folder cannot be.
std::string whereItLeads(const std::string &path)
{
    const std::string normal = normalizePath(path);
    if (normal == "/") {
        return "/";
    }
    const std::string folder = realPath(parentPath(normal));
    return folder.empty() ? std::string() : joinPath(folder, fileNamePart(normal));
}

struct Judged {
    MoveVerdict verdict = MoveVerdict::Unreadable;
    bool atGoneName = false;
};

Judged judge(const MoveRecord &r, bool recorded)
{
    Judged j;
    if (r.copied.empty() || !r.copied[0].path.empty() || !isAbsolutePath(r.sourceFolder) ||
        !isAbsolutePath(r.target) || r.sourceName.empty() || r.sourceName.find('/') != std::string::npos) {
        return j;
    }
    const EntryMark &source = r.copied[0].mark;
    if (recorded && (!source.hasBirth || !r.targetMark.hasBirth)) {
        j.verdict = MoveVerdict::NoBirthTime;
        return j;
    }
    if (source.kind == 0 || source.kind != r.targetMark.kind) {
        j.verdict = MoveVerdict::KindDiffers;
        return j;
    }
    if (source.dev == r.targetMark.dev && source.ino == r.targetMark.ino) {
        j.verdict = MoveVerdict::CopyIsSource;
        return j;
    }
    const std::string sourceFolder = realPath(r.sourceFolder);
    const std::string copy = whereItLeads(r.target);
    if (sourceFolder.empty()) {
        j.verdict = MoveVerdict::SourceGone;
        return j;
    }
    if (copy.empty()) {
        j.verdict = MoveVerdict::CopyMissing;
        return j;
    }
    for (const std::string &name : {r.sourceName, r.goneName}) {
        if (name.empty()) {
            continue;
        }
        const std::string at = joinPath(sourceFolder, name);
        if (pathsEqual(copy, at)) {
            j.verdict = MoveVerdict::CopyIsSource;
            return j;
        }
        if (pathIsInside(at, copy)) {
            j.verdict = MoveVerdict::CopyHoldsSource;
            return j;
        }
        if (pathIsInside(copy, at)) {
            j.verdict = MoveVerdict::SourceHoldsCopy;
            return j;
        }
    }
    EntryMark now;
    if (markAt(AT_FDCWD, r.target, now) != 0) {
        j.verdict = MoveVerdict::CopyMissing;
        return j;
    }
    if (!sameIdentity(r.targetMark, now)) {
        j.verdict = MoveVerdict::CopyReplaced;
        return j;
    }
    if (now.dev == source.dev) {
        j.verdict = MoveVerdict::SameFileSystem;
        return j;
    }
    UniqueFd folder(::open(r.sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EntryMark atName;
    EntryMark atGone;
    const bool named = folder.get() >= 0 && markAt(folder.get(), r.sourceName, atName) == 0;
    if (named && sameIdentity(source, atName)) {
        j.verdict = MoveVerdict::Finish;
    } else if (recorded && !r.goneName.empty() && folder.get() >= 0 && markAt(folder.get(), r.goneName, atGone) == 0 &&
               sameIdentity(source, atGone)) {
        j.verdict = MoveVerdict::Finish;
        j.atGoneName = true;
    } else {
        j.verdict = named ? MoveVerdict::SourceReplaced : MoveVerdict::SourceGone;
    }
    return j;
}

// Gives the folder `gone` of `folderFd` the name `name`, or "name (2)", …
// when that is taken; the name it has afterwards.
std::string giveNameBack(int folderFd, const std::string &gone, const std::string &name)
{
    for (int n = 1; n <= 100; ++n) {
        const std::string candidate = n == 1 ? name : name + " (" + std::to_string(n) + ")";
        if (::renameat2(folderFd, gone.c_str(), folderFd, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            return candidate;
        }
        if (errno == EINVAL) {
            // No RENAME_NOREPLACE here: a last look is the best there is.
            struct stat st {};
            if (::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                ::renameat(folderFd, gone.c_str(), folderFd, candidate.c_str()) == 0) {
                return candidate;
            }
        } else if (errno != EEXIST && errno != ENOTEMPTY) {
            break;
        }
    }
    return gone;
}

bool entryThere(int dirFd, const std::string &name)
{
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

const char *moveVerdictText(MoveVerdict verdict)
{
    switch (verdict) {
    case MoveVerdict::Finish: return "finished";
    case MoveVerdict::Unreadable: return "not a record this program writes";
    case MoveVerdict::NotListed: return "the copies journal does not list it";
    case MoveVerdict::NoBirthTime: return "the file system keeps no birth time to tell the entries by";
    case MoveVerdict::CopyMissing: return "nothing stands under the copy's name";
    case MoveVerdict::CopyReplaced: return "another entry stands under the copy's name";
    case MoveVerdict::KindDiffers: return "the copy is not of the source's kind";
    case MoveVerdict::CopyIsSource: return "the copy is the source itself";
    case MoveVerdict::CopyHoldsSource: return "the source lies inside the copy";
    case MoveVerdict::SourceHoldsCopy: return "the copy lies inside the source";
    case MoveVerdict::SameFileSystem: return "the copy lies on the source's own file system";
    case MoveVerdict::SourceGone: return "the source is gone already";
    case MoveVerdict::SourceReplaced: return "another entry has the source's name now";
    }
    return "?";
}

MoveVerdict judgeMove(const MoveRecord &record, bool recorded)
{
    return judge(record, recorded).verdict;
}

namespace {

// A move of an earlier run that is not finished now: a source standing
// under its gone name (the move was removing it) gets its name back, or the
// first free "name (n)", so the user sees it whole where it was.
void giveUnfinishedSourceItsName(const MoveRecord &r, FinishedMove &out)
{
    out.left.unfinished = out.verdict;
    if (r.goneName.empty() || r.copied.empty()) {
        return;
    }
    UniqueFd folder(::open(r.sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EntryMark atGone;
    if (folder.get() < 0 || markAt(folder.get(), r.goneName, atGone) != 0 || !sameIdentity(r.copied[0].mark, atGone)) {
        return;
    }
    const std::string name = giveNameBack(folder.get(), r.goneName, r.sourceName);
    if (name != r.goneName) {
        out.left.standsAt = joinPath(r.sourceFolder, name);
    }
}

} // namespace

FinishedMove finishMove(const MoveRecord &r, bool recorded)
{
    FinishedMove out;
    out.left.source = joinPath(r.sourceFolder, r.sourceName);
    out.left.target = r.target;
    const Judged j = judge(r, recorded);
    out.verdict = j.verdict;
    if (j.verdict != MoveVerdict::Finish) {
        if (recorded) {
            giveUnfinishedSourceItsName(r, out);
        }
        return out;
    }
    UniqueFd folder(::open(r.sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EntryMark folderMark;
    if (folder.get() < 0 || markOfFd(folder.get(), folderMark) != 0) {
        out.verdict = MoveVerdict::SourceGone;
        return out;
    }
    const std::vector<CopiedNode> nodes = copiedTree(r.copied);
    std::string at = j.atGoneName ? r.goneName : r.sourceName;
    if (!j.atGoneName && !r.goneName.empty() && nodes[0].mark.kind == 'd') {
        // Out of sight while it goes: a kill leaves no half folder under its name.
        hidden_detail::goneNameTaken(joinPath(r.sourceFolder, r.goneName), true);
        if (::renameat2(folder.get(), r.sourceName.c_str(), folder.get(), r.goneName.c_str(), RENAME_NOREPLACE) == 0) {
            EntryMark moved;
            if (markAt(folder.get(), r.goneName, moved) == 0 && sameIdentity(nodes[0].mark, moved)) {
                at = r.goneName;
            } else {
                // Swapped in between: what was renamed is not the source.
                ::renameat2(folder.get(), r.goneName.c_str(), folder.get(), r.sourceName.c_str(), RENAME_NOREPLACE);
                hidden_detail::goneNameTaken(joinPath(r.sourceFolder, r.goneName), false);
                out.left.kept.push_back(KeptEntry{std::string(), KeptWhy::Changed, kOk});
                out.left.standsAt = out.left.source;
                return out;
            }
        }
    }
    // An earlier run's move: each entry goes only where its copy has it as
    // it is; a copy gone since the look keeps all of it.
    UniqueFd copyFolder(recorded ? ::open(parentPath(r.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (recorded && copyFolder.get() < 0) {
        out.left.kept.push_back(KeptEntry{std::string(), KeptWhy::CopyMissing, kOk});
    } else {
        CopiedRemoval(nodes, out, recorded)
            .entry(folder.get(), folderMark.dev, at, 0, std::string(), 0,
                   CopySide{copyFolder.get(), fileNamePart(r.target)});
    }
    if (entryThere(folder.get(), at)) {
        const std::string name = at == r.goneName ? giveNameBack(folder.get(), at, r.sourceName) : at;
        out.left.standsAt = joinPath(r.sourceFolder, name);
    }
    if (!r.goneName.empty()) {
        hidden_detail::goneNameTaken(joinPath(r.sourceFolder, r.goneName), false);
    }
    return out;
}

std::vector<RecordedMoveOutcome> finishRecordedMoves(const std::string &folder,
                                                     const std::vector<std::string> &listed,
                                                     std::vector<std::string> &held)
{
    std::vector<RecordedMoveOutcome> outcomes;
    std::string why;
    UniqueFd dir(openOwnFolder(folder, false, why, 077));
    if (dir.get() < 0) {
        return outcomes;
    }
    const std::set<std::string> names(listed.begin(), listed.end());
    const uid_t me = ::geteuid();
    for (const std::string &name : names) {
        struct stat st {};
        if (!isMoveRecordName(name) || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != me) {
            continue; // gone with its move, or never one of ours
        }
        UniqueFd fd(openForHoldLook(dir.get(), name, false));
        if (fd.get() < 0 || !sameEntryAt(fd.get(), dir.get(), name)) {
            continue;
        }
        // Held by a move that runs now: its own.
        if (!takeExclusiveHold(fd.get())) {
            held.push_back(name);
            continue;
        }
        RecordedMoveOutcome outcome;
        outcome.record = joinPath(folder, name);
        std::string text;
        MoveRecord record;
        const int readFd = ::dup(fd.get());
        if (readFd >= 0 && readOpenFileAndClose(readFd, text, kMaxRecordBytes) == kOk &&
            readMoveRecord(text, record)) {
            outcome.finished = finishMove(record, true);
        } else {
            outcome.finished.verdict = MoveVerdict::Unreadable;
        }
        if (outcome.finished.verdict == MoveVerdict::CopyMissing) {
            // The copy may come back (a disk not mounted yet, a name given
            // back): the record stays for a later start, naming the source
            // where it stands now.
            outcome.finished.left.recordKept = true;
            const std::string stands = outcome.finished.left.standsAt;
            if (!stands.empty() && parentPath(stands) == record.sourceFolder &&
                fileNamePart(stands) != record.sourceName) {
                MoveRecord renamed = record;
                renamed.sourceName = fileNamePart(stands);
                const std::string renamedText = moveRecordText(renamed);
                if (renamedText.empty() || writeFileAtomic(joinPath(folder, name), renamedText) != kOk) {
                    outcome.finished.left.recordKept = false; // it would name another entry
                    ::unlinkat(dir.get(), name.c_str(), 0);
                }
            }
        } else {
            ::unlinkat(dir.get(), name.c_str(), 0);
        }
        outcomes.push_back(std::move(outcome));
    }
    // Records the journal does not list (a start cut off between making one
    // and listing it, or files someone else put here) are never acted on.
    std::vector<std::string> present;
    namesInFolder(dir.get(), present);
    for (const std::string &name : present) {
        if (!isMoveRecordName(name) || names.count(name)) {
            continue;
        }
        struct stat st {};
        UniqueFd fd(openForHoldLook(dir.get(), name, false));
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
            sameEntryAt(fd.get(), dir.get(), name)) {
            // Its name alone says nothing of who made it: it stays, and is told.
            RecordedMoveOutcome outcome;
            outcome.record = joinPath(folder, name);
            outcome.finished.verdict = MoveVerdict::NotListed;
            outcomes.push_back(std::move(outcome));
        }
    }
    return outcomes;
}

namespace move_detail {

void setStepHook(StepHook hook)
{
    g_stepHook.store(hook);
}

void stepDone(std::size_t step)
{
    if (const StepHook hook = g_stepHook.load()) {
        hook(step);
    }
}

} // namespace move_detail

} // namespace platform
