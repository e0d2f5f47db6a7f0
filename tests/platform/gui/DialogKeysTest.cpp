// Return in dialogs and the buttons of a title band drawn by the window itself.
#include "platform/gui/DialogKeys.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A frameless dialog as the program builds them: a title band whose close
// button is the first push button, then a field, a spin box and a button.
struct BandDialog {
    // Parent of the widgets below, so it owns them; the raw pointers stay good as long as this
    // struct lives.
    QDialog dialog;
    QPushButton *close = nullptr;
    QLineEdit *edit = nullptr;
    QSpinBox *spin = nullptr;
    QPushButton *browse = nullptr;
    // Stays null when the dialog is built without an OK.
    QPushButton *ok = nullptr;

    // The signals are wired as in a real dialog: the band's button closes it and the OK accepts
    // it, so a test can tell from visibility and result which one was pressed.
    explicit BandDialog(bool withOk)
    {
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&dialog);
        auto *band = new QHBoxLayout;
        // Push buttons inside a QDialog are auto-default, so without the mark this one is a
        // candidate for Return.
        close = new QPushButton(QStringLiteral("×"), &dialog);
        QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::close);
        band->addStretch();
        band->addWidget(close);
        layout->addLayout(band);
        edit = new QLineEdit(&dialog);
        spin = new QSpinBox(&dialog);
        browse = new QPushButton(QStringLiteral("浏览…"), &dialog);
        layout->addWidget(edit);
        layout->addWidget(spin);
        layout->addWidget(browse);
        if (withOk) {
            ok = new QPushButton(QStringLiteral("确定"), &dialog);
            ok->setDefault(true);
            QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
            layout->addWidget(ok);
        }
        // Marked before the dialog is shown, because QDialog picks a default button on showing
        // when none has been set.
        platform::markTitleBandButton(close);
    }
};

// Works with a plain dialog, with neither markTitleBandButton() nor keepOpenOnReturn(), to show
// what Qt does by itself.
TEST(DialogKeysTest, UnmarkedCloseButtonIsWhatReturnPresses)
{
    // The fault the marks mend: Qt makes the band's close the default button.
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *close = new QPushButton(QStringLiteral("×"), &dialog);
    auto *edit = new QLineEdit(&dialog);
    layout->addWidget(close);
    layout->addWidget(edit);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::close);
    ASSERT_TRUE(dvtest::showActive(&dialog));
    // A line edit passes Return on to its dialog, which then clicks the default button. With the
    // focus on the button itself the test would prove nothing.
    edit->setFocus();
    dvtest::pressKey(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogKeysTest, TitleBandButtonIsNeverDefaultNorFocused)
{
    BandDialog d(false);
    platform::keepOpenOnReturn(&d.dialog);
    ASSERT_TRUE(dvtest::showActive(&d.dialog));
    EXPECT_TRUE(platform::isTitleBandButton(d.close));
    EXPECT_EQ(d.close->focusPolicy(), Qt::NoFocus);
    // No button is named as the expected default here; the test with an OK passes that button
    // instead.
    EXPECT_TRUE(dvtest::defaultButtonProblems(&d.dialog, nullptr).isEmpty())
        << dvtest::defaultButtonProblems(&d.dialog, nullptr).join(QLatin1Char('\n')).toStdString();
}

TEST(DialogKeysTest, ReturnInFieldsKeepsADialogWithoutOk)
{
    BandDialog d(false);
    platform::keepOpenOnReturn(&d.dialog);
    ASSERT_TRUE(dvtest::showActive(&d.dialog));
    QSignalSpy browsed(d.browse, &QPushButton::clicked);
    QSignalSpy applied(d.spin, &QSpinBox::editingFinished);
    // Tab over the browse button once: Qt would make it the default for good.
    d.browse->setFocus(Qt::TabFocusReason);
    // Both keys are tried in each field, since Return and the keypad's Enter are different Qt
    // keys.
    for (QWidget *field : {static_cast<QWidget *>(d.edit), static_cast<QWidget *>(d.spin)}) {
        field->setFocus(Qt::TabFocusReason);
        dvtest::pressKey(&d.dialog, Qt::Key_Return);
        dvtest::pressKey(&d.dialog, Qt::Key_Enter);
        EXPECT_TRUE(d.dialog.isVisible());
    }
    EXPECT_EQ(browsed.count(), 0);
    // One for Return and one for Enter. Read while the spin box still has the focus, as losing it
    // emits editingFinished once more.
    EXPECT_EQ(applied.count(), 2) << "the spin box applies its text on Return";
    // A focused button is pressed by Return, as by Space.
    d.browse->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&d.dialog, Qt::Key_Return);
    EXPECT_EQ(browsed.count(), 1);
    EXPECT_TRUE(d.dialog.isVisible());
    // Escape still closes.
    d.edit->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&d.dialog, Qt::Key_Escape);
    EXPECT_FALSE(d.dialog.isVisible());
}

TEST(DialogKeysTest, ReturnInAFieldPressesTheOk)
{
    BandDialog d(true);
    ASSERT_TRUE(dvtest::showActive(&d.dialog));
    EXPECT_TRUE(dvtest::defaultButtonProblems(&d.dialog, d.ok).isEmpty());
    d.edit->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&d.dialog, Qt::Key_Return);
    EXPECT_FALSE(d.dialog.isVisible());
    // Closing would hide the dialog too; only the result shows that the OK was pressed and not the
    // band's button.
    EXPECT_EQ(d.dialog.result(), int(QDialog::Accepted));
}

TEST(DialogKeysTest, FieldWithAReturnOfItsOwnKeepsTheOkDialog)
{
    BandDialog d(true);
    QSignalSpy own(d.edit, &QLineEdit::returnPressed);
    // Only this field is exempted, and the dialog's default button is left in place, which the
    // spin box shows further down.
    platform::keepReturnInField(d.edit);
    ASSERT_TRUE(dvtest::showActive(&d.dialog));
    d.edit->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&d.dialog, Qt::Key_Return);
    // The field's own signal must still come: Return is kept from the dialog, not from the field.
    EXPECT_EQ(own.count(), 1);
    EXPECT_TRUE(d.dialog.isVisible());
    d.spin->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&d.dialog, Qt::Key_Return);
    EXPECT_FALSE(d.dialog.isVisible()) << "elsewhere Return is still the OK";
}

} // namespace
