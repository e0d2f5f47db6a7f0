#pragma once
// Paints one row of the task list from the row's data roles. Every part sits
// in the zones of todoRowZones, which the list's clicks use too.
#include <QStyledItemDelegate>

class QColor;
class QPainter;

// The data roles of a task row, filled once when the row is built.
enum TodoItemRole : int {
    TodoIdRole = Qt::UserRole + 1, // 257
    DoneRole,                      // 258
    DueRole,                       // 259 effective due time, local; invalid when none
    FilePathRole,                  // 260
    PriorityRole,                  // 261
    NoteRole,                      // 262
    RepeatRuleRole,                // 263
    TagColorsRole,                 // 264
    DepthRole,                     // 265
    ProgressRole,                  // 266 "done/leaves", only on rows with subtasks
    ExpandedRole,                  // 267
    TagNamesRole,                  // 268
    DueInheritedRole,              // 269
    FileExistsRole,                // 270 whether the linked file existed when the row was built
};

class TodoItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TodoItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    double scale = 1.0;
    int rowHeight = 30;
    bool locked = false; // no delete cross

private:
    void paintDue(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const QRect &due) const;
};

// The curved-arrow repeat icon centred in `zone`.
void drawRepeatIcon(QPainter *painter, const QRect &zone, const QColor &color, double scale);
// The curved up-arrow before an inherited due time; x is its right anchor, y
// its vertical middle.
void drawInheritedMark(QPainter *painter, double x, double y, const QColor &color, double scale);
