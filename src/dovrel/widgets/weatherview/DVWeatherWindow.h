#pragma once
// The frameless desktop weather widget: title bar with the city, current
// conditions, an hourly strip, recent earthquakes, a daily list and a footer
// with the data sources. A child of the hub window, or pinned on top as a
// translucent tool window. Takes its data from a DVWeatherService; the city
// menu and closing are its owner's business (the signals). GUI thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include "dovrel/core/screens/FreePlacement.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class DVWeatherService;
class QPainter;
class QTimer;

// The settings group of the weather window and its manager.
constexpr char kWeatherSettingsGroup[] = "DVWeatherWindow";

class DVWeatherWindow : public QWidget, public IKeepClearParts {
    Q_OBJECT
public:
    DVWeatherWindow(QWidget *parent, DVWeatherService *service);
    ~DVWeatherWindow() override;

    void applyScale(double scale);
    // Its title bar stays in sight of a window opening.
    QVector<QRect> keepClearParts() const override;
    void setPinned(bool on);
    void setAnimationEnabled(bool on);
    void setQuakeVisible(bool on);
    void setCollapsed(bool on);
    void flash();

    bool isPinned() const { return pinned; }
    bool pinPending() const { return pendingPin; }
    void clearPinPending() { pendingPin = false; }
    bool isCollapsed() const { return collapsed; }
    bool isQuakeVisible() const { return quakeVisible; }
    bool isAnimationEnabled() const { return animEnabled; }
    bool isAnimating() const;
    int backgroundAlpha() const { return alpha; }
    double widgetScaleValue() const { return scale; }
    const WeatherSnapshot &shownSnapshot() const { return snapshot; }
    QString footerText() const { return statusText(); }
    double hourlyScroll() const { return hourScroll; }
    double dailyScroll() const { return dayScroll; }
    double animationPhase() const { return animPhase; }

    // Layout, in device pixels.
    int expandedHeight() const; // logical
    int dailyTop() const;       // logical
    QRect titleButtonRect(int index) const;
    int titleButtonAt(const QPoint &pos) const;
    QRect titleRect() const;
    QRect hourlyRect() const;
    QRect dailyRect() const;
    QRect currentRect() const;
    QRect quakeLinkHitRect() const;
    int sourceLinkAt(const QPoint &pos) const;
    double hourlyMaxScroll() const;
    double dailyMaxScroll() const;

    // Links.
    QStringList sourceNames() const;
    QString sourceUrl(int index) const;
    QRect sourceLinkRect(int index) const;
    QString quakeSourceName() const;
    QRect quakeSourceRect() const;
    QString quakeSourceUrl() const;

    // The last fetch failed and nothing newer arrived since.
    bool showsFailure() const { return fetchFailed; }
    // The "重试" button under a failure in a window without weather; empty otherwise.
    QRect retryLinkRect() const;
    // The line under the temperature: the conditions, the fetch in progress
    // or "无法获取天气" (the reason is the footer's).
    QString currentLineText() const;
    // The title bar's text: the city (and the temperature while collapsed).
    QString titleText() const;
    // The quake section's line when it lists no quakes.
    QString quakeStatusText() const;

    static QString weekdayText(const QDate &date);
    static QString dayLabel(const QString &date);
    static QString quakeTimeText(const QString &time);

signals:
    void sigClosed();
    void sigRequestCityMenu(const QPoint &globalPos);

public slots:
    void onSnapshotUpdated(const WeatherSnapshot &snapshot);
    void onLoading();
    void onFailed(const LateText &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool hasData() const;
    int quakeRows() const;
    int heightFor(bool collapsedState) const;
    // The height its rows take, at the width it has (quakes shown or listed anew).
    void resizeForRows();
    void resizeByRule();
    // The size its rule gives it unfolded: 350 wide, as tall as its rows need, at its scale.
    QSize ruleSize() const;
    void restoreGeometry();
    void saveGeometry();
    void updateAnimationGate();
    void requestRefresh();
    void setHourlyScroll(double value);
    void setDailyScroll(double value);
    void chooseAlpha(int value);
    void closeByUser();
    void onFlashTick();
    void onAnimationTick();
    int px(double logical) const;
    QString statusText() const;
    QFont fontPx(double px, int weight = -1) const;

    void paintTitleBar(QPainter &p);
    void paintCurrent(QPainter &p, const QRect &r);
    void paintWeatherAnimation(QPainter &p, const QRect &r);
    void paintHourly(QPainter &p, const QRect &r);
    void paintQuakes(QPainter &p);
    void paintDaily(QPainter &p, const QRect &r);
    void paintTemperatureRange(QPainter &p, int rows);
    void paintFooter(QPainter &p);
    void paintRetry(QPainter &p);
    void drawLink(QPainter &p, const QRect &rect, const QString &name, bool hover);

    DVWeatherService *service = nullptr;
    WeatherSnapshot snapshot;
    LateText status; // shown in the language of the moment
    bool fetchFailed = false;
    bool retryPressed = false;
    QTimer *flashTimer = nullptr;
    bool flashOn = false;
    int flashTicks = 0;
    bool collapsed = false;
    double scale = 1.0;
    int alpha = 204;
    bool pinned = false;
    bool pendingPin = false;
    int hoverButton = -1;
    int pressButton = -1;
    bool quakeVisible = true;
    bool quakeLinkHover = false;
    bool quakeLinkPressed = false;
    int hoverSource = -1;
    int pressSource = -1;
    bool dragPending = false;
    bool dragging = false;
    QPoint pressGlobal;
    QPoint pressPos;
    double hourScroll = 0;
    bool hourDrag = false;
    double hourDragScroll = 0;
    int hourDragX = 0;
    double dayScroll = 0;
    bool dayDrag = false;
    double dayDragScroll = 0;
    int dayDragY = 0;
    QTimer *animTimer = nullptr;
    bool animEnabled = true;
    double animPhase = 0;
    std::int64_t lastFullPaint = 0;
};
