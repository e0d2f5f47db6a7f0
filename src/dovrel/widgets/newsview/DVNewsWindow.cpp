/*
 * Runs the news window: lays out its parts, turns mouse input into actions and takes in what the
 * service delivers. The user's choices go to the service as calls; lists and failures come back as
 * signals into `snapshot`, `statusText` and `fetchFailed`, followed by a repaint. Positions are
 * logical units times `scale`, and the same rectangle methods place the parts and test mouse hits,
 * so a change of layout belongs there. Choices are written to the settings as they are made. The
 * service pointer may be null, and is tested directly or through boardsShown().
 */
#include "dovrel/widgets/newsview/DVNewsWindow.h"

#include "dovrel/core/base/MemoryRelease.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/widgets/WidgetEndpoints.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "dovrel/widgets/WidgetFrame.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {


QString trNews(const char *text)
{
    return QCoreApplication::translate("DVNewsWindow", text);
}

// A status line kept untranslated: it follows a language switch.
LateText newsStatus(const char *text)
{
    return LateText::translated("DVNewsWindow", text);
}

// A stored number outside 10 to 30 gives the default 20 and is not moved to the nearest limit: 45
// becomes 20, whereas chooseRows(45) becomes 30.
int readRows(const QVariant &value)
{
    const int rows = value.toInt();
    return rows >= 10 && rows <= 30 ? rows : 20;
}

} // namespace

DVNewsWindow::DVNewsWindow(QWidget *parent, DVNewsService *newsService) : QWidget(parent), service(newsService)
{
    releaseMemoryAfterClose(this); // what it built goes back to the system once it closes
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::NoFocus);
    const double primary = ScreenList::instance().primaryScale();
    scale = primary > 0 ? primary : 1.0;
    alpha = qBound(60, readWidgetSetting(kNewsSettingsGroup, "alpha", 204).toInt(), 255);
    maxRows = readRows(readWidgetSetting(kNewsSettingsGroup, "max_rows", 20));
    resize(qRound(500 * scale), qRound(482 * scale));
    restoreGeometry();
    // The restored place may lie on a screen whose scale differs from the primary one used up to
    // here, so the sizes are worked out again for it.
    const double own = widgetScale(this);
    if (own > 0 && !widgetScalesEqual(own, scale)) {
        applyScale(own);
    }
    registerDpiWindow(this, [this](double value) { applyScale(value); });
    if (service) {
        // Connected before setBoard(), so that whatever the service emits from that call already
        // reaches the window.
        connect(service, &DVNewsService::sigUpdated, this, &DVNewsWindow::onSnapshotUpdated);
        connect(service, &DVNewsService::sigBoardUpdated, this, &DVNewsWindow::onBoardUpdated);
        connect(service, &DVNewsService::sigLoading, this, &DVNewsWindow::onLoading);
        connect(service, &DVNewsService::sigFailed, this, &DVNewsWindow::onFailed);
        service->setBoard(newsBoardFromKey(readWidgetSetting(kNewsSettingsGroup, "board", QString()).toString()));
        // Takes over a list the service already holds; marking it now records its ids as seen, so
        // a first list shows no "new" marks.
        snapshot = service->currentSnapshot();
        updateNewMarks(snapshot);
    }
    searchBox = new QLineEdit(this);
    searchBox->setMaxLength(60);
    QPalette palette = searchBox->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::PlaceholderText, QColor(146, 155, 170));
    }
    searchBox->setPalette(palette);
    searchBox->setPlaceholderText(trNews("搜索百度…"));
    connect(searchBox, &QLineEdit::returnPressed, this, &DVNewsWindow::openWebSearch);
    layoutSearchBox();
    registerSnapWindow(this);
    flashTimer = new QTimer(this);
    flashTimer->setInterval(180);
    connect(flashTimer, &QTimer::timeout, this, &DVNewsWindow::onFlashTick);
    connect(dataConfig(), &CDataConfig::envChangeLanguage, this, [this] { retranslate(); });
}

DVNewsWindow::~DVNewsWindow()
{
    unregisterSnapWindow(this);
}

// Rounds each length by itself, so sums of px() values can differ by a pixel from the rounded sum.
// Scrolling, rows and tabs therefore calculate in doubles and round at the end.
int DVNewsWindow::px(double logical) const
{
    return qRound(logical * scale);
}

