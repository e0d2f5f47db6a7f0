// The update's transaction record "state.json" as the updater reads it before
// it goes on with, or rolls back, an update: read, written back and read
// again. What it promises: what it wrote reads back as the same record.
#include "FuzzSupport.h"

#include "shared/update/settings/UpdateState.h"

namespace {

std::string g_work;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("update_state", what);
    }
}

bool same(const update_engine::UpdateState &a, const update_engine::UpdateState &b)
{
    if (a.phase != b.phase || a.oldVersion != b.oldVersion || a.newVersion != b.newVersion ||
        a.ops.size() != b.ops.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
        if (a.ops[i].op != b.ops[i].op || a.ops[i].path != b.ops[i].path || a.ops[i].backup != b.ops[i].backup) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_work = dvfuzz::privatePath("work");
    dvfuzz::privatePath("work/x");
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        using namespace update_engine;
        UpdateState idle;
        UpdateState applying;
        applying.phase = "applying";
        applying.oldVersion = "3.1.0.20";
        applying.newVersion = "3.2.0.7";
        applying.ops = {{"create", "bin/new tool", ""},
                        {"replace", "dovrel64", "dovrel64"},
                        {"delete", "lib/old.so", "lib/old.so"},
                        {"mkdir", "share/图标", ""}};
        UpdateState failed = applying;
        failed.phase = "failed";
        UpdateState rolledBack;
        rolledBack.phase = "rolledback";
        rolledBack.oldVersion = "3.1.0.20";
        rolledBack.newVersion = "3.2.0.7";
        const std::pair<const char *, UpdateState> states[] = {
            {"idle", idle}, {"applying", applying}, {"failed", failed}, {"rolledback", rolledBack}};
        for (const auto &s : states) {
            std::string error;
            std::string bytes;
            if (!writeUpdateState(g_work, s.second, error) || !dvfuzz::readFileText(stateFilePath(g_work), bytes)) {
                dvfuzz::broken("update_state", "cannot write a seed: " + error);
            }
            dvfuzz::writeSeed(s.first, bytes);
        }
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    if (!dvfuzz::writeFile(stateFilePath(g_work), data, size)) {
        return 0;
    }
    UpdateState state;
    std::string error;
    if (!readUpdateState(g_work, state, error)) {
        check(!error.empty(), "a refused record without a reason");
        return 0;
    }
    check(writeUpdateState(g_work, state, error), "the record read cannot be written: " + error);
    UpdateState again;
    check(readUpdateState(g_work, again, error), "the record written does not read: " + error);
    check(same(state, again), "the record written reads otherwise");
    return 0;
}
