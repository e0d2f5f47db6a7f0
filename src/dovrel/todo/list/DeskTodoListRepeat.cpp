// The task list's repeat rule dialog.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/todo/manager/TodoRepeatText.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>

namespace {

// The last second of the end day, so that day itself still counts as within the limit. Reading the
// value back in local time gives the same date for the date field.
std::int64_t repeatEndOfDay(const QDate &date)
{
    return QDateTime(date, QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
}

// The widgets of one repeat dialog.
struct RepeatDialogParts {
    // None of these pointers own their widgets; the dialog does, as their parent. The struct can
    // therefore be copied freely, but is of use only as long as the dialog exists.
    QComboBox *rule = nullptr;
    QLabel *intervalLabel = nullptr;
    QSpinBox *interval = nullptr;
    QLabel *unit = nullptr;
    QLabel *endLabel = nullptr;
    QComboBox *end = nullptr;
    QLabel *countLabel = nullptr;
    QSpinBox *count = nullptr;
    QLabel *dateLabel = nullptr;
    QDateEdit *date = nullptr;
    QLabel *description = nullptr;
};

// Reads the whole state from the widgets each time, so it can run after a change to any one of
// them and in any order. With rule 3, interval 2 and end type 1, the count field shows, the date
// field is hidden, and the description names the interval and the count.
void updateRepeatDialog(const RepeatDialogParts &d)
{
    const int rule = d.rule->currentData().toInt();
    const int interval = d.interval->value();
    const int endType = d.end->currentData().toInt();
    for (QWidget *w : {static_cast<QWidget *>(d.intervalLabel), static_cast<QWidget *>(d.interval),
                       static_cast<QWidget *>(d.unit), static_cast<QWidget *>(d.endLabel),
                       static_cast<QWidget *>(d.end)}) {
        w->setVisible(rule != 0);
    }
    d.countLabel->setVisible(rule != 0 && endType == 1);
    d.count->setVisible(rule != 0 && endType == 1);
    d.dateLabel->setVisible(rule != 0 && endType == 2);
    d.date->setVisible(rule != 0 && endType == 2);
    d.unit->setText(DeskTodoList::tr("每 %1 %2").arg(interval).arg(repeatUnitText(rule)));
    // The value that does not belong to the chosen end type is passed as 0, so a number left in a
    // hidden field does not get into the text.
    d.description->setText(repeatDescriptionText(rule, interval, endType, endType == 1 ? d.count->value() : 0,
                                                 endType == 2 ? repeatEndOfDay(d.date->date()) : 0));
    // Rows come and go and the description wraps: the dialog follows its contents.
    d.description->window()->adjustSize();
}

// The layout owns the new row; the caller only fills it.
QHBoxLayout *repeatRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    layout->addLayout(row);
    return row;
}

} // namespace

