#pragma once
// Owner of the news widget: creates the refresh service and the window on the
// first show and keeps them, brings them up to date and to the front, and
// keeps the open state and the chosen source in the settings group
// DVNewsWindow. GUI thread.
#include "dovrel/widgets/news/NewsRecords.h"

#include <QObject>
#include <QPointer>

class DVNewsService;
class DVNewsWindow;
class QWidget;

// The stored source ("source", default "baidu-hot"; unknown keys give 0).
NewsSourceId loadNewsSource();
void saveNewsSource(NewsSourceId source);

class DVNewsManager : public QObject {
    Q_OBJECT
public:
    explicit DVNewsManager(QWidget *desktopWindow);
    ~DVNewsManager() override;

    void showWindow();
    void ensureWindow();
    void saveIsOpen(bool open);
    // Follows a new primary scale (screen changes).
    void applyScale(double scale);

    NewsSourceId currentSource() const { return source_; }
    DVNewsService *service() const { return service_; }
    DVNewsWindow *window() const;

public slots:
    void onWindowClosed();
    void onSourceChanged(NewsSourceId source);

private:
    QWidget *desktopWindow_ = nullptr;
    DVNewsService *service_ = nullptr;
    // A child of the desktop window too: it may go with it first.
    QPointer<DVNewsWindow> window_;
    NewsSourceId source_ = NewsSourceBaiduHot;
};
