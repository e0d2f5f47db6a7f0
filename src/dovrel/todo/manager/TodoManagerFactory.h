#pragma once
// The to-do manager as the desktop window creates it (installed by main).
class ITodoManager;
class QObject;

// A DVTodoManager with `owner` as its parent. Until the desktop layer shows
// its notices as tray balloons, they are logged.
ITodoManager *makeTodoManagerForDesktop(QObject *owner);