QVector<QRect> DVNewsWindow::keepClearParts() const
{
    return {QRect(0, 0, width(), qMin(height(), px(44)))};
}

// The start of the title, at most 132 by 44 logical units; a shorter title gives a narrower grip.
QVector<QRect> DVNewsWindow::dragGripParts() const
{
    const QRect title = titleRect();
    return {QRect(title.topLeft(), QSize(qMin(title.width(), px(132)), qMin(height(), px(44))))};
}

bool DVNewsWindow::boardsShown() const
{
    return service && service->currentSource() == NewsSourceBaiduHot;
}

// Zero for the feeds, which hands the tabs' strip to the list in listRect() and maxScroll().
int DVNewsWindow::tabsHeight() const
{
    return boardsShown() ? px(32) : 0;
}

// The bound for every row index: the smaller of the list's length and the user's limit, so a short
// list is not read past its end.
int DVNewsWindow::shownRows() const
{
    return qMin(int(snapshot.items.size()), maxRows);
}

// The title's width changes with the language, so the search box beside it has to be placed again.
void DVNewsWindow::retranslate()
{
    if (searchBox) {
        searchBox->setPlaceholderText(trNews("搜索百度…"));
    }
    layoutSearchBox();
    update();
}

void DVNewsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::FontChange) {
        layoutSearchBox(); // the title's room follows the font
        update();
    }
}

void DVNewsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Made smaller or larger (by the user, by a smaller screen): the search
    // box keeps between the title and the buttons, the list within the window.
    layoutSearchBox();
    setScroll(scroll);
}

// ---- size, placement, persistence

void DVNewsWindow::applyScale(double value)
{
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(value > 0) || widgetScalesEqual(value, scale)) {
        return;
    }
    scale = value;
    // A folded window takes the new title height at once; the size wanted below is the unfolded
    // one.
    if (collapsed) {
        resize(width(), px(44));
    }
    wantWidgetSize(this, QSize(px(500), px(482)));
    layoutSearchBox();
    setScroll(scroll);
    update();
}

void DVNewsWindow::setCollapsed(bool on)
{
    if (on == collapsed) {
        return;
    }
    // Folded it shows its title; unfolded it hangs down from the title to the
    // height it opens with, as far as the screen has room below it.
    collapsed = on;
    // Just the folding sets a height here; for the way back setWindowFolded() is told that the
    // window is open again.
    if (on) {
        resize(width(), px(44));
    }
    platform::setWindowFolded(this, on);
    saveGeometry();
    update();
}

void DVNewsWindow::setPinned(bool top)
{
    if (top == isPinned) {
        return;
    }
    isPinned = top;
    placeWidgetPinned(this, top);
    writeWidgetSetting(kNewsSettingsGroup, "is_top", top);
}

void DVNewsWindow::restoreGeometry()
{
    const QRect stored = readWidgetSetting(kNewsSettingsGroup, "geometry_global", QRect()).toRect();
    const QRect legacy = readWidgetSetting(kNewsSettingsGroup, "geometry", QRect()).toRect();
    const bool storedCollapsed = readWidgetSetting(kNewsSettingsGroup, "collapsed", false).toBool();
    // The pin is merely noted; the manager applies it on show. It must be read before the folding
    // below, because setCollapsed() saves the geometry and with it `isPinned`, which is still
    // false at this point.
    pinPending = readWidgetSetting(kNewsSettingsGroup, "is_top", false).toBool();
    const QRect opening =
        restoreWidgetPlace(this, stored, legacy, QSize(px(500), px(482)), px(44), scale, px(60) + px(460));
    takeWidgetPartInFitting(
        this, opening, [](const QWidget *w) { return static_cast<const DVNewsWindow *>(w)->px(44); },
        QStringLiteral("DVNewsWindow#0"));
    if (storedCollapsed) {
        setCollapsed(true);
    }
}

void DVNewsWindow::saveGeometry()
{
    // What it wants (global, unfolded), not what a screen shows of it.
    const QRect rect = platform::wantedPlace(this).rect;
    // An empty place is not written, so the last stored one stays in force.
    if (!rect.isEmpty()) {
        writeWidgetSetting(kNewsSettingsGroup, "geometry_global", rect);
    }
    writeWidgetSetting(kNewsSettingsGroup, "collapsed", collapsed);
    writeWidgetSetting(kNewsSettingsGroup, "is_top", isPinned);
}

