#pragma once
// The to-do manager as the desktop window creates it (installed by main).
class ITodoManager;
class QObject;

// A DVTodoManager with `owner` as its parent.
ITodoManager *makeTodoManagerForDesktop(QObject *owner);
