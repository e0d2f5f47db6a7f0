#pragma once
// Opening a box item and the messages around it. The launcher is replaceable:
// the default one opens the record through the shell and cannot tell a
// declined elevation prompt from any other failure; a launcher that can
// reports it as platform::kCancelled. GUI thread.
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

class BaseGridItem;
class QWidget;

// Opens the record; on failure `error` says why (kCancelled: the user declined).
using BoxItemLauncher = std::function<bool(BaseGridItem &record, platform::Error &error)>;

// Replaces the launcher; an empty function restores the default.
void setBoxItemLauncher(BoxItemLauncher launcher);
// Opens the record; the default launcher also puts a sentence for the user
// in `why` when the shell says why it could not.
bool launchBoxItem(BaseGridItem &record, platform::Error &error, QString *why = nullptr);

// The modal "open failed" message for the item `name`, with the reason `why`
// when there is one. It has no parent when the widget's top-level window is
// the desktop layer ("dvDesktopLayer").
void showLaunchFailure(QWidget *widget, const QString &name, const QString &why = QString());

// The parent a message box of `widget` takes: none on the desktop layer.
QWidget *messageParentFor(QWidget *widget);