void DVNewsWindow::saveBoard(NewsBoardId board)
{
    writeWidgetSetting(kNewsSettingsGroup, "board", newsBoardKey(board));
}

void DVNewsWindow::flash()
{
    startWidgetFlash(flashTimer, flashOn, flashTicks);
    update();
}

void DVNewsWindow::onFlashTick()
{
    widgetFlashTick(flashTimer, flashOn, flashTicks);
    update();
}

// ---- search box

QRect DVNewsWindow::titleRect() const
{
    // All of the title unless the search box would fall below its least width.
    const int most = width() - px(96) - px(80) - px(22);
    // At scale 1 and a width of 500 `most` is 500 - 96 - 80 - 22 = 302: a title needing 60 gets
    // 60, one needing 340 is cut to 302. The outer max keeps a very narrow window from giving a
    // negative width.
    return QRect(px(12), 0, std::max(0, std::min(textRoom(fontPx(15, 57), titleText()), most)), px(40));
}

QString DVNewsWindow::shownTitle() const
{
    return elidedToRoom(fontPx(15, 57), titleText(), titleRect().width());
}

QRectF DVNewsWindow::searchRect() const
{
    // QRect::right() is the last pixel inside, hence the + 1. With a title 60 wide at scale 1, x
    // is 71 + 1 + 10 = 82 and a 500 wide window leaves 500 - 96 - 82 = 322 for the box.
    const double x = titleRect().right() + 1 + px(10);
    const double w = std::max(80 * scale, width() - 96 * scale - x);
    return QRectF(x, 8 * scale, w, 24 * scale);
}

// Works out the minimum width as the larger of two needs: the title row and, with boards, the tab
// row. At scale 1 a title of 60 needs 12 + 60 + 10 + 80 + 96 = 258.
int DVNewsWindow::readableWidth() const
{
    // The title whole beside the search box at its least and the buttons.
    int least = px(12) + textRoom(fontPx(15, 57), titleText()) + px(10) + px(80) + px(96);
    if (boardsShown()) {
        // Every board's name whole in its tab.
        const QFontMetricsF metrics(fontPx(12));
        // The 30 units are the row's fixed part: 8 at each end and seven gaps of 2 between eight
        // tabs. boardTabRects() takes off the same amount, and the two must agree.
        double tabs = 30 * scale;
        for (const NewsBoardInfo &info : newsBoards()) {
            tabs += std::ceil(metrics.horizontalAdvance(info.title)) + 16 * scale;
        }
        least = std::max(least, int(std::ceil(tabs)));
    }
    // No wider than the window is made.
    return std::min(least, px(500));
}

void DVNewsWindow::layoutSearchBox()
{
    // The constructor can get here through applyScale() before the box has been made.
    if (!searchBox) {
        return;
    }
    // A window made narrower (by a small screen) keeps its title and the
    // names of its boards readable.
    const int least = readableWidth();
    // Raising the minimum can resize the window and lead back here through resizeEvent(); the
    // comparison ends that round, as the minimum then already matches.
    if (minimumWidth() != least) {
        setMinimumWidth(least);
    }
    searchBox->setGeometry(searchRect().toRect());
    // This method runs on each resize, but the style sheet depends on the scale alone, so it is
    // rebuilt only when that changes.
    if (!widgetScalesEqual(scale, styledScale)) {
        styledScale = scale;
        // Serves as font size and as corner radius; 12 is half the box's height of 24, which makes
        // its ends round.
        const int size = px(12);
        searchBox->setStyleSheet(
            QStringLiteral("QLineEdit { background: rgba(255,255,255,26); border: none; border-radius: %1px; "
                           "color: rgb(240,244,250); padding-left: 8px; padding-right: 6px; font-size: %2px; "
                           "selection-background-color: rgba(255,255,255,70);}"
                           "QLineEdit:focus { background: rgba(255,255,255,44); }")
                .arg(size)
                .arg(size));
    }
}

