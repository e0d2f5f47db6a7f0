#pragma once
// The desktop menu as the desktop window listens to it: one signal per
// command. The menus themselves (the desktop's and an item's, with the
// system's entries) are not built yet: ShowItemMenu and
// ShowDesktopContextMenu only log, nothing emits these signals but the
// tests, and the desktop window's handlers that lead to features not built
// yet only log.
#include <QObject>
#include <QPoint>
#include <QString>

class DeskGridItem;

class DesktopMenu : public QObject {
    Q_OBJECT
public:
    explicit DesktopMenu(QObject *parent = nullptr) : QObject(parent) {}

    // The menu of an item and of the bare desktop, at a global position.
    void ShowItemMenu(DeskGridItem *item, const QPoint &globalPos);
    void ShowDesktopContextMenu(const QPoint &globalPos);

signals:
    void envEditItem(DeskGridItem *item);
    void envCreateNewObject(const QString &displayName, const QString &extension);
    void envPasteDesktop();
    void envShowSystemDesktopContextMenu(const QPoint &point);
    void envTidyIconToBox();
    void envShowToolbox();
    void envCreateBox();
    void envShowWeather();
    void envBIcon(int size);
    void envMIcon(int size);
    void envSIcon(int size);
    void envByName(int sortType);
    void envBySize(int sortType);
    void envByType(int sortType);
    void envByChangeDate(int sortType);
    void envAutoIcon(bool on);
    void envRefreshDesktop();
    void envShowFeedback();
    void envShowSettingCenter();
    void envQuitApp();
    void envDblClkHideIcon(bool on);
};
