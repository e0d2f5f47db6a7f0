// The focus ring: on the control the keyboard moved the focus to, not after a
// click, and never on what is not a control.
#include "platform/gui/FocusRing.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class FocusRingTest : public testing::Test {
protected:
    void SetUp() override { platform::installFocusRing(); }
    void TearDown() override { platform::uninstallFocusRing(); }
};

TEST_F(FocusRingTest, FollowsTabAndLeavesOnAClick)
{
    QDialog dialog;
    // A style sheet that hides every focus mark of its own.
    dialog.setStyleSheet(QStringLiteral("QPushButton, QCheckBox, QLineEdit { outline: none; border: 1px solid gray; }"
                                        "QLineEdit:focus { border: 1px solid gray; }"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *box = new QCheckBox(QStringLiteral("选项"), &dialog);
    auto *button = new QPushButton(QStringLiteral("按钮"), &dialog);
    layout->addWidget(edit);
    layout->addWidget(box);
    layout->addWidget(button);
    ASSERT_TRUE(dvtest::showActive(&dialog));
    edit->setFocus(Qt::TabFocusReason);
    dvtest::settleWindows();
    QList<QWidget *> visited;
    const QStringList problems = dvtest::tabWalkProblems(&dialog, 5, QStringLiteral("focusring-dialog"), &visited);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(visited, (QList<QWidget *>{box, button}));

    QTest::mouseClick(edit, Qt::LeftButton);
    dvtest::settleWindows();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(platform::focusRingOf(edit), nullptr) << "a click shows its own place";
    dvtest::pressKey(&dialog, Qt::Key_Tab);
    EXPECT_NE(platform::focusRingOf(box), nullptr) << "the next key brings the ring back";
}

TEST_F(FocusRingTest, OnlyControlsThatTakeTheFocusByKeyboard)
{
    QWidget plain;
    plain.setFocusPolicy(Qt::StrongFocus);
    EXPECT_FALSE(platform::takesFocusRing(&plain)) << "a window";
    QWidget owner;
    auto *canvas = new QWidget(&owner);
    canvas->setFocusPolicy(Qt::StrongFocus);
    auto *clickOnly = new QLineEdit(&owner);
    clickOnly->setFocusPolicy(Qt::ClickFocus);
    auto *edit = new QLineEdit(&owner);
    auto *caret = new QLineEdit(&owner);
    platform::optOutOfFocusRing(caret);
    EXPECT_FALSE(platform::takesFocusRing(canvas));
    EXPECT_FALSE(platform::takesFocusRing(clickOnly));
    EXPECT_TRUE(platform::takesFocusRing(edit));
    EXPECT_FALSE(platform::takesFocusRing(caret));
}

} // namespace