void DVNewsWindow::openWebSearch()
{
    const QString text = searchBox->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    const QString base = QString::fromStdString(widgetEndpointBase(WidgetEndpoint::NewsSearch));
    // Percent-encoding keeps the text inside one parameter: "a b&c" becomes "a%20b%26c". The
    // result is plain ASCII, so the Latin-1 conversion loses nothing.
    openWidgetUrl(base + QStringLiteral("/s?wd=") + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    searchBox->clear();
    searchBox->clearFocus();
}

// Returns the address to open, or an empty string if the item has no absolute http or https
// address with a host; the callers then treat the row as no link. A relative "/a/b" has no scheme
// and gives empty.
QString DVNewsWindow::rowUrl(const NewsItem &item)
{
    const QUrl url(item.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return QString();
    }
    return url.toString(QUrl::FullyEncoded);
}

// ---- snapshots

void DVNewsWindow::updateNewMarks(const NewsSnapshot &s)
{
    // Marks the ids absent from the last list seen under the same key: after {1, 2, 3} the list
    // {2, 3, 4} marks 4. Showing an unchanged list again clears its marks.
    newIds.clear();
    if (s.items.isEmpty()) {
        return;
    }
    // Each board and feed is compared with its own past, otherwise a switch of board would mark
    // nearly the whole list.
    const QString key = s.cache_key.isEmpty() ? s.source : s.cache_key;
    QSet<std::uint32_t> ids;
    for (const NewsItem &item : s.items) {
        ids.insert(item.id);
    }
    const auto seen = seenIds.constFind(key);
    if (seen != seenIds.constEnd()) {
        for (std::uint32_t id : ids) {
            if (!seen->contains(id)) {
                newIds.insert(id);
            }
        }
    }
    // The set is replaced, not extended, so an item that dropped out and returns is marked again.
    seenIds[key] = ids;
}

void DVNewsWindow::onSnapshotUpdated(const NewsSnapshot &s)
{
    snapshot = s;
    statusText.clear();
    fetchFailed = false;
    updateNewMarks(snapshot);
    // The source, and with it the title, may have changed, which moves the search box.
    layoutSearchBox();
    setScroll(scroll);
    update();
}

void DVNewsWindow::onBoardUpdated(NewsBoardId board, const NewsSnapshot &s)
{
    // Lists of boards other than the shown one arrive here too; they stay in the service until
    // selectBoard() asks for them.
    if (!boardsShown() || board != service->currentBoard()) {
        return;
    }
    snapshot = s;
    statusText = s.hasData() ? LateText() : newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "正在获取资讯…"));
    fetchFailed = false;
    updateNewMarks(snapshot);
    setScroll(scroll);
    update();
}

void DVNewsWindow::onLoading()
{
    // While rows are on show the loading is not announced, so a refresh in the background leaves
    // the status line alone.
    if (!snapshot.hasData()) {
        statusText = newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "正在获取资讯…"));
    }
    update();
}

void DVNewsWindow::onFailed(const LateText &error)
{
    // The snapshot is left as it is: rows already loaded stay visible, and retryLinkRect() offers
    // its link only when there are none.
    statusText = error.isEmpty() ? newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "获取失败，稍后重试")) : error;
    fetchFailed = true;
    update();
}

void DVNewsWindow::selectBoard(NewsBoardId board)
{
    // Hovering calls this on every mouse move over a tab; leaving early for the current board
    // keeps that from resetting the scroll.
    if (!boardsShown() || board == service->currentBoard()) {
        return;
    }
    service->setBoard(board);
    // Read after setBoard(), when the service's current snapshot belongs to the new board; an
    // empty one shows the loading text.
    snapshot = service->currentSnapshot();
    updateNewMarks(snapshot);
    scroll = 0;
    // The hovered index belonged to the previous list.
    hoverRow = -1;
    statusText = snapshot.hasData() ? LateText() : newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "正在获取资讯…"));
    saveBoard(board);
    update();
}

void DVNewsWindow::requestRefresh()
{
    if (!service) {
        return;
    }
    statusText = newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "正在刷新…"));
    fetchFailed = false;
    // A feed is fetched again as a whole; for the hot-search source just the shown board is put at
    // the front of the queue.
    if (service->currentSource() != NewsSourceBaiduHot) {
        service->refresh();
    } else {
        service->enqueueBoard(service->currentBoard(), true);
    }
    update();
}

// The window is hidden, not destroyed, so the next show finds it as it was. The signal lets the
// manager stop the refreshing and store the closed state.
void DVNewsWindow::closeByUser()
{
    hide();
    emit sigClosed();
}

// ---- geometry

QRect DVNewsWindow::titleButtonRect(int i) const
{
    // At scale 1 in a 500 wide window the buttons start at 414, 440 and 466, each 24 wide with 2
    // between them. This lies within the 96 units that the title and search box leave free.
    return QRect(width() - px(86 - 26 * i), px(8), px(24), px(24));
}

