#pragma once
// Reply payloads of the weather services, written from the members the
// widgets read (never copied from a real service).
#include "dovrel/items/layout/CompactJson.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <json/value.h>

#include <QDateTime>
#include <QString>

#include <string>

namespace weatherfixture {

// The city of the fixtures, in 浙江省 at 30.25, 120.17.
inline WeatherCity hangzhou(const QString &name = QStringLiteral("杭州"))
{
    WeatherCity c;
    c.id = "1808926";
    c.name = name;
    c.admin = QStringLiteral("浙江省");
    c.latitude = 30.25;
    c.longitude = 120.17;
    return c;
}

// A forecast whose hourly series has `hours` entries from `firstHour` on,
// with temperature i and code 61 for entry i; `dailyDays` days from 2026-05-01.
inline std::string forecast(const QString &currentTime, const QDateTime &firstHour, int hours, int dailyDays,
                            int temperatureEntries = -1)
{
    Json::Value root(Json::objectValue);
    Json::Value current(Json::objectValue);
    current["time"] = currentTime.toStdString();
    current["temperature_2m"] = 18.5;
    current["apparent_temperature"] = 17.25;
    current["relative_humidity_2m"] = 63;
    current["weather_code"] = 3;
    current["wind_speed_10m"] = 9.4;
    current["wind_direction_10m"] = 135;
    root["current"] = current;
    Json::Value hourly(Json::objectValue);
    hourly["time"] = Json::Value(Json::arrayValue);
    hourly["temperature_2m"] = Json::Value(Json::arrayValue);
    hourly["weather_code"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < hours; ++i) {
        hourly["time"].append(firstHour.addSecs(3600LL * i).toString("yyyy-MM-ddTHH:mm").toStdString());
        if (temperatureEntries < 0 || i < temperatureEntries) {
            hourly["temperature_2m"].append(double(i));
        }
        hourly["weather_code"].append(61);
    }
    root["hourly"] = hourly;
    if (dailyDays >= 0) {
        Json::Value daily(Json::objectValue);
        const QDate first(2026, 5, 1);
        for (int j = 0; j < dailyDays; ++j) {
            const QString date = first.addDays(j).toString("yyyy-MM-dd");
            daily["time"].append(date.toStdString());
            daily["weather_code"].append(2);
            daily["temperature_2m_max"].append(25.0 + j);
            daily["temperature_2m_min"].append(12.0 + j);
            daily["sunrise"].append((date + "T05:1" + QString::number(j % 10)).toStdString());
            daily["sunset"].append((date + "T19:0" + QString::number(j % 10)).toStdString());
            daily["wind_speed_10m_max"].append(20.5);
            if (j == 0) {
                daily["wind_direction_10m_dominant"].append(90); // one entry only
            }
        }
        root["daily"] = daily;
    }
    return compactJsonText(root);
}

// The standard forecast of the server tests: now is 2026-05-01 14:20.
inline std::string standardForecast()
{
    return forecast("2026-05-01T14:15", QDateTime(QDate(2026, 5, 1), QTime(0, 0)), 72, 15);
}

// Current PM2.5 36 (AQI 51), hourly 30 and 40 on 2026-05-01 (mean 35, AQI 50)
// and 100 on 2026-05-02 (AQI 131).
inline const char *airQuality()
{
    return R"({"current":{"time":"2026-05-01T14:00","pm2_5":36,"pm10":52.5},
              "hourly":{"time":["2026-05-01T00:00","2026-05-01T01:00","2026-05-02T00:00","2026-05-02T01:00","bad"],
                        "pm2_5":[30,40,100,null,7,8]}})";
}

