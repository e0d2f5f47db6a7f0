/*
 * Compares the weather records, prepares them for queued signals and converts snapshots to and
 * from the JSON document used as the cache. Writing and reading form a pair that must agree on key
 * names and on the document version. Reading is lenient about single values and list entries but
 * strict about the version, the city and completeness, and it hands over a snapshot after all
 * checks have passed. Text repair is shared with the city search parser.
 */
#include "dovrel/widgets/weather/WeatherRecords.h"

#include "dovrel/core/base/LateText.h"

#include "dovrel/items/layout/JsonIn.h"
#include "dovrel/widgets/WidgetJson.h"

#include <json/value.h>

using widgetjson::intOr;
using widgetjson::member;
using widgetjson::numberOr;
using widgetjson::qstringOr;

QString WeatherCity::displayName() const
{
    // Leaves the region out when it repeats the name: "北京" in "北京市" shows as "北京", while "大连" in
    // "辽宁省" shows as "大连 · 辽宁省".
    if (admin.isEmpty() || admin == name || admin.startsWith(name)) {
        return name;
    }
    return name + QStringLiteral(" · ") + admin;
}

// Coordinates are compared exactly, without a tolerance, so a value that was rounded on the way
// makes two cities differ.
bool WeatherCity::operator==(const WeatherCity &o) const
{
    return id == o.id && name == o.name && admin == o.admin && country == o.country &&
           latitude == o.latitude && longitude == o.longitude && timezone == o.timezone;
}

bool WeatherCurrent::operator==(const WeatherCurrent &o) const
{
    return temperature == o.temperature && apparent == o.apparent && apparent_valid == o.apparent_valid &&
           humidity == o.humidity && wind_speed == o.wind_speed && wind_direction == o.wind_direction &&
           code == o.code && condition == o.condition && time == o.time;
}

bool WeatherAir::operator==(const WeatherAir &o) const
{
    return aqi == o.aqi && pm25 == o.pm25 && pm10 == o.pm10;
}

bool WeatherHour::operator==(const WeatherHour &o) const
{
    return time == o.time && temperature == o.temperature && code == o.code;
}

bool WeatherDay::operator==(const WeatherDay &o) const
{
    return date == o.date && code == o.code && temp_max == o.temp_max && temp_min == o.temp_min &&
           sunrise == o.sunrise && sunset == o.sunset && wind_speed_max == o.wind_speed_max &&
           wind_direction == o.wind_direction && air_aqi == o.air_aqi;
}

bool QuakeEvent::operator==(const QuakeEvent &o) const
{
    return time == o.time && magnitude == o.magnitude && depth == o.depth && distance == o.distance &&
           place == o.place;
}

// Includes the fetch time, so two fetches with identical weather at different times are not equal.
bool WeatherSnapshot::operator==(const WeatherSnapshot &o) const
{
    return city == o.city && current == o.current && air == o.air && quakes == o.quakes &&
           quake_ok == o.quake_ok && hours == o.hours && days == o.days && fetched_time == o.fetched_time &&
           provider == o.provider && version == o.version;
}

// Qt has to know these types by name before they can travel through queued signal connections
// between threads. DVWeatherService calls this in its constructor.
void registerWeatherMetaTypes()
{
    registerLateTextMetaType();
    qRegisterMetaType<WeatherSnapshot>("WeatherSnapshot");
    qRegisterMetaType<WeatherCity>("WeatherCity");
}

// Undoes UTF-8 that was read as Latin-1, one character for each byte. The characters are turned
// back into bytes and decoded as UTF-8; if that does not work out, the text is returned unchanged.
// "Ã©" becomes the bytes C3 A9 and so "é".
QString repairUtf8Text(const QString &text)
{
    if (text.isEmpty()) {
        return text;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // A character above 0xFF cannot stand for a single byte, so the text is already properly
        // decoded. Correct Chinese names leave here.
        if (c.unicode() > 0xFF) {
            return text;
        }
        if (c.unicode() == 0) {
            break;
        }
        bytes.append(char(c.unicode()));
    }
    const QString decoded = QString::fromUtf8(bytes);
    // Plain ASCII decodes to itself. A correct "é" gives the lone byte E9, which is not valid
    // UTF-8 and decodes to U+FFFD, so the original is kept.
    if (decoded == text || decoded.contains(QChar(0xFFFD))) {
        return text;
    }
    return decoded;
}

namespace {

} // namespace

