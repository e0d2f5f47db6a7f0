/*
 * Builds a complete WeatherSnapshot in memory, with no network or cache involved. Every value
 * comes from the arguments or from the loop index, so two calls with equal arguments give equal
 * data. Day, hour and quake lists are filled independently, and a count of zero leaves that list
 * empty.
 */
#pragma once
// Complete snapshots built in code for the service and window tests.
#include "dovrel/widgets/weather/WeatherRecords.h"
#include "weather/WeatherFixtures.h"

#include <QDate>
#include <QString>

namespace weathersample {

// `days` days from 2026-05-01, 24 hours from 14:00, the given quakes.
inline WeatherSnapshot snapshot(std::int64_t fetched, int days = 7, int quakes = 0, int hours = 24)
{
    WeatherSnapshot s;
    s.city = weatherfixture::hangzhou();
    s.fetched_time = fetched;
    s.provider = QStringLiteral("test");
    s.current.temperature = 21.6;
    s.current.apparent = 20.2;
    s.current.apparent_valid = true;
    s.current.humidity = 64;
    s.current.wind_speed = 12;
    s.current.wind_direction = 90;
    s.current.code = 2;
    s.current.condition = QString::fromUtf8("多云");
    s.current.time = QStringLiteral("2026-05-01T14:00");
    s.air.aqi = 57;
    s.quake_ok = true;
    const QDate first(2026, 5, 1);
    for (int i = 0; i < days; ++i) {
        WeatherDay d;
        d.date = first.addDays(i).toString(QStringLiteral("yyyy-MM-dd"));
        // Codes repeat every three days as 61, 1, 3, so neighbouring days differ.
        d.code = (i % 3 == 0) ? 61 : (i % 3 == 1 ? 1 : 3);
        d.temp_max = 24 + (i % 4);
        d.temp_min = 14 + (i % 3);
        d.sunrise = d.date + QStringLiteral("T05:12");
        d.sunset = d.date + QStringLiteral("T18:41");
        d.wind_speed_max = 8 + 3 * i;
        d.wind_direction = 45 * i;
        // The third day has no air value, marked -1. The others rise by 20 from 40: 40, 60, -1,
        // 100.
        d.air_aqi = i == 2 ? -1 : 40 + 20 * i;
        s.days << d;
    }
    for (int i = 0; i < hours; ++i) {
        WeatherHour h;
        const int hour = (14 + i) % 24;
        // Hours past midnight move to the next date: i = 10 gives (14 + 10) / 24 = 1 and hour 0,
        // so 2026-05-02T00:00.
        const QDate date = first.addDays((14 + i) / 24);
        h.time = date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T%1:00").arg(hour, 2, 10, QLatin1Char('0'));
        h.temperature = 21 - (i % 12) * 0.5;
        h.code = i % 5 == 0 ? 61 : (i % 5 == 1 ? 2 : 0);
        s.hours << h;
    }
    static const char *const kPlaces[] = {"浙江杭州市临安区", "浙江湖州市安吉县", "浙江丽水市龙泉市", "浙江温州市"};
    for (int i = 0; i < quakes; ++i) {
        QuakeEvent q;
        // Later entries go back one day each, from 2026-04-28 for i = 1 to 2026-04-20 for i = 9.
        // The single digit after "2026-04-2" limits `quakes` to 10.
        q.time = i == 0 ? QStringLiteral("2026-05-01T09:32") : QStringLiteral("2026-04-2%1T21:05").arg(9 - i);
        q.magnitude = 2.8 + 1.3 * i;
        q.depth = 10 + i;
        q.distance = 42 + 30 * i;
        q.place = QString::fromUtf8(kPlaces[i % 4]);
        s.quakes << q;
    }
    return s;
}

} // namespace weathersample
