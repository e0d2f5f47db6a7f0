#include "dovrel/core/startup/FakeWindow.h"

WId launchOwnerWindow = 0;

FakeWindow::FakeWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}