Json::Value cityToJson(const WeatherCity &city)
{
    Json::Value v(Json::objectValue);
    v["id"] = city.id;
    v["name"] = Json::Value(city.name.toStdString());
    v["admin"] = Json::Value(city.admin.toStdString());
    v["country"] = Json::Value(city.country.toStdString());
    v["latitude"] = city.latitude;
    v["longitude"] = city.longitude;
    v["timezone"] = Json::Value(city.timezone.toStdString());
    return v;
}

// Fields are written straight into `city`, even when the result is false for an empty name;
// snapshotFromJson therefore passes a local record.
bool cityFromJson(const Json::Value &value, WeatherCity &city)
{
    if (!value.isObject()) {
        return false;
    }
    city.id = widgetjson::stringOr(member(value, "id"));
    // The names go through the repair again on reading, so a garbled name stored in a cache file
    // is mended when loaded.
    city.name = repairUtf8Text(qstringOr(member(value, "name")));
    city.admin = repairUtf8Text(qstringOr(member(value, "admin")));
    city.country = repairUtf8Text(qstringOr(member(value, "country")));
    city.latitude = numberOr(member(value, "latitude"), 0);
    city.longitude = numberOr(member(value, "longitude"), 0);
    city.timezone = qstringOr(member(value, "timezone"));
    return !city.name.isEmpty();
}

// The keys written here are the ones snapshotFromJson and its helpers look up. A key renamed on
// one side alone does not raise an error for most values; they come back as defaults.
Json::Value snapshotToJson(const WeatherSnapshot &s)
{
    Json::Value root(Json::objectValue);
    root["version"] = s.version;
    root["provider"] = Json::Value(s.provider.toStdString());
    // The explicit 64-bit type keeps times beyond the range of a 32-bit int intact.
    root["fetched_time"] = Json::Int64(s.fetched_time);
    root["city"] = cityToJson(s.city);

    Json::Value cur(Json::objectValue);
    cur["temperature"] = s.current.temperature;
    cur["apparent"] = s.current.apparent;
    cur["apparent_valid"] = s.current.apparent_valid;
    cur["humidity"] = s.current.humidity;
    cur["wind_speed"] = s.current.wind_speed;
    cur["wind_direction"] = s.current.wind_direction;
    cur["code"] = s.current.code;
    cur["condition"] = Json::Value(s.current.condition.toStdString());
    cur["time"] = Json::Value(s.current.time.toStdString());
    root["current"] = cur;

    Json::Value air(Json::objectValue);
    air["aqi"] = s.air.aqi;
    air["pm25"] = s.air.pm25;
    air["pm10"] = s.air.pm10;
    root["air"] = air;

    // Created as an array so that an empty list is written as [] and not as null; the days and
    // quakes below do the same.
    Json::Value hours(Json::arrayValue);
    for (const WeatherHour &h : s.hours) {
        Json::Value e(Json::objectValue);
        e["time"] = Json::Value(h.time.toStdString());
        e["temperature"] = h.temperature;
        e["code"] = h.code;
        hours.append(e);
    }
    root["hours"] = hours;

    Json::Value days(Json::arrayValue);
    for (const WeatherDay &d : s.days) {
        Json::Value e(Json::objectValue);
        e["date"] = Json::Value(d.date.toStdString());
        e["code"] = d.code;
        e["temp_max"] = d.temp_max;
        e["temp_min"] = d.temp_min;
        e["sunrise"] = Json::Value(d.sunrise.toStdString());
        e["sunset"] = Json::Value(d.sunset.toStdString());
        e["wind_speed_max"] = d.wind_speed_max;
        e["wind_direction"] = d.wind_direction;
        e["air_aqi"] = d.air_aqi;
        days.append(e);
    }
    root["days"] = days;

    Json::Value quakes(Json::arrayValue);
    for (const QuakeEvent &q : s.quakes) {
        Json::Value e(Json::objectValue);
        e["time"] = Json::Value(q.time.toStdString());
        e["magnitude"] = q.magnitude;
        e["depth"] = q.depth;
        e["distance"] = q.distance;
        e["place"] = Json::Value(q.place.toStdString());
        quakes.append(e);
    }
    root["quakes"] = quakes;
    // Stored beside the list because an empty list alone cannot tell whether the feed was read.
    root["quake_ok"] = s.quake_ok;
    return root;
}

