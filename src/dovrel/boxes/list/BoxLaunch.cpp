/*
 * Opens an item through an installed launcher or, without one, through the record itself, and
 * shows the message for a failed attempt. The launcher is one process-wide function, so replacing
 * it affects the next launch from any list.
 */
#include "dovrel/boxes/list/BoxLaunch.h"

#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/items/grid/BaseGridItem.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QVariant>
#include <QWidget>

namespace {

BoxItemLauncher &installedLauncher()
{
    // A local static is built on first use, so a launcher can be installed at any point during
    // start-up.
    static BoxItemLauncher launcher;
    return launcher;
}

} // namespace

void setBoxItemLauncher(BoxItemLauncher launcher)
{
    installedLauncher() = std::move(launcher);
}

bool launchBoxItem(BaseGridItem &record, platform::Error &error, QString *why)
{
    // An installed launcher starts from kOk and must set the error itself; `why` stays untouched
    // on that path.
    error = platform::kOk;
    if (installedLauncher()) {
        return installedLauncher()(record, error);
    }
    if (record.Open(0, why)) {
        return true;
    }
    error = platform::kGeneralFailure;
    return false;
}

QWidget *messageParentFor(QWidget *widget)
{
    if (!widget) {
        return nullptr;
    }
    const QWidget *top = widget->window();
    // A window without the property yields an invalid value, and the widget then stays the parent.
    const QVariant layer = top ? top->property("dvDesktopLayer") : QVariant();
    return layer.isValid() && layer.toBool() ? nullptr : widget;
}

void showLaunchFailure(QWidget *widget, const QString &name, const QString &why)
{
    const QString text =
        why.isEmpty() ? QCoreApplication::translate("DeskBoxList",
                                                    "无法启动「%1」。\n\n可能是文件已被移动或删除，或者该程序自身启动失败。\n"
                                                    "可以到文件管理器里双击同一个快捷方式确认一下。")
                            .arg(name)
                      : QCoreApplication::translate("DeskBoxList", "无法打开「%1」。\n\n%2").arg(name, why);
    platform::LoopWindow<QMessageBox> box(QMessageBox::Warning, QCoreApplication::translate("DeskBoxList", "打开失败"),
                                          text, QMessageBox::Ok, messageParentFor(widget),
                                          Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    centerDialogOnCursorScreen(box.get());
    platform::runDialog(box.get());
}