QString repeatDescriptionText(int rule, int interval, int endType, int count, std::int64_t endDate)
{
    if (rule == 0) {
        return DeskTodoList::tr("不重复：完成以后不会再自动生成新的任务。");
    }
    // An interval below 2 reads as 1, the same rule the dialog uses to fill its interval field.
    QString text = DeskTodoList::tr("每 %1 %2").arg(interval < 2 ? 1 : interval).arg(repeatUnitText(rule));
    // An end type without a usable value falls through to the endless text: type 1 with count 0
    // reads like type 0. The count includes the present task, so 3 means this one and two more.
    if (endType == 1 && count > 0) {
        text += DeskTodoList::tr("，一共 %1 次（含当前这条）").arg(count);
    } else if (endType == 2 && endDate > 0) {
        text += DeskTodoList::tr("，最后一条不晚于 %1")
                    .arg(QDateTime::fromSecsSinceEpoch(endDate, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd")));
    } else {
        text += DeskTodoList::tr("，一直重复");
    }
    return text;
}

bool DeskTodoList::editRepeat(const QString &id)
{
    const JSTodoNode *found = findTask(id);
    if (!found) {
        return false;
    }
    const JSTodoNode task = *found;
    // Refused before the dialog opens, so that the user does not fill in a rule that cannot be
    // stored.
    if (manager->HasChildren(task.todo_id)) {
        platform::box::warning(dialogParent(), tr("重复规则"),
                             tr("有子任务的任务不能设置重复。\n\n重复任务每完成一次会重新生成一条，子任务不会跟着搬过去，"
                                "下一轮父任务就变成空壳了。\n要不把子任务拆成单独的顶层任务？"));
        return false;
    }
    // The dialog waits in a loop of its own: the task may be deleted or
    // given subtasks meanwhile, this list rebuilt or closed.
    platform::LoopWindow<QDialog> owned(dialogParent());
    QDialog &dialog = *owned.get();
    dialog.setWindowTitle(tr("重复规则"));
    auto *layout = new QVBoxLayout(&dialog);
    RepeatDialogParts d;

    QHBoxLayout *row = repeatRow(layout);
    row->addWidget(new QLabel(tr("重复："), &dialog));
    d.rule = new QComboBox(&dialog);
    const char *const rules[] = {QT_TR_NOOP("不重复"), QT_TR_NOOP("每天"), QT_TR_NOOP("每个工作日"),
                                 QT_TR_NOOP("每周"), QT_TR_NOOP("每月"), QT_TR_NOOP("每年")};
    // The index is also the rule number kept as item data and stored in the task, so the order of
    // the labels must not change.
    for (int i = 0; i < 6; ++i) {
        d.rule->addItem(tr(rules[i]), i);
    }
    // findData gives -1 for a rule number not in the list; the max turns that into entry 0, no
    // repeat. The end type below is handled the same way.
    d.rule->setCurrentIndex(std::max(0, d.rule->findData(task.repeat_rule)));
    row->addWidget(d.rule, 1);

    row = repeatRow(layout);
    d.intervalLabel = new QLabel(tr("间隔："), &dialog);
    d.interval = new QSpinBox(&dialog);
    d.interval->setRange(1, 99);
    // Stored values of 0 or 1 both show as 1; one above the range is cut to 99 by the spin box.
    d.interval->setValue(task.repeat_interval < 2 ? 1 : task.repeat_interval);
    d.unit = new QLabel(&dialog);
    row->addWidget(d.intervalLabel);
    row->addWidget(d.interval);
    row->addWidget(d.unit, 1);

    row = repeatRow(layout);
    d.endLabel = new QLabel(tr("结束："), &dialog);
    d.end = new QComboBox(&dialog);
    d.end->addItem(tr("一直重复"), 0);
    d.end->addItem(tr("重复若干次"), 1);
    d.end->addItem(tr("重复到某天"), 2);
    d.end->setCurrentIndex(std::max(0, d.end->findData(task.repeat_end_type)));
    row->addWidget(d.endLabel);
    row->addWidget(d.end, 1);

    row = repeatRow(layout);
    d.countLabel = new QLabel(tr("次数："), &dialog);
    d.count = new QSpinBox(&dialog);
    d.count->setRange(1, 999);
    // The 10 here and the date one month ahead are only starting values, replaced further down
    // when the task has an end of that kind.
    d.count->setValue(10);
    d.dateLabel = new QLabel(tr("到："), &dialog);
    d.date = new QDateEdit(wallClockNow().date().addMonths(1), &dialog);
    d.date->setCalendarPopup(true);
    d.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Count and date share one row, as the end type lets at most one of the two pairs show.
    row->addWidget(d.countLabel);
    row->addWidget(d.count);
    row->addWidget(d.dateLabel);
    row->addWidget(d.date);

    d.description = new QLabel(&dialog);
    d.description->setObjectName(QStringLiteral("repeatDescription"));
    d.description->setWordWrap(true);
    layout->addWidget(d.description);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The toolkit's own button texts are English on a system without its translations.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    platform::tabButtonsAsShown(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    applyDialogScale(&dialog, scale);
    // Captures a copy of the pointers, so it must come after the last widget is created.
    // Connecting only now also keeps the filling of the boxes above from running the update with
    // widgets still missing.
    const auto update = [d] { updateRepeatDialog(d); };
    connect(d.rule, QOverload<int>::of(&QComboBox::currentIndexChanged), &dialog, update);
    connect(d.end, QOverload<int>::of(&QComboBox::currentIndexChanged), &dialog, update);
    connect(d.interval, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, update);
    connect(d.count, QOverload<int>::of(&QSpinBox::valueChanged), &dialog, update);
    connect(d.date, &QDateEdit::dateChanged, &dialog, update);
    if (task.repeat_end_type == 1 && task.repeat_end_value > 0) {
        // Cut to the field's limit while still 64 bits wide, before the cast to int: a stored 5000
        // shows as 999.
        d.count->setValue(static_cast<int>(std::min<std::int64_t>(task.repeat_end_value, 999)));
    } else if (task.repeat_end_type == 2 && task.repeat_end_value > 0) {
        d.date->setDate(QDateTime::fromSecsSinceEpoch(task.repeat_end_value, Qt::LocalTime).date());
    }
    // Called directly because the signals may not have fired: setting a value a field already has
    // sends none, and a task without a stored end sets nothing.
    updateRepeatDialog(d);
    dialog.setWindowModality(Qt::ApplicationModal); // placing shows it; modal before that
    showPopupNearWidget(&dialog, this, true);
    if (platform::runDialog(owned.get(), this) != QDialog::Accepted || !manager) {
        return false;
    }
    // The manager refuses a task that is gone or has subtasks by now.
    const int rule = d.rule->currentData().toInt();
    const int endType = d.end->currentData().toInt();
    // The meaning of the number depends on the end type: a count for 1, Unix seconds for 2, and 0
    // for endless repeating.
    const std::int64_t endValue =
        endType == 1 ? d.count->value() : endType == 2 ? repeatEndOfDay(d.date->date()) : 0;
    // The rule goes first, and the end is stored only once the manager has taken it; a refusal
    // leaves the end untouched and returns false.
    if (!manager->SetTodoRepeat(task.todo_id, rule, d.interval->value())) {
        return false;
    }
    manager->SetTodoRepeatEnd(task.todo_id, endType, endValue);
    return true;
}
