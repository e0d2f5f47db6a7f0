// The task list's due-date menu and the due date-time dialog.
#include "dovrel/todo/list/DeskTodoList.h"

#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QBoxLayout>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>

namespace {

// A day at 23:59:59 local time, as Unix seconds.
std::int64_t endOfDay(const QDate &date)
{
    // A day picked as a due date is stored as its last second in local time, so the whole day lies
    // before the due time. dueDateText reads local time as well and therefore gives back the same
    // date.
    return QDateTime(date, QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
}

QString dueDateText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QDate nextMondayAfter(const QDate &today)
{
    // Starting from tomorrow is what makes a Monday give the next one: tomorrow is Tuesday, and
    // six steps lead to the Monday seven days on. From a Sunday, tomorrow is already Monday and
    // the loop does not run. `today` has to be a valid date, as the loop ends only on a Monday.
    QDate day = today.addDays(1);
    while (day.dayOfWeek() != Qt::Monday) {
        day = day.addDays(1);
    }
    return day;
}

void DeskTodoList::showDueMenu(const QString &id, const QPoint &globalPos)
{
    const JSTodoNode *found = findTask(id);
    if (!found) {
        return;
    }
    // A copy, since the tasks may change while the menu is open and the pointer may then no longer
    // hold.
    const JSTodoNode task = *found;
    const QDate today = wallClockNow().date();
    const bool hasChildren = manager->HasChildren(task.todo_id);
    const std::int64_t effective = manager->EffectiveDueTime(task.todo_id);

    // The menu waits in a loop of its own: the choice goes to the task by its id.
    platform::LoopWindow<QMenu> owned(dialogParent());
    QMenu &menu = *owned.get();
    QString header;
    // A task with subtasks gets a header with the due time of the whole group, or a note that none
    // is set. One without subtasks gets a header only when it has no due time of its own but a
    // parent's reaches it. Its own date stands in the disabled last entry instead. Values below 1
    // mean no due time.
    if (hasChildren) {
        header = effective < 1 ? tr("整组按最晚的算（都还没设）") : tr("整组按最晚的算：%1").arg(dueDateText(effective));
    } else if (task.due_time < 1 && effective >= 1) {
        header = tr("继承自父任务：%1").arg(dueDateText(effective));
    }
    if (!header.isEmpty()) {
        menu.addAction(header)->setEnabled(false);
        menu.addSeparator();
    }
    QAction *todayAction = menu.addAction(tr("今天"));
    QAction *tomorrowAction = menu.addAction(tr("明天"));
    QAction *mondayAction = menu.addAction(tr("下周一"));
    QAction *customAction = menu.addAction(tr("自定义…"));
    menu.addSeparator();
    QAction *clearAction = menu.addAction(tr("清除截止日期"));
    if (task.due_time >= 1 && !hasChildren) {
        menu.addSeparator();
        menu.addAction(tr("当前：%1").arg(dueDateText(task.due_time)))->setEnabled(false);
    }
    QAction *chosen = platform::runMenu(owned.get(), globalPos, this);
    if (!chosen || !manager) {
        return;
    }
    const std::string todoId = task.todo_id;
    if (chosen == todayAction) {
        manager->SetTodoDue(todoId, endOfDay(today));
    } else if (chosen == tomorrowAction) {
        manager->SetTodoDue(todoId, endOfDay(today.addDays(1)));
    } else if (chosen == mondayAction) {
        manager->SetTodoDue(todoId, endOfDay(nextMondayAfter(today)));
    } else if (chosen == customAction) {
        // The dialog starts from the task's own due time. An inherited one is not taken over: such
        // a task starts at one minute from now, like a task with no date.
        QDateTime value = task.due_time >= 1 ? QDateTime::fromSecsSinceEpoch(task.due_time, Qt::LocalTime)
                                             : wallClockNow().addSecs(60);
        // The order matters: askDueDateTime returns false when this list went while the dialog
        // waited, and findTask must not run then. The look-up itself drops the choice for a task
        // deleted meanwhile.
        if (askDueDateTime(value) && findTask(id)) {
            manager->SetTodoDue(todoId, value.toSecsSinceEpoch());
        }
    } else if (chosen == clearAction) {
        // Zero stores "no due time", in line with the tests for values below 1 above.
        manager->SetTodoDue(todoId, 0);
    }
}

bool DeskTodoList::askDueDateTime(QDateTime &value)
{
    platform::LoopWindow<QDialog> owned(dialogParent());
    QDialog &dialog = *owned.get();
    dialog.setWindowTitle(tr("设置截止日期"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QDateTimeEdit(value, &dialog);
    edit->setObjectName(QStringLiteral("dueEdit"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    layout->addWidget(edit);

    const QDate today = wallClockNow().date();
    auto *days = new QHBoxLayout;
    const std::pair<QString, QDate> dayButtons[] = {
        {tr("今天"), today}, {tr("明天"), today.addDays(1)}, {tr("下周一"), nextMondayAfter(today)}};
    for (const auto &entry : dayButtons) {
        auto *button = new QPushButton(entry.first, &dialog);
        // Copied for the lambda, which runs on a click long after this loop and its array entry
        // are done with. The click only fills the field; the value is taken on OK.
        const QDate day = entry.second;
        connect(button, &QPushButton::clicked, edit,
                [edit, day] { edit->setDateTime(QDateTime(day, QTime(23, 59, 59), Qt::LocalTime)); });
        days->addWidget(button);
    }
    layout->addLayout(days);
    auto *steps = new QHBoxLayout;
    const std::pair<QString, int> stepButtons[] = {
        {tr("+1 分钟"), 60}, {tr("+10 分钟"), 600}, {tr("+1 小时"), 3600}};
    for (const auto &entry : stepButtons) {
        auto *button = new QPushButton(entry.first, &dialog);
        const int seconds = entry.second;
        // Each click adds to what the field shows at that moment, so clicks add up: from 09:50,
        // two clicks on the 600-second button give 10:10.
        connect(button, &QPushButton::clicked, edit,
                [edit, seconds] { edit->setDateTime(edit->dateTime().addSecs(seconds)); });
        steps->addWidget(button);
    }
    steps->addStretch(1);
    layout->addLayout(steps);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The toolkit's own button texts are English on a system without its translations.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    platform::tabButtonsAsShown(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    applyDialogScale(&dialog, scale);
    // Placing shows the dialog, and a dialog already shown does not become
    // modal in exec: make it modal first.
    dialog.setWindowModality(Qt::ApplicationModal);
    showPopupNearWidget(&dialog, this, true);
    // False when the dialog or this list went while it waited.
    if (platform::runDialog(owned.get(), this) != QDialog::Accepted) {
        return false;
    }
    // `value` is written only here, so on cancel the caller's date-time stays as it was.
    value = edit->dateTime();
    return true;
}
