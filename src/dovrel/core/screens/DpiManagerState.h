#pragma once
// The DPI window manager's process-wide state, shared by its source files.
#include "dovrel/core/screens/DpiManager.h"

#include <QHash>
#include <QPointer>
#include <QVector>

class QTimer;

struct DpiManagerState {
    bool installed = false;
    bool diag = false;
    bool pendingCascade = false;
    qint64 holdOffDeadline = 0;
    int ticks = 0;
    // The window table, and its widgets in order of registration (the pass
    // visits them in that order, so cascading is repeatable).
    QHash<QWidget *, DpiScaleCallback> windows;
    QVector<QWidget *> order;
    QPointer<QTimer> timer;
    QPointer<QObject> dialogFilter;
    QVector<QMetaObject::Connection> connections;
};

DpiManagerState &dpiState();

// The application-wide filter for standard dialogs and menus, made by the
// filter's own file (it builds on this state, so the manager only asks for it).
QObject *makeStandardDialogFilter(QObject *parent);

// One line to the dpi.log category, only while the diagnostics switch is on.
void dpiLog(const QString &text);
