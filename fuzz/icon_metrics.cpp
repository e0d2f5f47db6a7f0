// The icon metrics cache ("sysinfo(...).json" in the user data folder), as
// the desktop reads it at its start. What it promises: a cache it takes as
// valid, written again by its own writer, reads back as the same scale and
// the same three records, and that text is written the same way again.
#include "FuzzSupport.h"

#include "dovrel/items/layout/DeskIconMetrics.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("icon_metrics", what);
    }
}

bool sameRecords(const std::vector<IconMetricsRecord> &a, const std::vector<IconMetricsRecord> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].iconSize != b[i].iconSize || a[i].cellWidth != b[i].cellWidth || a[i].cellHeight != b[i].cellHeight) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!dvfuzz::seedOutputFolder().empty()) {
        DeskIconMetrics metrics;
        const std::string text = "{\"info\":{\"scale\":1.25,\"timeStamp\":1765900000,\"date\":\"2026-12-16 10:00:00\"},"
                                 "\"data\":[{\"w\":75,\"h\":86,\"icon_size\":32},{\"w\":90,\"h\":102,\"icon_size\":48},"
                                 "{\"w\":114,\"h\":130,\"icon_size\":64}]}";
        check(metrics.FromJson(text), "the seed is no valid cache");
        dvfuzz::writeSeed("cache", metrics.ToJson());
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    DeskIconMetrics metrics;
    if (!metrics.FromJson(std::string(reinterpret_cast<const char *>(data), size))) {
        return 0;
    }
    const std::string written = metrics.ToJson();
    DeskIconMetrics again;
    check(again.FromJson(written), "the cache written again is not valid");
    check(again.scale() == metrics.scale(), "the scale reads back as another number");
    check(sameRecords(again.records(), metrics.records()), "the records read back otherwise");
    check(again.ToJson() == written, "writing what was read back gives another text");
    return 0;
}