// The quake feed relative to 2026-05-01 14:20 (UTC+8) for 杭州 in 浙江省 at 30.25, 120.17.
inline const char *quakeFeed()
{
    return R"([
  {"time":"2026-04-30 08:00:00","magnitude":3.1,"latitude":30.5,"longitude":120.5,"depth":10,"location":"浙江杭州市临安区"},
  {"time":"2026-04-29 08:00:00","magnitude":2.0,"latitude":30.3,"longitude":120.2,"depth":8,"location":"浙江湖州市"},
  {"time":"2026-05-01 09:30:00","magnitude":2.5,"latitude":29.9,"longitude":119.9,"depth":5,"location":"浙江金华市"},
  {"time":"2026-04-28 23:59:59","magnitude":4.0,"latitude":30.1,"longitude":120.1,"depth":12,"location":"浙江宁波市"},
  {"time":"2026-04-30 12:00:00","magnitude":1.9,"latitude":30.25,"longitude":120.17,"location":"浙江杭州市"},
  {"time":"2026-04-23 14:00:00","magnitude":5.0,"latitude":30.25,"longitude":120.17,"location":"浙江杭州市"},
  {"time":"2026-04-30 12:00:00","magnitude":4.5,"latitude":32.95,"longitude":120.17,"location":"浙江远方"},
  {"time":"2026-04-30 12:00:00","magnitude":4.5,"latitude":30.25,"longitude":120.17,"location":"江苏苏州市"},
  {"time":"2026-04-30 12:00:00","magnitude":"4.5","latitude":30.25,"longitude":120.17,"location":"浙江"},
  {"time":"yesterday","magnitude":4.5,"latitude":30.25,"longitude":120.17,"location":"浙江"},
  7
])";
}

// The second site's city list: province short name, city, district, AREAID.
inline const char *cityScript()
{
    return R"(var city_data = {"浙江":{"杭州":{"萧山":{"AREAID":"101210102","NAMECN":"萧山"},
                                           "杭州":{"AREAID":"101210101","NAMECN":"杭州"}},
                                  "湖州":{"湖州":{"AREAID":"10121020"}},
                                  "宁波":{"宁波":{"AREAID":"1012104010"}}},
                          "北京":{"北京":{"北京":{"AREAID":"101010100"}}}})";
}

// The index script: current observation and 7 days from 5/1 (the first day
// 4/30 lies in the past).
inline const char *indexScript()
{
    return R"(var cityDZ ={"weatherinfo":{"city":"杭州","note":"x { y"}};var alarmDZ ={"w":[]};
var dataSK ={"temp":"23.5","SD":"45%","wse":"<12km/h","WD":"无持续风向","wde":"NNW","weather":"多云",
             "weathercode":"d01","aqi":"73","time":"14:30"};
var fc ={"f":[{"fi":"4/30","fc":"20","fd":"10","fa":"00","fe":"北风","fg":"3级"},
              {"fi":"5/1","fc":"26","fd":"15","fa":"07","fe":"东南风","fg":"3-4级"},
              {"fi":"5/2","fc":"27","fd":"16","fa":"01","fe":"无持续风向","fg":"微风"},
              {"fi":"5/3","fc":"暂无","fd":"17","fa":"","fe":"","fg":""},
              {"fi":"bad","fc":"1","fd":"1","fa":"1"}]})";
}

// The May calendar: d15 days from 5/2 on (5/2 also in the index script).
inline const char *mayCalendar()
{
    return R"(var fc40 = [{"cla":"d15","date":"20260430","hmax":"1","hmin":"0","c1":"0","wd1":"北风"},
                   {"cla":"d15","date":"20260502","hmax":"99","hmin":"0","c1":"4","wd1":"南风"},
                   {"cla":"d15","date":"20260504","hmax":"28","hmin":"18","c1":"8","wd1":"西南风4-5级"},
                   {"cla":"d40","date":"20260505","hmax":"1","hmin":"1","c1":"1","wd1":""},
                   {"cla":"d15","date":"2026055","hmax":"1","hmin":"1","c1":"1","wd1":""},
                   {"cla":"d15","date":"20260516","hmax":"1","hmin":"1","c1":"1","wd1":""},
                   {"cla":"d15","date":"20260515","hmax":"30","hmin":"20","c1":"14","wd1":"微风"}];)";
}

// The day page: records at 08时 (20 °C) and 11时 (26 °C) on the 1st, then 15时 22 °C.
inline const char *dayPage()
{
    return R"(<html><script>var hour3data={"1d":["01日08时,d01,多云,20℃,北风,3级","01日11时,d07,小雨,26℃,北风,3级"],
"23d":[["01日15时,n02,阴,22℃,北风,3级","01日11时,d07,小雨,30℃,北风,3级"]],"7d":[]}</script></html>)";
}

} // namespace weatherfixture