int DVNewsWindow::titleButtonAt(const QPoint &pos) const
{
    for (int i = 0; i < 3; ++i) {
        if (titleButtonRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

QRect DVNewsWindow::listRect() const
{
    // At scale 1 and a height of 482 this leaves 482 - 40 - 28 - 32 = 382 with tabs and 414
    // without.
    return QRect(0, px(40), width(), height() - px(40) - px(28) - tabsHeight());
}

QRect DVNewsWindow::rowRect(int i) const
{
    // The whole sum is rounded once. At scale 1.25 a row is 47.5 high; adding up rounded rows of
    // 48 would put row 20 ten pixels too low.
    return QRect(0, qRound(40 * scale - scroll + 38 * scale * i), width(), px(38));
}

int DVNewsWindow::rowAt(const QPoint &pos) const
{
    // The test against the list area keeps rows scrolled beneath the title or the tabs from being
    // hit.
    if (collapsed || !listRect().contains(pos)) {
        return -1;
    }
    // The inverse of rowRect(): at scale 1 with scroll 19, y = 100 gives 100 - 40 + 19 = 79, and
    // 79 / 38 rounds down to row 2.
    const double off = pos.y() - 40 * scale + scroll;
    if (off < 0) {
        return -1;
    }
    const int i = int(std::floor(off / (38 * scale)));
    return i < shownRows() ? i : -1;
}

QRect DVNewsWindow::boardTabRect(int i) const
{
    if (tabsHeight() == 0 || width() <= 0 || i < 0 || i > 7) {
        return QRect();
    }
    return boardTabRects().value(i);
}

QVector<QRect> DVNewsWindow::boardTabRects() const
{
    // Each tab is as wide as its name and a margin on each side; the room
    // left over is shared out evenly. Only where the names together need
    // more than the row has do the tabs shrink in proportion (and cut).
    const QList<NewsBoardInfo> boards = newsBoards();
    const QFontMetricsF metrics(fontPx(12));
    const double gap = 2 * scale;
    const double room = width() - 30 * scale;
    QVector<double> widths;
    double need = 0;
    for (const NewsBoardInfo &info : boards) {
        widths.append(std::ceil(metrics.horizontalAdvance(info.title)) + 16 * scale);
        need += widths.last();
    }
    // At most one of `extra` and `shrink` has an effect. With a room of 470, names needing 416 get
    // (470 - 416) / 8 = 6.75 more each; names needing 940 are halved.
    const double extra = boards.isEmpty() || need > room ? 0 : (room - need) / boards.size();
    const double shrink = need > room && need > 0 ? room / need : 1;
    QVector<QRect> rects;
    double x = 8 * scale;
    const double y = height() - 28 * scale - 32 * scale;
    for (double w : widths) {
        const double tw = w * shrink + extra;
        rects.append(QRectF(x, y, tw, 32 * scale).toRect());
        x += tw + gap;
    }
    return rects;
}

int DVNewsWindow::boardTabAt(const QPoint &pos) const
{
    if (collapsed || tabsHeight() == 0) {
        return -1;
    }
    for (int i = 0; i < 8; ++i) {
        if (boardTabRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

QRect DVNewsWindow::footerRect() const
{
    return QRect(px(12), height() - px(28), width() - px(24), px(28));
}

QRect DVNewsWindow::retryLinkRect() const
{
    // The empty rectangle contains no point, so the mouse handlers can test against it without
    // asking whether the link is shown.
    if (collapsed || !fetchFailed || shownRows() > 0) {
        return QRect();
    }
    const QRect list = listRect();
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(12 * scale)));
    const int w = textRoom(f, trNews("重试")) + px(24);
    return QRect(list.center().x() - w / 2, list.center().y() + px(8), w, px(26));
}

double DVNewsWindow::maxScroll() const
{
    const int n = shownRows();
    if (n <= 0) {
        return 0;
    }
    const double list = height() - 40 * scale - 28 * scale - tabsHeight();
    // At scale 1 with tabs, 20 rows take 760 and the list shows 382, so the scroll ends at 378. A
    // list that fits gives 0.
    const double max = 38 * scale * n - list;
    return max > 0 ? max : 0;
}

// Keeps the position between 0 and maxScroll(). Code that changes the size, the scale or the list
// calls it with the old position to bring that back into range.
void DVNewsWindow::setScroll(double value)
{
    const double v = std::max(0.0, std::min(value, maxScroll()));
    const bool repaint = std::fabs(v - scroll) > 0.5;
    scroll = v;
    if (repaint) {
        update();
    }
}

// ---- mouse

void DVNewsWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->pos();
    // The order of the tests decides who gets the press: tabs, title buttons, retry link, list,
    // and what remains drags the window. The retry link lies inside the list area, so it must be
    // tested before it.
    const int tab = boardTabAt(pos);
    if (tab >= 0) {
        pressedTab = tab;
        return;
    }
    pressedTab = -1;
    pressedTitleButton = titleButtonAt(pos);
    if (pressedTitleButton != -1) {
        return;
    }
    retryPressed = retryLinkRect().contains(pos);
    if (retryPressed) {
        return;
    }
    if (!collapsed && listRect().contains(pos)) {
        listPressed = true;
        listDragged = false;
        // The drag is measured from these two values and not from the previous move, so rounding
        // does not add up.
        scrollAtPress = scroll;
        pressY = pos.y();
        pressedRow = rowAt(pos);
        return;
    }
    pressGlobal = event->globalPos();
    pressPos = this->pos();
    dragging = true;
    moved = false;
}

void DVNewsWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->pos();
    if (listPressed) {
        const int dy = pos.y() - pressY;
        // Until the pointer has gone the system's drag distance the press still counts as a click.
        // Past it `listDragged` stays set, so coming back to the start does not open the row.
        if (!listDragged && std::abs(dy) < QApplication::startDragDistance()) {
            return;
        }
        listDragged = true;
        // Pulling up by 30 gives dy = -30 and raises the scroll by 30, so the rows follow the
        // pointer.
        setScroll(scrollAtPress - dy);
        return;
    }
    if (dragging) {
        const QPoint d = event->globalPos() - pressGlobal;
        if (moved || std::abs(d.x()) + std::abs(d.y()) >= QApplication::startDragDistance()) {
            moved = true;
            moveWidgetByDrag(this, pressPos, d, isPinned);
        }
        return;
    }
    const int button = titleButtonAt(pos);
    const int row = rowAt(pos);
    const int tab = boardTabAt(pos);
    if (tab != hoverTab) {
        hoverTab = tab;
        update();
    }
    if (tab >= 0) {
        hoverRow = -1;
        setCursor(Qt::PointingHandCursor);
        // Pointing at a tab is enough to switch boards. The index is used as the board id, which
        // relies on the board table being in id order.
        selectBoard(NewsBoardId(tab));
        return;
    }
    if (button != hoverTitleButton || row != hoverRow) {
        hoverTitleButton = button;
        hoverRow = row;
        // rowAt() returns indexes below shownRows() only, so the access stays within the list.
        const bool link = row >= 0 && !rowUrl(snapshot.items[row]).isEmpty();
        setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void DVNewsWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->pos();
    if (retryPressed) {
        retryPressed = false;
        if (retryLinkRect().contains(pos)) {
            requestRefresh();
        }
    } else if (listPressed) {
        listPressed = false;
        // A click needs press and release on the same row with no drag between.
        if (!listDragged && pressedRow >= 0 && rowAt(pos) == pressedRow && pressedRow < shownRows()) {
            const QString url = rowUrl(snapshot.items[pressedRow]);
            if (!url.isEmpty()) {
                openWidgetUrl(url);
            }
        }
        pressedRow = -1;
        listDragged = false;
    } else if (pressedTab >= 0) {
        if (boardTabAt(pos) == pressedTab) {
            selectBoard(NewsBoardId(pressedTab));
        }
        pressedTab = -1;
    } else if (pressedTitleButton != -1) {
        const int button = pressedTitleButton;
        // Cleared before the action runs, so the press is already finished when folding or closing
        // sets off further events.
        pressedTitleButton = -1;
        if (titleButtonAt(pos) == button) {
            if (button == 0) {
                requestRefresh();
            } else if (button == 1) {
                setCollapsed(!collapsed);
            } else {
                closeByUser();
            }
        }
    } else if (dragging) {
        dragging = false;
        // A plain click on the title moved nothing and writes no settings.
        if (moved) {
            moved = false;
            saveGeometry();
        }
    }
}

void DVNewsWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->pos();
    // Qt sends this in place of the second press, so a fast second click on a button or tab starts
    // no new press.
    if (event->button() == Qt::LeftButton && pos.y() >= 0 && pos.y() < px(40) && titleButtonAt(pos) == -1) {
        setCollapsed(!collapsed);
    }
}

void DVNewsWindow::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!collapsed && listRect().contains(event->position().toPoint())) {
        // One notch of a common wheel is 120, which scrolls by 60 pixels; turning it away from the
        // user moves towards the top.
        setScroll(scroll - event->angleDelta().y() * 0.5);
    }
}

void DVNewsWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (hoverTitleButton == -1 && hoverRow == -1 && hoverTab == -1) {
        return;
    }
    hoverTitleButton = -1;
    hoverRow = -1;
    hoverTab = -1;
    setCursor(Qt::ArrowCursor);
    update();
}

// ---- menu

void DVNewsWindow::chooseSource(NewsSourceId source)
{
    if (!service || source == service->currentSource()) {
        return;
    }
    // Set before setSource(), so that a list or an error the service signals from that call can
    // still replace it.
    statusText = newsStatus(QT_TRANSLATE_NOOP("DVNewsWindow", "正在获取资讯…"));
    service->setSource(source);
    layoutSearchBox(); // the box follows the new source's name before its first list
    // The manager hears this and stores the choice; the window itself writes no source setting.
    emit sigSourceChanged(source);
    setScroll(0);
    update();
}

void DVNewsWindow::chooseRows(int rows)
{
    const int clamped = qBound(10, rows, 30);
    // Unchanged values are skipped, which spares a settings write when the checked menu entry is
    // chosen again.
    if (clamped != maxRows) {
        maxRows = clamped;
        writeWidgetSetting(kNewsSettingsGroup, "max_rows", maxRows);
        setScroll(scroll);
        update();
    }
}

void DVNewsWindow::chooseAlpha(int value)
{
    const int clamped = qBound(60, value, 255);
    if (clamped != alpha) {
        alpha = clamped;
        writeWidgetSetting(kNewsSettingsGroup, "alpha", alpha);
        update();
    }
}

