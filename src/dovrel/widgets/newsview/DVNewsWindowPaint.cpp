// What the news widget paints: panel, title bar, list rows, board tabs and footer.
#include "dovrel/widgets/newsview/DVNewsWindow.h"

#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/news/DVNewsService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace {

// Indexed by row for the first three places, where it colours both the rank number and the
// right-hand text. Entry 0 also fills the flame badge of all three rows.
const QColor kPrimary(240, 244, 250);
const QColor kSecondary(146, 155, 170);
const QColor kRankColours[3] = {QColor(255, 107, 94), QColor(255, 159, 67), QColor(255, 201, 77)};
const QColor kItemTitle(105, 170, 255);
const QColor kItemTitleHover(150, 200, 255);
const QColor kNewBadge(64, 148, 232);
const QColor kTabHover(206, 214, 228);
const QColor kTabIndicator(76, 154, 255);

// Looks the text up in the class's own translation context, so these strings share their entries
// with the class. Without a translation the source text comes back unchanged.
QString trNewsPaint(const char *text)
{
    return QCoreApplication::translate("DVNewsWindow", text);
}

// The one-word badges live in a separate "News" context, so a translation added under
// "DVNewsWindow" has no effect on them.
QString trNewsWord(const char *text)
{
    return QCoreApplication::translate("News", text);
}

} // namespace

// Every point is a fraction of the rectangle, so the outline stretches with the badge when a
// translated word widens it. The last curve ends on the starting point (0.50, 0.02), which keeps
// the tip closed and sharp.
QPainterPath newsFlamePath(const QRectF &r)
{
    const auto at = [&r](double a, double b) { return QPointF(r.x() + a * r.width(), r.y() + b * r.height()); };
    QPainterPath path;
    path.moveTo(at(0.50, 0.02));
    path.cubicTo(at(0.58, 0.22), at(0.84, 0.34), at(0.86, 0.60));
    path.cubicTo(at(0.88, 0.82), at(0.71, 0.99), at(0.50, 0.99));
    path.cubicTo(at(0.29, 0.99), at(0.12, 0.82), at(0.14, 0.60));
    path.cubicTo(at(0.15, 0.45), at(0.25, 0.36), at(0.31, 0.21));
    path.cubicTo(at(0.35, 0.31), at(0.39, 0.39), at(0.44, 0.44));
    path.cubicTo(at(0.45, 0.29), at(0.47, 0.13), at(0.50, 0.02));
    path.closeSubpath();
    return path;
}

// Sizes are logical and grow with the window's scale: 15 at scale 1.25 gives 18.75, rounded to 19
// pixels. The floor of 1 is there because Qt rejects a pixel size of zero or less. A negative
// weight means normal.
QFont DVNewsWindow::fontPx(double size, int weight) const
{
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(size * scale)));
    f.setWeight(weight < 0 ? QFont::Normal : weight);
    return f;
}

QString DVNewsWindow::titleText() const
{
    const QString key = service ? newsSourceKey(service->currentSource()) : QString();
    return key.isEmpty() ? trNewsPaint("热点资讯") : newsSourceTitle(key);
}

QString DVNewsWindow::footerText() const
{
    // An empty list shows a failure with its retry link; the footer does not repeat it.
    QString text = retryLinkRect().isEmpty() ? statusText.text() : QString();
    // The update time appears only when no status text is left to show, so a status takes
    // precedence over it. A zero time means there is nothing to report yet.
    if (text.isEmpty() && snapshot.fetched_time > 0) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(snapshot.fetched_time, Qt::LocalTime);
        text = trNewsPaint("更新于 %1 · %2 条").arg(t.toString(QStringLiteral("HH:mm"))).arg(shownRows());
    }
    // The note names the source recorded in the snapshot, while the title bar follows the
    // service's current source. It joins whatever text is already there, or stands alone.
    if (service && service->usedFallback() && !snapshot.source.isEmpty()) {
        const QString note = trNewsPaint("已切换到 %1").arg(newsSourceTitle(snapshot.source));
        text = text.isEmpty() ? note : text + QStringLiteral(" · ") + note;
    }
    return text;
}

QString DVNewsWindow::shownBoardTabText(int index) const
{
    const QRect r = boardTabRect(index);
    const QList<NewsBoardInfo> boards = newsBoards();
    if (r.isEmpty() || index < 0 || index >= boards.size()) {
        return QString();
    }
    // The font must stay the one paintBoardTabs draws with, or the cut would be measured wrongly.
    // Taking off 4 logical pixels leaves 2 free on each side of the centred name.
    return QFontMetricsF(fontPx(12)).elidedText(boards.at(index).title, Qt::ElideRight, r.width() - 4 * scale);
}

