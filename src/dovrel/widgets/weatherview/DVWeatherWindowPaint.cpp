// What the weather widget paints, the link rectangles and addresses, and the
// day and quake-time texts.
#include "dovrel/widgets/weatherview/DVWeatherWindow.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/widgets/weather/WeatherTexts.h"
#include "dovrel/widgets/weatherview/WeatherAnimation.h"
#include "dovrel/widgets/weatherview/WeatherIcons.h"
#include "platform/ErrorMessage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QtMath>

#include <cmath>

namespace {

namespace pal {
const QColor primary(240, 244, 250);
const QColor secondary(206, 214, 228);
const QColor muted(146, 155, 170);
// White at alpha 26 of 255, roughly a tenth, so the panel shows through the line. The scroll thumb
// below uses the same idea at 52.
const QColor divider(255, 255, 255, 26);
const QColor link(112, 170, 246);
const QColor linkHover(160, 205, 255);
const QColor thumb(255, 255, 255, 52);
const QColor high(255, 176, 92);
const QColor low(120, 186, 255);
const QColor sunrise(255, 190, 110);
const QColor sunset(255, 150, 120);
} // namespace pal

QString trW(const char *text)
{
    // The free functions here have no tr() of their own, so the context is named by hand and must
    // stay equal to the one the window's texts are filed under.
    return QCoreApplication::translate("DVWeatherWindow", text);
}

QString trWeather(const char *text)
{
    // Day names and similar words live in a second context, "Weather"; a text looked up in the
    // wrong one comes back untranslated.
    return QCoreApplication::translate("Weather", text);
}

QColor magnitudeColour(double m)
{
    // Each bound belongs to the next band: 3.9 is grey, 4.0 already blue, and everything from 7 up
    // shares the last colour.
    if (m < 4) {
        return QColor(112, 128, 152);
    }
    if (m < 5) {
        return QColor(94, 148, 240);
    }
    if (m < 6) {
        return QColor(240, 162, 74);
    }
    if (m < 7) {
        return QColor(232, 96, 86);
    }
    return QColor(190, 62, 62);
}

QString windText(double speed, double direction)
{
    // The same limit of 1 decides in paintCurrent between the arrow and the calm dot, so symbol
    // and words agree.
    if (speed < 1) {
        return trW("静风");
    }
    const QString dir = windDirectionText(direction);
    const int level = beaufortLevel(speed);
    // A direction without a name leaves only the force, instead of a text with a gap in front.
    return dir.isEmpty() ? trW("%1级").arg(level) : trW("%1 %2级").arg(dir).arg(level);
}

// The source's own words while the program speaks Chinese (they are
// Chinese); in another language the words of the weather code, translated.
QString conditionText(const WeatherCurrent &current)
{
    const bool chinese = platform::messageLanguage() == platform::MessageLanguage::Chinese;
    // Missing source words fall back to the code in every language. In another language an unknown
    // code keeps the source's words, since its own text would say less.
    if (current.condition.isEmpty() || (!chinese && weatherCodeKnown(current.code))) {
        return weatherCodeText(current.code);
    }
    return current.condition;
}

} // namespace

QFont DVWeatherWindow::fontPx(double size, int weight) const
{
    QFont f = font();
    // QFont refuses pixel sizes of zero or less, so tiny scales end at 1. A negative weight, the
    // default argument, means normal.
    f.setPixelSize(qMax(1, qRound(size * scale)));
    f.setWeight(weight < 0 ? QFont::Normal : weight);
    return f;
}

QString DVWeatherWindow::titleText() const
{
    QString title = snapshot.city.name.isEmpty() ? trW("天气") : snapshot.city.name;
    // Folded, the title is the only line in sight, so the temperature joins it. titleRect measures
    // this text, so the click area follows.
    if (collapsed && hasData()) {
        title += QStringLiteral("  %1°").arg(qRound(snapshot.current.temperature));
    }
    return title;
}

QString DVWeatherWindow::statusText() const
{
    // A message wins over the time of the last fetch until onSnapshotUpdated clears it. When
    // neither exists the result is empty, which also removes the footer and its links.
    if (!status.isEmpty()) {
        return status.text();
    }
    if (snapshot.fetched_time > 0) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(snapshot.fetched_time, Qt::LocalTime);
        return trW("更新于 %1").arg(t.toString(QStringLiteral("HH:mm")));
    }
    return QString();
}

QString DVWeatherWindow::currentLineText() const
{
    if (hasData()) {
        return conditionText(snapshot.current);
    }
    if (fetchFailed) {
        return trW("无法获取天气"); // the service's reason stands in the footer
    }
    return trW("正在获取天气");
}

QString DVWeatherWindow::quakeStatusText() const
{
    // quake_ok separates an answer without quakes from no answer. Without it, weather on show or a
    // failed fetch means the quakes failed; otherwise the first fetch is still running.
    if (snapshot.quake_ok) {
        return trW("省内暂无地震记录");
    }
    return hasData() || fetchFailed ? trW("地震信息获取失败") : trW("正在获取地震信息…");
}

