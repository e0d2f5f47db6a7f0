#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/ui/DlgAutoClose2.h"
#include "platform/gui/GlobalHotkey.h"
#include "platform/gui/HotkeyBackend.h"

#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HotkeyPageTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        if (!platform::GlobalHotkey::isAvailable()) {
            GTEST_SKIP() << "no X display";
        }
    }

    static int visibleNotices()
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<DlgAutoClose2 *>(w) && w->isVisible()) {
                ++n;
            }
        }
        return n;
    }

    static QString storedInFile(HotkeyId id)
    {
        QSettings file(dataConfig()->fileName(), QSettings::IniFormat);
        return file.value(QStringLiteral("settings/hootkey/") + QLatin1String(hotkeyName(id))).toString();
    }
};

// Holds a key grab on the root window from a second X connection.
class HotkeyHolder {
public:
    HotkeyHolder(std::uint32_t keysym, std::uint16_t mods)
    {
        conn_ = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const std::uint8_t keycode = platform::HotkeyBackend::instance().keycodeFor(keysym);
        xcb_grab_key(conn_, 1, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    ~HotkeyHolder() { xcb_disconnect(conn_); }

private:
    xcb_connection_t *conn_;
};

TEST_F(HotkeyPageTest, RowsShowTheStoredKeys)
{
    ASSERT_TRUE(dataConfig()->SetHotkey(HotkeyId::Todo, QStringLiteral("Ctrl+Alt+Shift+F6")));
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_EQ(dlg->hotkeyEdits.size(), 7);
    EXPECT_EQ(dlg->hotkeyLabels.at(2)->text(), QStringLiteral("待办清单"));
    EXPECT_EQ(dlg->hotkeyEdits.at(2)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F6")));
    EXPECT_EQ(dlg->hotkeyEdits.at(0)->findChild<QLineEdit *>()->placeholderText(),
              QStringLiteral("点击后按下组合键"));
    EXPECT_EQ(dlg->hotkeyGroup->title(), QStringLiteral("全局快捷键"));
}

TEST_F(HotkeyPageTest, ARecordedFreeCombinationIsRegisteredAndStored)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    QKeySequenceEdit *weather = dlg->hotkeyEdits.at(3);
    QTest::keyClick(weather, Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The editor ends the recording one second after the last key.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return dataConfig()->GetHotkey(HotkeyId::Weather) == QStringLiteral("Ctrl+Alt+Shift+F7"); }, 60000));
    EXPECT_EQ(storedInFile(HotkeyId::Weather), QStringLiteral("Ctrl+Alt+Shift+F7"));
    EXPECT_TRUE(dataConfig()->hotkey(HotkeyId::Weather)->isRegistered());
    EXPECT_EQ(visibleNotices(), 0);
    settingstest::saveTestShot(dlg, QStringLiteral("settings-hotkeys-recorded"));

    // The clear button removes it again.
    QTest::mouseClick(dlg->hotkeyClearButtons.at(3), Qt::LeftButton);
    EXPECT_TRUE(weather->keySequence().isEmpty());
    EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::Weather), QString());
    EXPECT_EQ(storedInFile(HotkeyId::Weather), QString());
    EXPECT_FALSE(dataConfig()->hotkey(HotkeyId::Weather)->isRegistered());
    EXPECT_EQ(weather->findChild<QLineEdit *>()->placeholderText(), QStringLiteral("点击后按下组合键"));

    // Clearing an empty editor calls nothing: the file is left alone.
    QSettings(dataConfig()->fileName(), QSettings::IniFormat).setValue(QStringLiteral("settings/hootkey/weather"),
                                                                       QStringLiteral("marker"));
    QTest::mouseClick(dlg->hotkeyClearButtons.at(3), Qt::LeftButton);
    EXPECT_EQ(storedInFile(HotkeyId::Weather), QStringLiteral("marker"));
}

TEST_F(HotkeyPageTest, ACombinationHeldByAnotherProgramIsRefusedWithOneNotice)
{
    ASSERT_TRUE(dataConfig()->SetHotkey(HotkeyId::Toolbox, QStringLiteral("Ctrl+Alt+Shift+F5")));
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    // F3: no other test grabs it on the shared display.
    HotkeyHolder holder(XK_F3, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);

    QKeySequenceEdit *toolbox = dlg->hotkeyEdits.at(5);
    QTest::keyClick(toolbox, Qt::Key_F3, Qt::ControlModifier | Qt::AltModifier);
    // While recording, the key in effect stays registered.
    EXPECT_TRUE(dataConfig()->hotkey(HotkeyId::Toolbox)->isRegistered());
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleNotices() > 0; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(visibleNotices(), 1);
    // The editor shows the key still in effect, which stays registered and stored.
    EXPECT_EQ(toolbox->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F5")));
    EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::Toolbox), QStringLiteral("Ctrl+Alt+Shift+F5"));
    EXPECT_EQ(storedInFile(HotkeyId::Toolbox), QStringLiteral("Ctrl+Alt+Shift+F5"));
    EXPECT_TRUE(dataConfig()->hotkey(HotkeyId::Toolbox)->isRegistered());
    EXPECT_EQ(toolbox->findChild<QLineEdit *>()->placeholderText(), QStringLiteral("点击后按下组合键"));
    settingstest::saveTestShot(dlg, QStringLiteral("settings-hotkeys-refused"));

    // The notice closes itself after two seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return visibleNotices() == 0; }, 60000));
}

TEST_F(HotkeyPageTest, BackspaceRemovesTheHotkey)
{
    ASSERT_TRUE(dataConfig()->SetHotkey(HotkeyId::AddTip, QStringLiteral("Ctrl+Alt+Shift+F4")));
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    QKeySequenceEdit *note = dlg->hotkeyEdits.at(1);
    QTest::keyClick(note, Qt::Key_Backspace);
    EXPECT_TRUE(note->keySequence().isEmpty());
    EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::AddTip), QString());
    EXPECT_FALSE(dataConfig()->hotkey(HotkeyId::AddTip)->isRegistered());
    EXPECT_EQ(note->findChild<QLineEdit *>()->placeholderText(), QStringLiteral("点击后按下组合键"));
}

TEST_F(HotkeyPageTest, TextsFollowALanguageSwitch)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_TRUE(switchToEnglish());
    QApplication::processEvents();
    EXPECT_EQ(dlg->navList->item(dlg->hotkeyRow)->text(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(dlg->hotkeyGroup->title(), QStringLiteral("Global Shortcuts"));
    EXPECT_EQ(dlg->hotkeyLabels.at(1)->text(), QStringLiteral("Add Note"));
    EXPECT_EQ(dlg->hotkeyEdits.at(1)->findChild<QLineEdit *>()->placeholderText(),
              QStringLiteral("Click and press a key combination"));
    EXPECT_EQ(dlg->hotkeyHint->text(), QStringLiteral("Press Backspace or click the Clear button to remove a shortcut"));
}

} // namespace