namespace {

// Leaves the defaults of `c` in place when the part is missing. Numbers and texts fall back one by
// one, and `ok` is cleared through JsonIn for a bad flag.
void readCurrent(const Json::Value &v, WeatherCurrent &c, bool &ok)
{
    if (!v.isObject()) {
        return;
    }
    c.temperature = numberOr(member(v, "temperature"), 0);
    c.apparent = numberOr(member(v, "apparent"), 0);
    c.wind_speed = numberOr(member(v, "wind_speed"), 0);
    c.wind_direction = numberOr(member(v, "wind_direction"), 0);
    c.humidity = intOr(member(v, "humidity"), 0);
    c.code = intOr(member(v, "code"), 0);
    // A flag of an unconvertible type rejects the document.
    c.apparent_valid = JsonIn(v, ok)["apparent_valid"].toBool();
    c.condition = qstringOr(member(v, "condition"));
    c.time = qstringOr(member(v, "time"));
}

// Reads the three lists independently. A missing list stays empty, and entries that are not
// objects are skipped while their neighbours are kept.
void readLists(const Json::Value &root, WeatherSnapshot &s)
{
    const Json::Value &hours = member(root, "hours");
    if (hours.isArray()) {
        for (const Json::Value &e : hours) {
            if (!e.isObject()) {
                continue;
            }
            WeatherHour h;
            h.time = qstringOr(member(e, "time"));
            h.temperature = numberOr(member(e, "temperature"), 0);
            h.code = intOr(member(e, "code"), 0);
            // An hour without a time has no place on the time line; likewise a day needs its date
            // and a quake its place to be kept.
            if (!h.time.isEmpty()) {
                s.hours.append(h);
            }
        }
    }
    const Json::Value &days = member(root, "days");
    if (days.isArray()) {
        for (const Json::Value &e : days) {
            if (!e.isObject()) {
                continue;
            }
            WeatherDay d;
            d.date = qstringOr(member(e, "date"));
            d.code = intOr(member(e, "code"), 0);
            d.temp_max = numberOr(member(e, "temp_max"), 0);
            d.temp_min = numberOr(member(e, "temp_min"), 0);
            d.sunrise = qstringOr(member(e, "sunrise"));
            d.sunset = qstringOr(member(e, "sunset"));
            d.wind_speed_max = numberOr(member(e, "wind_speed_max"), 0);
            d.wind_direction = numberOr(member(e, "wind_direction"), 0);
            // Falls back to -1, not 0, because a negative index is what marks a missing value
            // elsewhere.
            d.air_aqi = intOr(member(e, "air_aqi"), -1);
            if (!d.date.isEmpty()) {
                s.days.append(d);
            }
        }
    }
    const Json::Value &quakes = member(root, "quakes");
    if (quakes.isArray()) {
        for (const Json::Value &e : quakes) {
            if (!e.isObject()) {
                continue;
            }
            QuakeEvent q;
            q.time = qstringOr(member(e, "time"));
            q.magnitude = numberOr(member(e, "magnitude"), 0);
            q.depth = numberOr(member(e, "depth"), 0);
            q.distance = numberOr(member(e, "distance"), 0);
            q.place = qstringOr(member(e, "place"));
            if (!q.place.isEmpty()) {
                s.quakes.append(q);
            }
        }
    }
}

} // namespace

// Builds the snapshot in a local record and assigns it last, so a false result leaves `out`
// untouched.
bool snapshotFromJson(const Json::Value &root, WeatherSnapshot &out)
{
    if (!root.isObject()) {
        return false;
    }
    bool ok = true;
    // Shares `ok` with the reads made through it: a failed conversion clears the flag, and one
    // test can cover several reads.
    const JsonIn in(root, ok);
    const Json::Value &version = member(root, "version");
    // The type is tested first, so a version stored as text is refused even if it looks like a
    // number. Documents of another version are dropped, not converted, and have to be fetched
    // again.
    if (!widgetjson::isNumber(version) || in["version"].toInt64() != WeatherSnapshot::kVersion || !ok) {
        return false;
    }

    WeatherSnapshot s;
    s.provider = qstringOr(member(root, "provider"));
    s.fetched_time = in["fetched_time"].toInt64();
    // A city without a name rejects the whole document, since the snapshot could not be tied to a
    // place.
    if (!cityFromJson(member(root, "city"), s.city)) {
        return false;
    }
    readCurrent(member(root, "current"), s.current, ok);
    const Json::Value &air = member(root, "air");
    if (air.isObject()) {
        // Without an air object the record keeps its own defaults; inside one, a missing index
        // becomes -1 and missing particle values 0.
        s.air.aqi = intOr(member(air, "aqi"), -1);
        s.air.pm25 = numberOr(member(air, "pm25"), 0);
        s.air.pm10 = numberOr(member(air, "pm10"), 0);
    }
    readLists(root, s);
    s.quake_ok = in["quake_ok"].toBool();
    // Placed after the last read through JsonIn, so a bad fetch time, apparent_valid or quake_ok
    // value is caught here along with an incomplete snapshot.
    if (!ok || !s.isComplete()) {
        return false;
    }
    out = s;
    return true;
}
