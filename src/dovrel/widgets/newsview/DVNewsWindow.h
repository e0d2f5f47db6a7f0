#pragma once
// The frameless desktop news widget: a title bar with the source's name, a
// web-search box and three buttons; the list rows (rank, hot badge, title, new
// badge, hot value or age); the eight board tabs of the hot-search source; a
// footer with the status or the update time. A child of the hub window, or
// pinned on top as a translucent tool window. GUI thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/news/NewsRecords.h"

#include <QMap>
#include <QPainterPath>
#include "dovrel/core/screens/FreePlacement.h"

#include <QRect>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <cstdint>

class DVNewsService;
class QLineEdit;
class QPainter;
class QTimer;

// The flame outline of the hot badge inside `rect`.
QPainterPath newsFlamePath(const QRectF &rect);

// The settings group of the news window and its manager.
constexpr char kNewsSettingsGroup[] = "DVNewsWindow";

class DVNewsWindow : public QWidget, public IKeepClearParts {
    Q_OBJECT
public:
    DVNewsWindow(QWidget *parent, DVNewsService *service);
    ~DVNewsWindow() override;

    void applyScale(double value);
    // Its title bar stays in sight of a window opening.
    QVector<QRect> keepClearParts() const override;
    // Of it, its title (a place to drag it by) stays in sight of all.
    QVector<QRect> dragGripParts() const override;
    void setCollapsed(bool on);
    void setPinned(bool top);
    void flash();
    void selectBoard(NewsBoardId board);

    bool pinned() const { return isPinned; }
    bool pinPendingState() const { return pinPending; }
    void clearPinPending() { pinPending = false; }
    bool isCollapsed() const { return collapsed; }
    bool isFlashing() const { return flashOn; }
    int backgroundAlpha() const { return alpha; }
    int rowLimit() const { return maxRows; }
    double scrollOffset() const { return scroll; }
    const NewsSnapshot &shownSnapshot() const { return snapshot; }
    const QSet<std::uint32_t> &newMarks() const { return newIds; }
    QString footerText() const;
    QLineEdit *searchField() const { return searchBox; }

    // Geometry, device pixels.
    int tabsHeight() const;
    int shownRows() const;
    QRect titleButtonRect(int index) const;
    int titleButtonAt(const QPoint &pos) const;
    QRect listRect() const;
    QRect rowRect(int index) const;
    int rowAt(const QPoint &pos) const;
    QRect boardTabRect(int index) const;
    // The eight tabs, in board order: each wide enough for its name where the row has room.
    QVector<QRect> boardTabRects() const;
    int boardTabAt(const QPoint &pos) const;
    QRect footerRect() const;
    // The "重试" link under a failure message in an empty list; empty otherwise.
    QRect retryLinkRect() const;
    bool showsFailure() const { return fetchFailed; }
    // The title bar's text: its rectangle, as wide as the title takes in
    // whole pixels (cut only where the search box would fall below its
    // least), and the search box placed after it by that same width.
    QRect titleRect() const;
    QString shownTitle() const;
    QRectF searchRect() const;
    // A board tab's name as drawn: whole where there is room, cut otherwise.
    QString shownBoardTabText(int index) const;
    // What an empty list shows: the kept status, or that there is nothing.
    QString emptyListText() const;
    double maxScroll() const;
    void setScroll(double value);
    QString titleText() const;
    // The address a row opens: only a well-formed http or https address.
    static QString rowUrl(const NewsItem &item);

signals:
    void sigClosed();
    void sigSourceChanged(NewsSourceId source);

public slots:
    void onSnapshotUpdated(const NewsSnapshot &snapshot);
    void onBoardUpdated(NewsBoardId board, const NewsSnapshot &snapshot);
    void onLoading();
    void onFailed(const LateText &error);
    void openWebSearch();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int px(double logical) const;
    QFont fontPx(double size, int weight = -1) const;
    bool boardsShown() const;
    void updateNewMarks(const NewsSnapshot &s);
    void layoutSearchBox();
    // The least width at which its title and the names of its boards read whole.
    int readableWidth() const;
    void retranslate();
    void restoreGeometry();
    void saveGeometry();
    void saveBoard(NewsBoardId board);
    void requestRefresh();
    void closeByUser();
    void chooseSource(NewsSourceId source);
    void chooseRows(int rows);
    void chooseAlpha(int value);
    void onFlashTick();
    void showMenu(const QPoint &globalPos);

    void paintTitleBar(QPainter &p);
    void paintList(QPainter &p);
    void paintBoardTabs(QPainter &p);
    void paintFooter(QPainter &p);

    DVNewsService *service = nullptr;
    QLineEdit *searchBox = nullptr;
    NewsSnapshot snapshot;
    LateText statusText; // shown in the language of the moment
    bool fetchFailed = false; // the last fetch failed and nothing newer arrived since
    QTimer *flashTimer = nullptr;
    bool flashOn = false;
    int flashTicks = 0;
    QSet<std::uint32_t> newIds;
    QMap<QString, QSet<std::uint32_t>> seenIds;
    bool collapsed = false;
    double scale = 1.0;
    double styledScale = 0;
    int alpha = 204;
    int maxRows = 20;
    bool isPinned = false;
    bool pinPending = false;
    bool retryPressed = false;
    int hoverTitleButton = -1;
    int pressedTitleButton = -1;
    int hoverRow = -1;
    int hoverTab = -1;
    int pressedTab = -1;
    bool dragging = false;
    bool moved = false;
    QPoint pressGlobal;
    QPoint pressPos;
    double scroll = 0;
    bool listPressed = false;
    bool listDragged = false;
    double scrollAtPress = 0;
    int pressY = 0;
    int pressedRow = -1;
};
