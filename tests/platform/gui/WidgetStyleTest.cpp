// A style of our own given to a widget with a style sheet stays whole until
// the widget and all its children are gone: a child that holds the keyboard
// focus as it is destroyed hands its focus-out to that style.
#include "platform/gui/WidgetStyle.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the focus-outs it is handed, into a counter that outlives it.
class CountingStyle : public QProxyStyle {
public:
    explicit CountingStyle(int *focusOuts) : focusOuts_(focusOuts) {}
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::FocusOut) {
            ++*focusOuts_;
        }
        return QProxyStyle::event(e);
    }

private:
    int *focusOuts_;
};

TEST(WidgetStyleTest, AFocusedChildEndsWhileTheStyleStillStands)
{
    int focusOuts = 0;
    auto *window = new QWidget;
    window->resize(200, 100);
    // As a box's tab widget: a style of its own, a style sheet, and a child
    // button (made first, as the tab widget makes its bar) with one of its own.
    auto *tabs = new QWidget(window);
    auto *before = new QPushButton(tabs);
    QPointer<QStyle> style = new CountingStyle(&focusOuts);
    setStyleForLife(tabs, style);
    auto *button = new QPushButton(tabs);
    tabs->setStyleSheet(QStringLiteral("QWidget{background:transparent;}"));
    button->setStyleSheet(QStringLiteral("QPushButton{border:0px;}"));
    window->show();
    QApplication::setActiveWindow(window);
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 60000));
    EXPECT_NE(style->parent(), tabs) << "not one of the widget's children";
    Q_UNUSED(before);

    focusOuts = 0;
    delete window;
    EXPECT_EQ(focusOuts, 1) << "the button's focus-out reached the whole style";
    EXPECT_TRUE(style.isNull()) << "and it went with the widget";
}

} // namespace
