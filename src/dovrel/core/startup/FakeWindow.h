#pragma once
// A zero-sized, frameless, mouse-transparent top-level tool window. Shell
// operations of the desktop layer use its native handle (launchOwnerWindow)
// as their owner window. It lives on main's stack until main returns. When
// the shell (re)starts it makes the host window attach again.
#include <QMainWindow>

class FakeWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FakeWindow(QWidget *parent = nullptr);

    // The native handle of the host window.
    WId hostWindowHandle = 0;
};

// The FakeWindow's native handle; 0 until main shows it.
extern WId launchOwnerWindow;
