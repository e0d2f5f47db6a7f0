// The focus ring: on the control the keyboard moved the focus to, not after a
// click, and never on what is not a control.
#include "platform/gui/FocusRing.h"
#include "support/TestPaths.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The ring is installed anew for each test and removed after it. The dialogs are locals of the
// test bodies, so they are gone before TearDown() runs.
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
    // Puts the start of the walk on the first field, with a keyboard reason and not whatever
    // reason showing the window gave.
    edit->setFocus(Qt::TabFocusReason);
    dvtest::settleWindows();
    QList<QWidget *> visited;
    const QStringList problems = dvtest::tabWalkProblems(&dialog, 5, QStringLiteral("focusring-dialog"), &visited);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // The walk begins on the field, so only the two other controls are listed, in the order they
    // were created.
    EXPECT_EQ(visited, (QList<QWidget *>{box, button}));

    QTest::mouseClick(edit, Qt::LeftButton);
    dvtest::settleWindows();
    // Without the focus really on the field, the missing ring checked next would say nothing about
    // clicks.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(platform::focusRingOf(edit), nullptr) << "a click shows its own place";
    // Tab goes from the clicked field to the check box, the next control in the chain.
    dvtest::pressKey(&dialog, Qt::Key_Tab);
    EXPECT_NE(platform::focusRingOf(box), nullptr) << "the next key brings the ring back";
}

// A check or radio box stretched over a wide row: the ring goes round its
// label and keeps off the indicator at its left edge, so the box itself stays
// whole to the eye.
TEST_F(FocusRingTest, OnACheckOrRadioBoxTheRingGoesRoundTheLabelNotThroughTheBox)
{
    QDialog dialog;
    // Wide on purpose: the boxes fill the row while their labels are short, so a ring round the
    // whole widget differs clearly from one round the label.
    dialog.resize(520, 160);
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    auto *box = new QCheckBox(QStringLiteral("创建桌面图标"), &dialog);
    auto *radio = new QRadioButton(QStringLiteral("排在最后"), &dialog);
    auto *bare = new QCheckBox(&dialog);
    layout->addWidget(edit);
    layout->addWidget(box);
    layout->addWidget(radio);
    layout->addWidget(bare);
    ASSERT_TRUE(dvtest::showActive(&dialog));
    edit->setFocus(Qt::TabFocusReason);
    dvtest::settleWindows();

    // The rows stand in tab order, because the loop presses Tab once per row and expects the focus
    // on that row's button.
    const struct {
        QAbstractButton *button;
        QStyle::SubElement indicator;
        QStyle::SubElement label;
        const char *shot;
    } rows[] = {
        {box, QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxFocusRect, "focusring-checkbox"},
        {radio, QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonFocusRect, "focusring-radio"},
    };
    for (const auto &row : rows) {
        dvtest::pressKey(&dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), row.button) << row.shot;
        QWidget *ring = platform::focusRingOf(row.button);
        ASSERT_NE(ring, nullptr) << row.shot;
        // initFrom() fills in the rectangle, state and font but not the text. The text is set by
        // hand, since the style works out the label's focus rectangle from it.
        QStyleOptionButton option;
        option.initFrom(row.button);
        option.text = row.button->text();
        const QRect indicator = row.button->style()->subElementRect(row.indicator, &option, row.button);
        const QRect label = row.button->style()->subElementRect(row.label, &option, row.button);
        // The style answers in the button's own coordinates. Comparing them directly with the
        // ring's geometry holds only while the ring is a child of the button.
        EXPECT_FALSE(ring->geometry().intersects(indicator))
            << row.shot << ": the ring crosses the indicator";
        EXPECT_TRUE(ring->geometry().contains(label)) << row.shot << ": the ring leaves out some of the label";
        // At the dialog width of 520 set above, half a row is at most 260 pixels, which leaves
        // room for the short labels but not for a ring as wide as the row.
        EXPECT_LT(ring->width(), row.button->width() / 2) << row.shot << ": the ring runs along the empty row";
        // A picture to look at; no check depends on it.
        dialog.grab().save(QString::fromStdString(dvtest::shotsDir()) + QLatin1Char('/') +
                           QLatin1String(row.shot) + QStringLiteral(".png"));
    }
    // A box without a label is marked all round, as any other control.
    dvtest::pressKey(&dialog, Qt::Key_Tab);
    // The third Tab, after the check box and the radio button.
    ASSERT_EQ(QApplication::focusWidget(), bare);
    ASSERT_NE(platform::focusRingOf(bare), nullptr);
    EXPECT_EQ(platform::focusRingOf(bare)->geometry(), bare->rect());
}

// Asks takesFocusRing() directly, so nothing has to be shown or focused. Each refused widget lacks
// one thing that the accepted line edit has.
TEST_F(FocusRingTest, OnlyControlsThatTakeTheFocusByKeyboard)
{
    // It has no parent and is therefore a window. The strong focus policy makes sure it is not
    // refused for want of keyboard focus.
    QWidget plain;
    plain.setFocusPolicy(Qt::StrongFocus);
    EXPECT_FALSE(platform::takesFocusRing(&plain)) << "a window";
    QWidget owner;
    // A child that Tab can reach, yet a bare QWidget and no control.
    auto *canvas = new QWidget(&owner);
    canvas->setFocusPolicy(Qt::StrongFocus);
    auto *clickOnly = new QLineEdit(&owner);
    // The right kind of widget, but this policy leaves out Tab.
    clickOnly->setFocusPolicy(Qt::ClickFocus);
    auto *edit = new QLineEdit(&owner);
    auto *caret = new QLineEdit(&owner);
    // Differs from the accepted line edit only by this call.
    platform::optOutOfFocusRing(caret);
    EXPECT_FALSE(platform::takesFocusRing(canvas));
    EXPECT_FALSE(platform::takesFocusRing(clickOnly));
    EXPECT_TRUE(platform::takesFocusRing(edit));
    EXPECT_FALSE(platform::takesFocusRing(caret));
}

} // namespace
