#pragma once
// The one to-do window: a frameless, rounded, semi-transparent panel on the
// desktop layer (a child of the desktop window) or, while pinned, a top-level
// tool window that stays on top. A header with statistics and window buttons,
// a due notice bar, one tab and one task list page per to-do list, a filter
// row and an add row. It can be moved, resized (with snapping while on the
// desktop layer), collapsed to its header, locked read-only and flashed; it
// keeps its state in the manager's window row. GUI thread only.
#include "dovrel/core/desktop/TodoManager.h"
#include "dovrel/core/screens/FreePlacement.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <string>

class DeskTodoList;
class DVTodoManager;
class QDialog;
class FittingLabel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;

// The small "+" button beside the tabs.
class PlusToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The "?" button that opens the due colour legend.
class ColorLegendButton : public QToolButton {
public:
    ColorLegendButton(QWidget *parent, double scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scale_;
};

class DVTodoWindow : public QWidget, public ITodoWindowGeometry, public IKeepClearParts {
    Q_OBJECT
public:
    DVTodoWindow(QWidget *parent, DVTodoManager *manager, double scale);
    ~DVTodoWindow() override;

    QRect fullSizeRect() const override;
    // Its header stays in sight of a window opening.
    QVector<QRect> keepClearParts() const override { return {QRect(0, 0, width(), headerHeight)}; }
    // Of it, its title (a place to drag it by) stays in sight of all.
    QVector<QRect> dragGripParts() const override;

    void startFlash(int ticks);
    void setCollapsed(bool collapse);
    void setPinned(bool pin);
    void setLocked(bool lock);
    void saveWindowState();
    void showDueNotice(const QStringList &ids);
    void retranslate();
    int hitTestEdge(const QPoint &local) const;
    void moveByDrag(const QPoint &global);
    void onListDragBegin(const QPoint &global);
    void onListDragEnd();

    // Lists, tabs, filters and statistics.
    std::string currentListId() const;
    void selectList(const std::string &listId);
    void syncLists();
    void updateStats();
    void updateTagButton();
    void setListFilter(int index);
    void showTagFilterMenu();
    void addTaskFromInput();
    DeskTodoList *currentPage() const;

    // Commands on whole lists: the tab menu and what it offers.
    void showListMenu(const QPoint &pos);
    void newList();
    void exportList(const QString &listId);
    void importList(const QString &listId);
    void linkListToBox(const QString &listId);
    QString tagNameForId(const std::string &tagId) const;
    // The parent of this window's dialogs: none on the desktop layer.
    QWidget *dialogParent();

    DVTodoManager *manager = nullptr;
    QWidget *desktopWindow = nullptr;
    QWidget *header = nullptr;
    QLabel *titleLabel = nullptr;
    ColorLegendButton *legendButton = nullptr;
    FittingLabel *statsLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pinButton = nullptr;
    QPushButton *collapseButton = nullptr;
    QPushButton *lockButton = nullptr;
    QPushButton *closeButton = nullptr;
    QTabBar *tabBar = nullptr;
    PlusToolButton *newListButton = nullptr;
    QStackedWidget *pageStack = nullptr;
    std::map<std::string, DeskTodoList *> pages;
    QWidget *filterBar = nullptr;
    QToolButton *allButton = nullptr;
    QToolButton *openButton = nullptr;
    QToolButton *doneButton = nullptr;
    QLineEdit *searchEdit = nullptr;
    QToolButton *tagButton = nullptr;
    QWidget *addBar = nullptr;
    QLineEdit *addEdit = nullptr;
    QPushButton *addButton = nullptr;
    QWidget *noticeBar = nullptr;
    QLabel *noticeLabel = nullptr;
    QPushButton *noticeCloseButton = nullptr;
    int dueCount = 0;
    QString dueTitle;
    double scale = 1.0;
    int headerHeight = 30;
    bool syncingTabs = false;
    bool dragging = false;
    bool moved = false;
    bool resizing = false;
    int resizeEdge = 8;
    QPoint pressPoint;
    QRect startGeometry;
    QTimer *flashTimer = nullptr;
    bool flashOn = false;
    int flashCountdown = 0;
    bool collapsed = false;
    bool pinned = false;
    bool headerHover = false;
    int alpha = 180;

signals:
    void sigClosed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int px(double n) const;
    // Takes part in the one fitting: what it wants is `opening` (its parent's
    // coordinates), unless a place was kept for it.
    void takePartInFitting(const QRect &opening);
    void setupUi();
    void buildHeader();
    void buildNoticeBar();
    void buildTabRow();
    void buildFilterBar();
    void buildAddBar();
    void applyDefaultGeometry();
    void restoreWindowState();
    void installFilterTree(QWidget *widget);
    void startMove(const QPoint &global, int edge);
    QRect draggedRect(const QPoint &global);
    bool headerEvent(QEvent *event);
    void showDueLegend();
    void onFlashTick();
    void onTabChanged(int index);
    void onTabMoved(int from, int to);
    void onSearchChanged(const QString &text);
    void createPage(int tabIndex, const std::string &listId, int filter);
    void reorderPages();
    QToolButton *makeFilterButton(const QString &text, int index);
    bool askListName(const QString &title, const QString &value, QString *out);
    void renameList(const std::string &listId, const QString &current);
    void askDeleteList(const std::string &listId, const QString &name);
};

// Writes an exported list as UTF-8 into the file the user chose (through a
// link of theirs, see writeChosenFile); false with the reason in `why` on failure.
bool writeTodoExportFile(const QString &path, const QString &text, QString *why = nullptr);
// Reads a file to import (at most 16 MiB, up to its first NUL byte, as UTF-8);
// false when it cannot be read or is larger.
bool readTodoImportFile(const QString &path, QString *text);

// Scales a dialog of the to-do list: font, margins and spacing.
void applyDialogScale(QDialog *dialog, double scale);
// A list's colour dot for its tab and menus.
QPixmap colorDotPixmap(const QString &color, double scale);
// A 12 x 12 swatch of the due legend.
QPixmap legendSwatchPixmap(const QColor &color, bool filled);