void DVNewsWindow::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    showMenu(event->globalPos());
}

void DVNewsWindow::showMenu(const QPoint &globalPos)
{
    // A child of the window, whose entries act on it while it is there: a
    // window closed or rebuilt while the menu waits takes the menu along.
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    menu.addAction(trNews("立即刷新"), this, [this] { requestRefresh(); });
    menu.addSeparator();
    QMenu *sources = menu.addMenu(trNews("切换来源"));
    const int currentSource = service ? service->currentSource() : 0;
    for (const NewsSourceInfo &info : newsSources()) {
        QAction *entry = sources->addAction(info.title);
        entry->setCheckable(true);
        entry->setChecked(info.id == currentSource);
        // `info` refers into a list that ends with the loop, while the entry fires later, so the
        // action captures a copy of the id.
        const NewsSourceId id = info.id;
        connect(entry, &QAction::triggered, this, [this, id] { chooseSource(id); });
    }
    if (boardsShown()) {
        QMenu *boards = menu.addMenu(trNews("榜单"));
        for (const NewsBoardInfo &info : newsBoards()) {
            QAction *entry = boards->addAction(info.title);
            entry->setCheckable(true);
            entry->setChecked(info.id == service->currentBoard());
            const NewsBoardId id = info.id;
            connect(entry, &QAction::triggered, this, [this, id] { selectBoard(id); });
        }
    }
    QMenu *rows = menu.addMenu(trNews("显示条数"));
    for (int count : {10, 20, 30}) {
        QAction *entry = rows->addAction(trNews("%1 条").arg(count));
        entry->setCheckable(true);
        entry->setChecked(count == maxRows);
        connect(entry, &QAction::triggered, this, [this, count] { chooseRows(count); });
    }
    addWidgetOpacityMenu(&menu, "DVNewsWindow", alpha, [this](int value) { chooseAlpha(value); });
    menu.addSeparator();
    menu.addAction(collapsed ? trNews("展开") : trNews("收起"), this, [this] { setCollapsed(!collapsed); });
    QAction *top = menu.addAction(trNews("置顶"));
    top->setCheckable(true);
    top->setChecked(isPinned);
    connect(top, &QAction::triggered, this, [this] { setPinned(!isPinned); });
    menu.addAction(trNews("关闭"), this, [this] { closeByUser(); });
    platform::runMenu(owned.get(), globalPos, this);
}
