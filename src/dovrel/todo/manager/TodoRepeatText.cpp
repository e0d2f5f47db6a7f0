/*
 * Puts a repeat rule into translated words. repeatSummaryText takes a fixed phrase or joins the
 * interval to the unit from repeatUnitText, then adds the end. The lookup runs on each call, so
 * the words follow the language in use.
 */
#include "dovrel/todo/manager/TodoRepeatText.h"

#include "dovrel/todo/data/TodoRecords.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

QString repeatTr(const char *text)
{
    return QCoreApplication::translate("TodoRepeatText", text);
}

} // namespace

QString repeatUnitText(int rule)
{
    switch (rule) {
    case kRepeatDaily:
        return repeatTr("天");
    case kRepeatWeekdays:
        return repeatTr("个工作日");
    case kRepeatWeekly:
        return repeatTr("周");
    case kRepeatMonthly:
        return repeatTr("个月");
    case kRepeatYearly:
        return repeatTr("年");
    default:
        return repeatTr("次");
    }
}

QString repeatSummaryText(int rule, int interval, int endType, std::int64_t endValue)
{
    if (rule < kRepeatDaily || rule > kRepeatYearly) {
        return repeatTr("不重复");
    }
    QString text;
    if (interval < 2) {
        static const char *const kEvery[] = {
            QT_TRANSLATE_NOOP("TodoRepeatText", "每天"), QT_TRANSLATE_NOOP("TodoRepeatText", "每个工作日"),
            QT_TRANSLATE_NOOP("TodoRepeatText", "每周"), QT_TRANSLATE_NOOP("TodoRepeatText", "每月"),
            QT_TRANSLATE_NOOP("TodoRepeatText", "每年")};
        // The table follows the order of the rule constants and relies on kRepeatDaily being 1;
        // the range check above keeps the index inside it.
        text = repeatTr(kEvery[rule - 1]);
    } else {
        text = repeatTr("每 %1 %2").arg(interval).arg(repeatUnitText(rule));
    }
    if (endType == kRepeatEndCount && endValue > 0) {
        text += repeatTr("，共 %1 次").arg(endValue);
    } else if (endType == kRepeatEndDate && endValue > 0) {
        // endValue is a number of times in one case and epoch seconds, shown as a local date, in
        // the other.
        const QString date =
            QDateTime::fromSecsSinceEpoch(endValue, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd"));
        text += repeatTr("，到 %1 止").arg(date);
    }
    return text;
}
