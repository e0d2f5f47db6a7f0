// The icon metrics cache ("sysinfo(...).json" in the user data folder), as
// the desktop reads it at its start. What it promises: a cache it takes as
// valid, written again by its own writer, reads back as the same scale and
// the same three records, and that text is written the same way again. And
// a cache in the documented form, as Qt's JSON reader reads it (a scale
// above 0, three records of whole sizes above 0, members in any order), is
// taken with those values: the input where it is one, and the cache Qt's
// writer makes of the fuzz bytes.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/items/layout/DeskIconMetrics.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace icon_metrics_target {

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


// A whole number above 0 that an int holds.
bool positiveWhole(const QJsonValue &value)
{
    const double number = value.toDouble(-1);
    return value.isDouble() && number > 0 && number <= 2147483647.0 && std::floor(number) == number;
}

// The scale and records of a cache in the documented form; false for a
// document of another form.
bool documentedCache(const QJsonObject &root, double &scale, std::vector<IconMetricsRecord> &records)
{
    const QJsonValue scaleValue = root.value(QStringLiteral("info")).toObject().value(QStringLiteral("scale"));
    const QJsonArray data = root.value(QStringLiteral("data")).toArray();
    const QJsonObject info = root.value(QStringLiteral("info")).toObject();
    const QJsonValue stamp = info.value(QStringLiteral("timeStamp"));
    const QJsonValue date = info.value(QStringLiteral("date"));
    if (!scaleValue.isDouble() || !(scaleValue.toDouble() > 0) || data.size() != 3 ||
        !root.value(QStringLiteral("info")).isObject() ||
        !(stamp.isUndefined() || (stamp.isDouble() && std::fabs(stamp.toDouble()) < 9e18)) ||
        !(date.isUndefined() || date.isString())) {
        return false;
    }
    scale = scaleValue.toDouble();
    records.clear();
    for (const QJsonValue &item : data) {
        const QJsonObject record = item.toObject();
        const QJsonValue size = record.value(QStringLiteral("icon_size"));
        if (!positiveWhole(record.value(QStringLiteral("w"))) || !positiveWhole(record.value(QStringLiteral("h"))) ||
            !(size.isUndefined() || positiveWhole(size))) {
            return false;
        }
        records.push_back({size.toInt(), record.value(QStringLiteral("w")).toInt(), record.value(QStringLiteral("h")).toInt()});
    }
    return true;
}

// A text the judge takes as a cache: read by the reader with the documented values.
void checkDocumented(const QByteArray &text, const char *what)
{
    QJsonObject root;
    double scale = 0;
    std::vector<IconMetricsRecord> records;
    if (!dvfuzz::judgedObject(text, root) || !documentedCache(root, scale, records)) {
        return;
    }
    DeskIconMetrics metrics;
    check(metrics.FromJson(text.toStdString()), std::string(what) + " is refused:\n" + text.toStdString());
    check(metrics.scale() == scale && sameRecords(metrics.records(), records),
          std::string(what) + " reads otherwise than Qt reads it:\n" + text.toStdString());
}

// The cache the fuzz bytes make, as Qt's writer writes it.
QByteArray generatedCache(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject info;
    info.insert(QStringLiteral("scale"), double(1 + bytes.below(4000)) / double(1 + bytes.below(1000)));
    info.insert(QStringLiteral("timeStamp"), double(bytes.u32()));
    info.insert(QStringLiteral("date"), QString::fromStdString(bytes.utf8Text(20)));
    QJsonArray records;
    for (int i = 0; i < 3; ++i) {
        QJsonObject record;
        record.insert(QStringLiteral("w"), int(1 + bytes.below(100000)));
        record.insert(QStringLiteral("h"), int(1 + bytes.below(100000)));
        record.insert(QStringLiteral("icon_size"), int(1 + bytes.below(512)));
        records.append(record);
    }
    QJsonObject root;
    root.insert(QStringLiteral("info"), info);
    root.insert(QStringLiteral("data"), records);
    return QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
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
    checkDocumented(QByteArray(reinterpret_cast<const char *>(data), int(size)), "a cache in the documented form");
    checkDocumented(generatedCache(data, size), "a cache Qt wrote");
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

} // namespace icon_metrics_target