QRect DVWeatherWindow::retryLinkRect() const
{
    // Offered only when there is nothing else to show. Its place, 142 to 168, overlaps the details
    // line of paintCurrent, which is harmless because that line needs data and this button needs
    // its absence.
    if (collapsed || !fetchFailed || hasData()) {
        return QRect();
    }
    const int w = textRoom(fontPx(12), trW("重试")) + px(24);
    return QRect(px(16), px(142), w, px(26));
}

// ---- texts

QString DVWeatherWindow::weekdayText(const QDate &date)
{
    static const char *const kDays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    // dayOfWeek() runs from 1 for Monday to 7, and is 0 for an invalid date, which would index
    // before the array. So validity is tested first.
    return date.isValid() ? trWeather(kDays[date.dayOfWeek() - 1]) : QString();
}

QString DVWeatherWindow::dayLabel(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Text that is no date is shown as it came.
    if (!date.isValid()) {
        return text;
    }
    // daysTo is signed, so a day already past, -1 for yesterday, lands in the default branch and
    // shows its weekday.
    switch (widgetToday().daysTo(date)) {
    case 0:
        return trWeather("今天");
    case 1:
        return trWeather("明天");
    case 2:
        return trWeather("后天");
    default:
        return weekdayText(date);
    }
}

QString DVWeatherWindow::quakeTimeText(const QString &text)
{
    // Sixteen characters reach up to the minutes, so seconds and any zone offset are cut off:
    // "2000-01-02T03:04:05+08:00" is read as 03:04. The clock time is shown as written, with no
    // conversion.
    const QDateTime t = QDateTime::fromString(text.left(16), QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (!t.isValid()) {
        return QString();
    }
    const QString clock = t.toString(QStringLiteral("HH:mm"));
    // Positive for the past. Today shows only the clock, yesterday gets its word, and anything
    // else, a date ahead included, shows month and day.
    const qint64 days = t.date().daysTo(widgetToday());
    if (days == 0) {
        return clock;
    }
    if (days == 1) {
        return trWeather("昨天 %1").arg(clock);
    }
    return t.toString(QStringLiteral("MM-dd HH:mm"));
}

// ---- links

QStringList DVWeatherWindow::sourceNames() const
{
    // The order fixes the indexes used by sourceUrl, sourceLinkRect and the hover and press state.
    return {trW("中国天气网"), QStringLiteral("open-meteo")};
}

QString DVWeatherWindow::sourceUrl(int index) const
{
    if (index == 1) {
        return QStringLiteral("https://open-meteo.com/");
    }
    const QString base = QString::fromStdString(widgetEndpointBase(WidgetEndpoint::ChinaWeatherPage));
    const QString id = QString::fromStdString(snapshot.city.id);
    // Only an id of exactly nine ASCII digits goes into the address of a city page. An empty or
    // different id leads to the site's start page. The range comparison leaves out digits of other
    // scripts, which QChar::isDigit would accept.
    bool digits = id.size() == 9;
    for (const QChar c : id) {
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    return digits ? base + QStringLiteral("/weather/%1.shtml").arg(id) : base + QLatin1Char('/');
}

QRect DVWeatherWindow::sourceLinkRect(int index) const
{
    const QStringList names = sourceNames();
    const QString text = statusText();
    // Links stand to the left of the status text and exist only after a successful fetch. The
    // empty rectangle tells painter and hit test alike that there is none.
    if (index < 0 || index >= names.size() || text.isEmpty() || snapshot.fetched_time < 1) {
        return QRect();
    }
    const QFont f = fontPx(11);
    const int top = px(quakeVisible ? 498 + 32 * quakeRows() : 476);
    // Starts at the left end of the status text less a gap of 18. With width 350, scale 1 and a
    // status 80 wide this is 350 - 16 - 80 - 18 = 236.
    int right = width() - px(16) - textRoom(f, text) - px(18);
    QRect result;
    // Runs from the last name to the first, since each place depends on the widths to its right.
    // Continuing the example, a last link 60 wide covers 176 to 236 and the one before it ends at
    // 158.
    for (int j = names.size() - 1; j >= 0; --j) {
        const int w = textRoom(f, names[j]);
        const QRect r(right - w, top, w, px(18));
        if (j == index) {
            result = r;
        }
        right = r.left() - px(18);
    }
    return result;
}

QString DVWeatherWindow::quakeSourceName() const
{
    // 2 selects the fixed English name and 1 the translated one. Any other value, the default 0
    // included, follows the system language.
    const int lan = dataConfig()->value(QStringLiteral("settings/display_lan"), 0).toInt();
    const QString english = QStringLiteral("China Earthquake Network");
    if (lan == 2) {
        return english;
    }
    if (lan == 1) {
        return trW("中国地震台网");
    }
    return QLocale::system().language() == QLocale::English ? english : trW("中国地震台网");
}

QRect DVWeatherWindow::quakeSourceRect() const
{
    // The name may take at most 62 percent of the width, 217 of 350, which leaves room for the
    // heading on its left. A longer name is cut when painted.
    const int l = qMin(textRoom(fontPx(11), quakeSourceName()) + px(2), int(0.62 * width()));
    return QRect(width() - px(16) - l, px(276), l, px(16));
}

QString DVWeatherWindow::quakeSourceUrl() const
{
    return QString::fromStdString(widgetEndpointBase(WidgetEndpoint::QuakeFeed)) + QLatin1Char('/');
}

// ---- painting

void DVWeatherWindow::paintEvent(QPaintEvent *event)
{
    const QRect band(0, px(44), width(), px(140));
    // An update inside the band is taken for an animation tick, and the other sections are skipped
    // because Qt clips painting to the updated area anyway. During a flash this shortcut is off,
    // since the flash is painted over the whole window.
    const bool animOnly = !flashOn && band.contains(event->rect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Painted on every pass, even for the band alone: the widget has no system background, so this
    // panel is what lies under the text.
    const double c = paintWidgetPanel(p, size(), alpha, scale);
    if (!animOnly) {
        paintTitleBar(p);
        // Only a pass that is more than the band counts; onAnimationTick measures its minute from
        // here.
        lastFullPaint = widgetNowSecs();
    }
    if (!collapsed) {
        paintCurrent(p, band);
        if (!animOnly) {
            paintHourly(p, QRect(0, px(188), width(), px(80)));
            paintQuakes(p);
            paintDaily(p, dailyRect());
            paintFooter(p);
        }
    }
    if (flashOn) {
        paintWidgetFlash(p, size(), c, px(44), true);
    }
}

void DVWeatherWindow::paintTitleBar(QPainter &p)
{
    const QFont titleFont = fontPx(15, 57);
    // The city and its marker end clear of the title buttons: a long name
    // is cut with "…".
    const int room = titleButtonRect(0).left() - px(16) - px(6 + 9 + 8);
    // The room is 258 - 16 - 23 = 219 at scale 1 and width 350: from the left margin to the first
    // button, less the marker and the gaps around it.
    const QString title = elidedToRoom(titleFont, titleText(), room);
    // Measured after cutting, so the marker follows the text actually drawn.
    const int tw = textRoom(titleFont, title);
    p.setFont(titleFont);
    p.setPen(pal::primary);
    p.drawText(QRect(px(16), 0, tw + 4, px(44)), Qt::AlignLeft | Qt::AlignVCenter, title);

    const double t = 9 * scale;
    const double x0 = 16 * scale + tw + 6 * scale;
    // The marker is a triangle pointing down around the middle of the 44 unit title, 22: at scale
    // 1 its top edge lies at 19.3 and its tip at about 25.1.
    const double y0 = 22 * scale - 0.3 * t;
    const QPointF tri[] = {{x0, y0}, {x0 + t, y0}, {x0 + 0.5 * t, 22 * scale + 0.34 * t}};
    p.setPen(Qt::NoPen);
    p.setBrush(pal::muted);
    p.drawPolygon(tri, 3);

    if (collapsed && hasData()) {
        // The summary starts 35 units plus the title's width from the left and ends 100 from the
        // right, 8 before the first button. With 28 units or less it is left out rather than cut
        // to a stub.
        const int space = width() - px(135) - tw;
        if (space > 28 * scale) {
            const QFont f = fontPx(12);
            const WeatherDay &day = snapshot.days.first();
            const QString summary = QStringLiteral("%1  %2°/%3°")
                                        .arg(conditionText(snapshot.current))
                                        .arg(qRound(day.temp_min))
                                        .arg(qRound(day.temp_max));
            p.setFont(f);
            p.setPen(pal::secondary);
            p.drawText(QRect(px(16) + tw + px(19), 0, space, px(44)), Qt::AlignLeft | Qt::AlignVCenter,
                       elidedToRoom(f, summary, space));
        }
    }

    const QRect buttons[3] = {titleButtonRect(0), titleButtonRect(1), titleButtonRect(2)};
    paintWidgetTitleButtons(p, buttons, hoverButton, collapsed, scale);
}

void DVWeatherWindow::paintWeatherAnimation(QPainter &p, const QRect &r)
{
    const WeatherCurrent &cur = snapshot.current;
    // The source's words decide first and the code only when they are missing. paintCurrent picks
    // its icon by the same rule, which keeps icon and animation in agreement.
    const WeatherKind kind = cur.condition.isEmpty() ? weatherKindFromCode(cur.code) : weatherKindFromText(cur.condition);
    bool night = false;
    if (!snapshot.days.isEmpty()) {
        night = isNightAt(cur.time, snapshot.days.first().sunrise, snapshot.days.first().sunset);
    } else {
        const int hour = hourOfTimeText(cur.time) < 0 ? 12 : hourOfTimeText(cur.time);
        night = hour < 6 || hour >= 18;
    }
    weatheranim::paintLayers(p, QRectF(r), kind, night, scale, animPhase);
}

void DVWeatherWindow::paintCurrent(QPainter &p, const QRect &r)
{
    const bool data = hasData();
    // Comes first because later drawing goes on top; the temperature and the texts must lie over
    // the animation.
    if (data && animEnabled) {
        paintWeatherAnimation(p, r);
    }
    p.setFont(fontPx(48, 57));
    p.setPen(pal::primary);
    const QString temp = data ? QStringLiteral("%1°").arg(qRound(snapshot.current.temperature)) : QStringLiteral("--°");
    p.drawText(QRect(px(16), px(46), px(120), px(66)), Qt::AlignLeft | Qt::AlignVCenter, temp);

    const WeatherCurrent &cur = snapshot.current;
    if (data) {
        const WeatherKind kind =
            cur.condition.isEmpty() ? weatherKindFromCode(cur.code) : weatherKindFromText(cur.condition);
        const WeatherDay &today = snapshot.days.first();
        const bool night = isNightAt(cur.time, today.sunrise, today.sunset);
        // The icon sways by 1.5 units up and down. One swing takes 2π / 0.9, about 7, of phase,
        // which is some 140 ticks or 7 seconds.
        const double bob = animEnabled ? std::sin(animPhase * 0.9) * 1.5 * scale : 0;
        drawWeatherIcon(p, QRectF(212 * scale, 42 * scale + bob, 70 * scale, 70 * scale), kind, night);
    }
    const QFont lineFont = fontPx(15);
    // With data the line ends at 210, just before the icon at 212. Without data there is no icon,
    // and a message may use the full width.
    const int lineWidth = data ? px(194) : width() - px(32);
    p.setFont(lineFont);
    p.setPen(pal::secondary);
    p.drawText(QRect(px(16), px(112), lineWidth, px(24)), Qt::AlignLeft | Qt::AlignVCenter,
               elidedToRoom(lineFont, currentLineText(), lineWidth));
    paintRetry(p);

    if (data) {
        const WeatherDay &today = snapshot.days.first();
        const QFont small = fontPx(12);
        const QString details = QStringLiteral("%1° / %2°    %3 %4°")
                                    .arg(qRound(today.temp_max))
                                    .arg(qRound(today.temp_min))
                                    .arg(trW("体感"))
                                    .arg(cur.apparent_valid ? QString::number(qRound(cur.apparent))
                                                            : QStringLiteral("--"));
        p.setFont(small);
        p.setPen(pal::muted);
        p.drawText(QRect(px(16), px(138), width() - px(32), px(20)), Qt::AlignLeft | Qt::AlignVCenter, details);
        // A negative index means no value. The text begins 14 units after the details as measured,
        // and is dropped when 44 units or less remain.
        if (snapshot.air.aqi >= 0) {
            const int x = px(16) + textRoom(small, details) + px(14);
            const int space = width() - px(16) - x;
            if (space > 44 * scale) {
                const QString air = QStringLiteral("%1 %2 %3")
                                        .arg(trW("空气"), aqiLevelText(snapshot.air.aqi))
                                        .arg(snapshot.air.aqi);
                p.setPen(aqiColor(snapshot.air.aqi));
                p.drawText(QRect(x, px(138), space, px(20)), Qt::AlignLeft | Qt::AlignVCenter,
                           elidedToRoom(small, air, space));
            }
        }
        // The wind symbol is drawn around its own origin so that rotate() turns it in place. Its
        // centre, 169, is the middle of the text row from 160 to 178. The matching restore() is
        // needed, or everything after it would be shifted and turned.
        p.save();
        p.translate(22 * scale, 169 * scale);
        if (cur.wind_speed >= 1) {
            p.rotate(cur.wind_direction + 180);
            p.setPen(QPen(pal::muted, 1.2 * scale, Qt::SolidLine, Qt::RoundCap));
            const double s = scale;
            p.drawLine(QPointF(0, -4 * s), QPointF(0, 4 * s));
            p.drawLine(QPointF(0, 4 * s), QPointF(-2.5 * s, 1.5 * s));
            p.drawLine(QPointF(0, 4 * s), QPointF(2.5 * s, 1.5 * s));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(pal::muted);
            p.drawEllipse(QPointF(0, 0), 2 * scale, 2 * scale);
        }
        p.restore();
        p.setFont(small);
        p.setPen(pal::muted);
        // Wind and humidity share this rectangle, one aligned left and the other right.
        const QRect windRect(px(34), px(160), width() - px(50), px(18));
        p.drawText(windRect, Qt::AlignLeft | Qt::AlignVCenter, windText(cur.wind_speed, cur.wind_direction));
        // Zero or less is treated as no reading and leaves the place empty.
        if (cur.humidity > 0) {
            p.drawText(windRect, Qt::AlignRight | Qt::AlignVCenter, trW("湿度 %1%").arg(cur.humidity));
        }
        p.setFont(fontPx(11));
        const QString rise = today.sunrise.isEmpty() ? QStringLiteral("--:--") : clockText(today.sunrise);
        const QString set = today.sunset.isEmpty() ? QStringLiteral("--:--") : clockText(today.sunset);
        drawSunriseSunsetIcon(p, QRectF(110 * scale, 59 * scale, 20 * scale, 20 * scale), true, pal::sunrise);
        drawSunriseSunsetIcon(p, QRectF(110 * scale, 81 * scale, 20 * scale, 20 * scale), false, pal::sunset);
        p.setPen(pal::muted);
        p.drawText(QRect(px(132), px(60), px(66), px(18)), Qt::AlignLeft | Qt::AlignVCenter, trW("日出 %1").arg(rise));
        p.drawText(QRect(px(132), px(82), px(66), px(18)), Qt::AlignLeft | Qt::AlignVCenter, trW("日落 %1").arg(set));
    }
    p.setPen(QPen(pal::divider, 1));
    p.drawLine(QPointF(16 * scale, 184 * scale), QPointF(width() - 16 * scale, 184 * scale));
}

void DVWeatherWindow::paintHourly(QPainter &p, const QRect &)
{
    const int n = snapshot.hours.size();
    if (n > 0) {
        p.save();
        // Set before the translation, so the window onto the strip stays put while the hours move
        // beneath it.
        p.setClipRect(QRect(px(16), px(188), width() - px(32), px(80)));
        p.translate(-hourScroll, 0);
        // The first hour is the zero point for the sunrise and sunset marks. If it cannot be read,
        // t0 is invalid and the loop below skips every mark.
        const QDateTime t0 = QDateTime::fromString(snapshot.hours.first().time, Qt::ISODate);
        // Marks are drawn for the first two listed days at most, and for fewer if fewer came.
        const int markerDays = qMin(2, int(snapshot.days.size()));
        for (int d = 0; d < markerDays; ++d) {
            for (int which = 0; which < 2; ++which) {
                const QString text = which == 0 ? snapshot.days[d].sunrise : snapshot.days[d].sunset;
                const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
                if (text.isEmpty() || !t.isValid() || !t0.isValid()) {
                    continue;
                }
                // Time becomes distance at 52 units an hour: a sunset three and a half hours after
                // the first entry lies at 3.5 * 52 + 16 = 198 at scale 1.
                const double x = t0.secsTo(t) / 3600.0 * 52 * scale + 16 * scale;
                // Marks more than one column left of the strip, or past its end by more than a
                // column, are not drawn. Today's sunrise usually goes this way by afternoon.
                if (x < 16 * scale - 52 * scale || x > 16 * scale + (n + 1) * 52 * scale) {
                    continue;
                }
                QColor colour = which == 0 ? pal::sunrise : pal::sunset;
                colour.setAlpha(110);
                p.setPen(QPen(colour, scale));
                p.drawLine(QPointF(x, 208 * scale), QPointF(x, 258 * scale));
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(QPointF(x, 208 * scale), 2.5 * scale, 2.5 * scale);
            }
        }
        const QFont f = fontPx(12);
        p.setFont(f);
        for (int i = 0; i < n; ++i) {
            const WeatherHour &h = snapshot.hours[i];
            const int x = px(16 + 52 * i);
            p.setPen(pal::muted);
            // The first entry is labelled as now, whatever its time says.
            p.drawText(QRect(x, px(190), px(52), px(18)), Qt::AlignCenter, i == 0 ? trW("现在") : clockText(h.time));
            bool night = false;
            bool found = false;
            // The hours can run past midnight, so each looks up the sunrise and sunset of its own
            // date, the first ten characters of its time.
            for (const WeatherDay &day : snapshot.days) {
                if (day.date == h.time.left(10)) {
                    night = isNightAt(h.time, day.sunrise, day.sunset);
                    found = true;
                    break;
                }
            }
            if (!found) {
                const int hour = hourOfTimeText(h.time);
                // For an hour without a matching day, 6 to 18 counts as daylight. A time that
                // cannot be read is taken as noon and gets the day icon.
                const int hh = hour < 0 ? 12 : hour;
                night = hh < 6 || hh >= 18;
            }
            drawWeatherIcon(p, QRectF(x + 10 * scale, 208 * scale, 32 * scale, 32 * scale),
                            weatherKindFromCode(h.code), night);
            p.setFont(f);
            p.setPen(pal::secondary);
            p.drawText(QRect(x, px(240), px(52), px(18)), Qt::AlignCenter,
                       QStringLiteral("%1°").arg(qRound(h.temperature)));
        }
        // Undoes the scroll offset and the clip before the thumb and the divider, which must not
        // move with the hours.
        p.restore();
        const double visible = width() - 32 * scale;
        const double content = n * 52 * scale;
        if (content > visible) {
            // The thumb's share of the track equals the visible share of the content, but never
            // less than 28 units. With 24 hours at width 350: 318 * 318 / 1248, about 81.
            const double length = qMax(visible * visible / content, 28 * scale);
            const double max = hourlyMaxScroll();
            const double position = max > 0 ? hourScroll / max : 0;
            p.setPen(Qt::NoPen);
            p.setBrush(pal::thumb);
            // The thumb travels over what its own length leaves free. In that example this is 237,
            // so a scroll of 465 out of 930 puts it at 118.5 + 16 = 134.5.
            p.drawRoundedRect(QRectF((visible - length) * position + 16 * scale, 260 * scale, length, 2.5 * scale),
                              1.25 * scale, 1.25 * scale);
        }
    }
    p.setPen(QPen(pal::divider, 1));
    p.drawLine(QPointF(16 * scale, 272 * scale), QPointF(width() - 16 * scale, 272 * scale));
}

void DVWeatherWindow::drawLink(QPainter &p, const QRect &rect, const QString &name, bool hover)
{
    p.setPen(hover ? pal::linkHover : pal::link);
    p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, name);
    // Measured with the painter's current font, so the caller must set the link's font first. The
    // pen is left in the link colour.
    const int nameWidth = qMin(textRoom(p.font(), name), rect.width());
    const double y = rect.top() + rect.height() / 2.0 + 6.5 * scale;
    // QRect::right() is the last column inside the rectangle, hence the + 1. The underline ends at
    // the right edge, where the text is aligned, and is only as long as the name.
    p.drawLine(QPointF(rect.right() + 1 - nameWidth, y), QPointF(rect.right() + 1, y));
}

void DVWeatherWindow::paintQuakes(QPainter &p)
{
    if (!quakeVisible) {
        return;
    }
    const int r = quakeRows();
    p.setPen(QPen(pal::divider, 1));
    // Two units below the last row and four above the daily list: with two rows the line is at
    // 358, between 356 and 362.
    p.drawLine(QPointF(16 * scale, (294 + 32 * r) * scale), QPointF(width() - 16 * scale, (294 + 32 * r) * scale));
    const QFont f11 = fontPx(11);
    p.setFont(f11);
    const QRect linkRect = quakeSourceRect();
    const QString title = trW("近期地震");
    // What the link leaves for the heading, never negative, so a long source name shortens the
    // heading instead of running over it.
    const int m = qMax(linkRect.left() - px(16) - px(6), 0);
    p.setPen(pal::muted);
    p.drawText(QRect(px(16), px(276), m, px(16)), Qt::AlignLeft | Qt::AlignVCenter, elidedToRoom(f11, title, m));
    const int titleWidth = textRoom(f11, title);
    const int space = linkRect.left() - px(6) - (px(16) + titleWidth);
    const QString scope = trW("省内");
    // The scope word is optional and appears only if it fits between heading and link. A heading
    // that had to be cut makes the space negative, which drops the word too.
    if (textRoom(f11, scope) + px(4) < space) {
        p.drawText(QRect(px(16) + titleWidth, px(276), space, px(16)), Qt::AlignRight | Qt::AlignVCenter, scope);
    }
    drawLink(p, linkRect, elidedToRoom(f11, quakeSourceName(), linkRect.width()), quakeLinkHover);

    const int n = qMin(3, int(snapshot.quakes.size()));
    // Uses the one row that quakeRows() keeps free even for an empty list.
    if (n == 0) {
        p.setPen(pal::link);
        p.drawText(QRect(px(16), px(292), width() - px(32), px(32)), Qt::AlignLeft | Qt::AlignVCenter,
                   quakeStatusText());
        return;
    }
    // 62 units on the left for the badge and its gap, 16 on the right as margin.
    const int w = width() - px(78);
    for (int i = 0; i < n; ++i) {
        const QuakeEvent &q = snapshot.quakes[i];
        const double t = 292 + 32 * i;
        // The badge is 21 high in a row of 32, so 5.5 above it centres it.
        const QRectF badge(16 * scale, (t + 5.5) * scale, 38 * scale, 21 * scale);
        p.setPen(Qt::NoPen);
        p.setBrush(magnitudeColour(q.magnitude));
        p.drawRoundedRect(badge, 4 * scale, 4 * scale);
        p.setFont(fontPx(10, 63));
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("M%1").arg(q.magnitude, 0, 'f', 1));
        const QFont f12 = fontPx(12);
        p.setFont(f12);
        p.setPen(pal::secondary);
        p.drawText(QRect(px(62), px(t + 1), w, px(16)), Qt::AlignLeft | Qt::AlignVCenter, elidedToRoom(f12, q.place, w));
        const QFont f10 = fontPx(10);
        // All three texts go in with one arg() call, so a percent sign inside one of them cannot
        // be taken for the next place to fill.
        const QString details = QStringLiteral("%1 · %2 · %3")
                                    .arg(quakeTimeText(q.time), trW("距本地 %1km").arg(qRound(q.distance)),
                                         trW("深 %1km").arg(qRound(q.depth)));
        p.setFont(f10);
        p.setPen(pal::muted);
        p.drawText(QRect(px(62), px(t + 17), w, px(13)), Qt::AlignLeft | Qt::AlignVCenter, elidedToRoom(f10, details, w));
    }
}

void DVWeatherWindow::paintDaily(QPainter &p, const QRect &listRect)
{
    // Today is shown in the upper part, so the list starts with the second day. An empty list
    // gives -1 and, like a lone today, paints nothing.
    const int n = snapshot.days.size() - 1;
    if (n < 1) {
        return;
    }
    const double L = width() / scale;
    // Columns are placed from the right edge in logical units. At width 350 the wind starts at
    // 276, the air at 222 and the icon at 196. paintTemperatureRange repeats this sum and must be
    // kept in step.
    const double windX = L - 16 - 58;
    const double airX = windX - 8 - 46;
    const double iconX = airX - 8 - 18;
    const int T = dailyTop();
    p.save();
    p.setClipRect(listRect);
    // The clip above is set first and stays fixed; only the rows move by the scroll.
    p.translate(0, -dayScroll);
    // Drawn inside the same clip and offset, so that its points scroll with the rows they belong
    // to.
    paintTemperatureRange(p, n);
    const QFont f13 = fontPx(13);
    const QFont f11 = fontPx(11);
    const QFont f10 = fontPx(10);
    for (int i = 0; i < n; ++i) {
        const WeatherDay &d = snapshot.days[i + 1];
        const int y = px(T + 28 * i);
        const int h = px(28);
        const QDate date = QDate::fromString(d.date, QStringLiteral("yyyy-MM-dd"));
        const QString shortDate = date.isValid() ? date.toString(QStringLiteral("MM-dd")) : QString();
        const int shortWidth = textRoom(f11, shortDate);
        // Name and date share 72 units. A date 30 wide leaves 72 - 30 - 3 = 39 for the name, and
        // the name gets at least 20.
        const int labelSpace = qMax(px(72) - shortWidth - px(3), px(20));
        QString label = dayLabel(d.date);
        // When a word for today or tomorrow is too long in the current language, the weekday takes
        // its place, and only then is the text cut.
        if (date.isValid() && textRoom(f13, label) > labelSpace) {
            label = weekdayText(date);
        }
        label = elidedToRoom(f13, label, labelSpace);
        const int labelWidth = textRoom(f13, label);
        p.setFont(f13);
        p.setPen(pal::secondary);
        p.drawText(QRect(px(16), y, labelWidth, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(f11);
        p.setPen(pal::muted);
        p.drawText(QRect(px(16) + labelWidth + px(3), y, shortWidth, h), Qt::AlignLeft | Qt::AlignVCenter, shortDate);
        // A row stands for a whole day, so it takes the daylight icon.
        drawWeatherIcon(p, QRectF(iconX * scale, y + 5 * scale, 18 * scale, 18 * scale), weatherKindFromCode(d.code),
                        false);
        p.setFont(f10);
        const QRect airRect(px(airX), y, px(46), h);
        // Negative marks a missing value, here and for the wind below; both show "--".
        if (d.air_aqi < 0) {
            p.setPen(pal::muted);
            p.drawText(airRect, Qt::AlignCenter, QStringLiteral("--"));
        } else {
            p.setPen(aqiColor(d.air_aqi));
            p.drawText(airRect, Qt::AlignCenter, elidedToRoom(f10, aqiLevelText(d.air_aqi), px(46)));
        }
        const QString wind = d.wind_speed_max < 0 ? QStringLiteral("--") : windText(d.wind_speed_max, d.wind_direction);
        p.setPen(pal::muted);
        p.drawText(QRect(px(windX), y, px(58), h), Qt::AlignRight | Qt::AlignVCenter, elidedToRoom(f10, wind, px(58)));
    }
    // The thumb belongs to the frame, not to the scrolled rows, so the offset and clip end here.
    p.restore();
    const double content = n * 28 * scale;
    if (content > 196 * scale) {
        const double track = 196 * scale - 4 * scale;
        // The track is 4 units shorter than the view. With 14 rows the length is 196 * 192 / 392 =
        // 96, and at full scroll the thumb spans T + 98 to T + 194, 2 above the list's end.
        const double length = qMax(196 * scale * track / content, 16 * scale);
        const double max = dailyMaxScroll();
        const double position = max > 0 ? dayScroll / max : 0;
        p.setPen(Qt::NoPen);
        p.setBrush(pal::thumb);
        p.drawRoundedRect(QRectF(width() - 6 * scale, (T + 2) * scale + (track - length) * position, 2.5 * scale, length),
                          1.25 * scale, 1.25 * scale);
    }
}

void DVWeatherWindow::paintTemperatureRange(QPainter &p, int n)
{
    // Radius of the dots, never below 2 pixels so they stay visible at small scales. The caller
    // must pass n of at least 1, because days[1] is read below.
    const double d = qMax(2.2 * scale, 2.0);
    const QFont f10 = fontPx(10);
    const double lw = textRoom(f10, QStringLiteral("00°"));
    const double gap = 4 * scale;
    const double L = width() / scale;
    // Ends 10 units before the icon column, 186 at width 350. The numbers are the column widths
    // and gaps of paintDaily.
    const double rangeRight = (L - 16 - 58 - 8 - 46 - 8 - 18 - 10) * scale;
    // The ends are drawn in by a label, a gap and a dot, so the outermost labels still fit: the
    // low label at x0 starts at 96 and the high label at x1 ends at rangeRight. With lw 16 at
    // scale 1 and width 350, the dots range from 118.2 to 163.8.
    const double x0 = 96 * scale + lw + gap + d;
    const double x1 = rangeRight - lw - gap - d;
    // In a window too narrow for the labels the whole chart is left out; the rest of the rows is
    // still painted.
    if (!(x0 < x1)) {
        return;
    }
    double lo = snapshot.days[1].temp_min;
    double hi = snapshot.days[1].temp_max;
    // All days share one range, including those scrolled out of view, so the picture does not
    // change its proportions while scrolling.
    for (int i = 1; i <= n; ++i) {
        lo = qMin(lo, snapshot.days[i].temp_min);
        hi = qMax(hi, snapshot.days[i].temp_max);
    }
    // Nearly equal temperatures are widened by one degree each way. If every value is 20, the
    // range becomes 19 to 21 and the dots stand in the middle instead of at an edge.
    if (hi - lo < 2) {
        lo -= 1;
        hi += 1;
    }
    const double span = qMax(hi - lo, 1.0);
    QPolygonF highs;
    QPolygonF lows;
    const int T = dailyTop();
    for (int i = 0; i < n; ++i) {
        const WeatherDay &day = snapshot.days[i + 1];
        const double y = (T + 28 * i) * scale + 14 * scale;
        // Linear from x0 at the lowest value to x1 at the highest: in a range of 20 to 30, 25
        // lands halfway. The y of each point is the middle of its 28 unit row.
        highs << QPointF((day.temp_max - lo) / span * (x1 - x0) + x0, y);
        lows << QPointF((day.temp_min - lo) / span * (x1 - x0) + x0, y);
    }
    p.save();
    p.setBrush(Qt::NoBrush);
    const double penWidth = qMax(1.3 * scale, 1.0);
    QColor highLine = pal::high;
    highLine.setAlpha(150);
    QColor lowLine = pal::low;
    lowLine.setAlpha(150);
    p.setPen(QPen(highLine, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(highs);
    p.setPen(QPen(lowLine, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(lows);
    // The dots follow in a separate loop, after both lines, so that no line crosses over them.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        p.setBrush(pal::high);
        p.drawEllipse(highs[i], d, d);
        p.setBrush(pal::low);
        p.drawEllipse(lows[i], d, d);
    }
    p.setFont(f10);
    for (int i = 0; i < n; ++i) {
        const WeatherDay &day = snapshot.days[i + 1];
        const double y = highs[i].y();
        double hx = highs[i].x() + d + gap;
        if (hx + lw > rangeRight) {
            hx = highs[i].x() - d - gap - lw;
        }
        double lx = lows[i].x() - d - gap - lw;
        if (lx < 96 * scale && lows[i].x() + d + gap + lw <= rangeRight) {
            lx = lows[i].x() + d + gap;
        }
        p.setPen(pal::high);
        // The rectangle is one row high and centred on the dot, which puts the number on the dot's
        // level.
        p.drawText(QRectF(hx, y - 14 * scale, lw, 28 * scale), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1°").arg(qRound(day.temp_max)));
        p.setPen(pal::low);
        p.drawText(QRectF(lx, y - 14 * scale, lw, 28 * scale), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1°").arg(qRound(day.temp_min)));
    }
    p.restore();
}

void DVWeatherWindow::paintRetry(QPainter &p)
{
    // Drawn exactly where the mouse handlers test for it. An empty rectangle means the button is
    // not offered.
    const QRect retry = retryLinkRect();
    if (retry.isEmpty()) {
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, retryPressed ? 44 : 28));
    p.drawRoundedRect(retry, 6 * scale, 6 * scale);
    p.setFont(fontPx(12));
    p.setPen(pal::link);
    p.drawText(retry, Qt::AlignCenter, trW("重试"));
}

void DVWeatherWindow::paintFooter(QPainter &p)
{
    const QString text = statusText();
    if (text.isEmpty()) {
        return;
    }
    const QFont f = fontPx(11);
    // Also the font drawLink measures with, so it must stay set until the links are drawn.
    p.setFont(f);
    // Must equal the top and the font size used in sourceLinkRect, otherwise the links leave the
    // line of the status text.
    const int top = px(quakeVisible ? 498 + 32 * quakeRows() : 476);
    const int tw = textRoom(f, text);
    p.setPen(pal::muted);
    p.drawText(QRect(width() - px(16) - tw, top, tw, px(18)), Qt::AlignRight | Qt::AlignVCenter, text);
    const QStringList names = sourceNames();
    for (int i = 0; i < names.size(); ++i) {
        const QRect link = sourceLinkRect(i);
        if (link.isEmpty()) {
            continue;
        }
        // Set again on each pass, because drawLink leaves its own colour in the pen.
        p.setPen(pal::muted);
        // A separating dot follows each link, inside the 18 unit gap that sourceLinkRect keeps to
        // its right, so the last one stands before the status text.
        p.drawText(QRect(link.right() + 1 + px(3), top, px(16), px(18)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("·"));
        drawLink(p, link, names[i], hoverSource == i);
    }
}