QString DVNewsWindow::emptyListText() const
{
    return statusText.isEmpty() ? trNewsPaint("暂无资讯") : statusText.text();
}

// Later layers cover earlier ones, so the panel comes first and the flash last, over everything.
// Collapsed, only the panel and the title bar are painted, plus the flash if it is on.
void DVNewsWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const double r = paintWidgetPanel(p, size(), alpha, scale);
    paintTitleBar(p);
    if (!collapsed) {
        paintList(p);
        paintBoardTabs(p);
        paintFooter(p);
    }
    if (flashOn) {
        paintWidgetFlash(p, size(), r, 40 * scale, false);
    }
}

void DVNewsWindow::paintTitleBar(QPainter &p)
{
    p.setFont(fontPx(15, 57));
    p.setPen(kPrimary);
    p.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    const QRect buttons[3] = {titleButtonRect(0), titleButtonRect(1), titleButtonRect(2)};
    paintWidgetTitleButtons(p, buttons, hoverTitleButton, collapsed, scale);
}

void DVNewsWindow::paintList(QPainter &p)
{
    const QRect list = listRect();
    const int n = shownRows();
    if (n == 0) {
        p.setFont(fontPx(12));
        p.setPen(kSecondary);
        const QString message = emptyListText();
        const QRect retry = retryLinkRect();
        if (retry.isEmpty()) {
            p.drawText(list.adjusted(px(12), 0, -px(12), 0), Qt::AlignCenter | Qt::TextWordWrap, message);
            return;
        }
        // The message is aligned to the bottom of the space above the link, so wrapped lines grow
        // upwards and its end stays 4 logical pixels clear of the button.
        p.drawText(QRect(list.x() + px(12), list.y(), list.width() - px(24), retry.top() - px(4) - list.y()),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, message);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawRoundedRect(retry, 6 * scale, 6 * scale);
        p.setPen(kItemTitle);
        p.drawText(retry, Qt::AlignCenter, trNewsPaint("重试"));
        return;
    }
    const QFont rankFont = fontPx(13);
    QFont titleFont = fontPx(15);
    titleFont.setUnderline(true);
    const QFont ageFont = fontPx(12);
    const QFont hotFont = fontPx(12, 75);
    const QFont newFont = fontPx(10);
    const QString hotWord = trNewsWord("火");
    const QString newWord = trNewsWord("新");
    // Badge widths are measured once, before the loop, because the words are translated. A longer
    // word widens the badge and a short one keeps the minimum of 22 or 15 logical pixels.
    const double hbw = std::max(QFontMetricsF(hotFont).horizontalAdvance(hotWord) + 10 * scale, 22 * scale);
    const double hbh = 23 * scale;
    const double nbw = std::max(QFontMetricsF(newFont).horizontalAdvance(newWord) + 7 * scale, 15 * scale);
    const double nbh = 15 * scale;
    // For the Baidu hot source, heat values are shown only on the realtime board; its other boards
    // fall through to the age. Without a service they stay on.
    const bool showHot = !(service && service->currentSource() == NewsSourceBaiduHot &&
                           service->currentBoard() != NewsBoardRealtime);
    const double s = scale;
    p.save();
    // Rows scrolled partly out of view are still drawn, and the clip keeps them off the title bar
    // and the tabs. The restore after the loop lifts it before the scroll bar is drawn.
    p.setClipRect(list);
    for (int i = 0; i < n; ++i) {
        // Rows are 38 logical pixels apart and start at 40. At scale 1 with a scroll of 50, row 0
        // lies at -10, ends at 28 and is skipped, while row 1 lies at 28 and is drawn in part. The
        // scroll bar below repeats both numbers, so change them together.
        const double y = 40 * s - scroll + 38 * s * i;
        if (y + 38 * s < 40 * s || y > 40 * s + list.height()) {
            continue;
        }
        const NewsItem &item = snapshot.items[i];
        if (i == hoverRow) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 20));
            p.drawRoundedRect(QRectF(6 * s, y + 2 * s, width() - 12 * s, 34 * s), 6 * s, 6 * s);
        }
        const QColor rankColour = i < 3 ? kRankColours[i] : kSecondary;
        p.setFont(rankFont);
        p.setPen(rankColour);
        p.drawText(QRectF(12 * s, y, 22 * s, 38 * s), Qt::AlignLeft | Qt::AlignVCenter, QString::number(i + 1));
        double x = 34 * s;
        if (i < 3) {
            const QRectF badge(x, y + 19 * s - hbh / 2, hbw, hbh);
            p.setPen(Qt::NoPen);
            p.setBrush(kRankColours[0]);
            p.drawPath(newsFlamePath(badge));
            p.setFont(hotFont);
            p.setPen(Qt::white);
            p.drawText(badge.adjusted(0, 3 * s, 0, 0), Qt::AlignCenter, hotWord);
            x += hbw + 6 * s;
        }
        const bool isNew = newIds.contains(item.id);
        const double extra = isNew ? nbw + 5 * s : 0;
        // The right-hand cell of 54 is reserved even when blank, so titles end at the same limit
        // in every row. At scale 1 and width 360, a row below the third with a new badge 17 wide
        // gets 360 - 72 - 34 - 22 = 232. The floor of 20 keeps the width positive.
        const double tw = std::max(width() - 12 * s - 54 * s - 6 * s - x - extra, 20 * s);
        const QString title = QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, tw);
        p.setFont(titleFont);
        p.setPen(i == hoverRow ? kItemTitleHover : kItemTitle);
        p.drawText(QRectF(x, y, tw, 38 * s), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (isNew) {
            // Placed after the measured width of the cut title, so it follows a short title
            // closely. A title using its full width still leaves room, since `extra` was taken off
            // beforehand.
            const QRectF badge(x + QFontMetricsF(titleFont).horizontalAdvance(title) + 5 * s, y + 19 * s - nbh / 2,
                               nbw, nbh);
            p.setPen(Qt::NoPen);
            p.setBrush(kNewBadge);
            p.drawRoundedRect(badge, 3 * s, 3 * s);
            p.setFont(newFont);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, newWord);
        }
        QString right;
        // Heat wins over age. A row with neither, or with its heat suppressed and no publication
        // time, leaves the cell blank.
        if (item.hot > 0 && showHot) {
            right = newsHotText(item.hot);
        } else if (item.pub_time > 0) {
            right = newsRelativeTime(item.pub_time);
        }
        if (!right.isEmpty()) {
            p.setFont(ageFont);
            p.setPen(rankColour);
            const QRectF cell(width() - 12 * s - 54 * s, y, 54 * s, 38 * s);
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetricsF(ageFont).elidedText(right, Qt::ElideRight, 54 * s));
        }
    }
    p.restore();
    const double max = maxScroll();
    // Guards the division below as well as hiding the bar when nothing scrolls. The thumb takes
    // the visible share of the track: 20 rows at scale 1 make 760, so a list 380 high gets a thumb
    // of 190. Halfway through the scroll it starts at 40 + 95 = 135.
    if (max > 0) {
        const double L = list.height();
        const double th = std::max(L * L / (38 * s * n), 24 * s);
        const double ty = 40 * s + scroll / max * (L - th);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(QRectF(width() - 3 * s, ty, 3 * s, th), 1.5 * s, 1.5 * s);
    }
}

void DVNewsWindow::paintBoardTabs(QPainter &p)
{
    // The service is used below without a null check, so boardsShown() must be false whenever
    // there is none.
    if (!boardsShown()) {
        return;
    }
    const double s = scale;
    const double y0 = height() - 28 * s - 32 * s;
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawLine(QPointF(12 * s, y0), QPointF(width() - 12 * s, y0));
    const QFont f = fontPx(12);
    p.setFont(f);
    for (const NewsBoardInfo &info : newsBoards()) {
        // The id serves as the tab's index for its rectangle, its name and the hover test, so ids
        // must match the positions in newsBoards().
        const int i = info.id;
        const QRectF r = boardTabRect(i);
        const bool current = i == service->currentBoard();
        QColor text = kSecondary;
        // The current board keeps its stronger fill and text colour even while hovered.
        if (current || i == hoverTab) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, current ? 30 : 14));
            p.drawRoundedRect(QRectF(r.x() + 2 * s, r.y() + 4 * s, r.width() - 4 * s, r.height() - 8 * s), 6 * s, 6 * s);
            text = current ? kPrimary : kTabHover;
        }
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, shownBoardTabText(i));
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(kTabIndicator);
            // The bar is 34% of the tab's width and centred: a tab 50 wide gets one of 17,
            // starting at 16.5. It straddles the lower edge of the highlight, which ends 4 logical
            // pixels above the tab's bottom.
            p.drawRoundedRect(QRectF(r.x() + r.width() / 2 - 0.17 * r.width(), r.y() + r.height() - 5 * s,
                                     0.34 * r.width(), 2 * s),
                              s, s);
        }
    }
}

void DVNewsWindow::paintFooter(QPainter &p)
{
    const QString text = footerText();
    if (text.isEmpty()) {
        return;
    }
    const QFont f = fontPx(11);
    p.setFont(f);
    p.setPen(kSecondary);
    const QRect r = footerRect();
    // Kept to one line and cut at the end, so in a narrow window the fallback note, being last, is
    // lost first.
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, r.width()));
}
