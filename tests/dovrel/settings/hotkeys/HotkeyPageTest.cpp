#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/ui/DlgAutoClose2.h"
#include "platform/gui/GlobalHotkey.h"
#include "platform/gui/HotkeyBackend.h"
#include "support/QtTestPaths.h"

#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QGuiApplication>
#include <QScreen>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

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

    // A notice closes itself two seconds after it came: none is left for
    // the next test of the program to count.
    void TearDown() override
    {
        for (DlgAutoClose2 *notice : noticesNow()) {
            notice->close();
        }
        QApplication::processEvents();
        settingstest::SettingsCentreTest::TearDown();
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

    static std::set<DlgAutoClose2 *> noticesNow()
    {
        std::set<DlgAutoClose2 *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *notice = qobject_cast<DlgAutoClose2 *>(w); notice && w->isVisible()) {
                out.insert(notice);
            }
        }
        return out;
    }

    // Presses `key` in `editor` and waits for the notice it brings; the text
    // of that notice, or "" when none came.
    static QString noticeAfter(QKeySequenceEdit *editor, Qt::Key key, Qt::KeyboardModifiers mods)
    {
        const std::set<DlgAutoClose2 *> before = noticesNow();
        QTest::keyClick(editor, key, mods);
        DlgAutoClose2 *fresh = nullptr;
        const bool came = QTest::qWaitFor(
            [&] {
                for (DlgAutoClose2 *n : noticesNow()) {
                    if (!before.count(n)) {
                        fresh = n;
                    }
                }
                return fresh != nullptr;
            },
            60000);
        QLabel *label = came ? fresh->findChild<QLabel *>() : nullptr;
        return label ? label->text() : QString();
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

// Keys other programs need are never taken from them: the editor says so and
// the row keeps the key in effect; a function key alone is a hot key.
TEST_F(HotkeyPageTest, ABareKeyIsRefusedAndTheRowKeepsItsKey)
{
    ASSERT_TRUE(dataConfig()->SetHotkey(HotkeyId::Todo, QStringLiteral("Ctrl+Alt+Shift+F8")));
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    QKeySequenceEdit *todo = dlg->hotkeyEdits.at(2);
    const QKeySequence kept(QStringLiteral("Ctrl+Alt+Shift+F8"));
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } bare[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_A, Qt::NoModifier},
                {Qt::Key_A, Qt::ShiftModifier},    {Qt::Key_Space, Qt::NoModifier},    {Qt::Key_Delete, Qt::NoModifier}};
    for (const Press &p : bare) {
        const std::string name = QKeySequence(int(p.key) | int(p.mods)).toString().toStdString();
        EXPECT_EQ(noticeAfter(todo, p.key, p.mods), QStringLiteral("请按带 Ctrl、Alt 或 Super 的组合键或功能键"))
            << name;
        EXPECT_EQ(todo->keySequence(), kept) << name;
        EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::Todo), QStringLiteral("Ctrl+Alt+Shift+F8")) << name;
        EXPECT_EQ(storedInFile(HotkeyId::Todo), QStringLiteral("Ctrl+Alt+Shift+F8")) << name;
        EXPECT_TRUE(dataConfig()->hotkey(HotkeyId::Todo)->isRegistered()) << name;
    }
    settingstest::saveTestShot(dlg, QStringLiteral("settings-hotkeys-bare-key"));

    // A function key needs no modifier.
    QTest::keyClick(todo, Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([] { return dataConfig()->GetHotkey(HotkeyId::Todo) == QStringLiteral("F9"); }, 60000));
    EXPECT_TRUE(dataConfig()->hotkey(HotkeyId::Todo)->isRegistered());
    EXPECT_TRUE(dataConfig()->SetHotkey(HotkeyId::Todo, QString()));
}

// The refusal notice stands beside the field it is about, so the key the
// field shows again stays in sight.
TEST_F(HotkeyPageTest, TheRefusalNoticeNeverCoversItsField)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    for (const int row : {2, 6}) {
        SCOPED_TRACE(row);
        QKeySequenceEdit *editor = dlg->hotkeyEdits.at(row);
        const std::set<DlgAutoClose2 *> before = noticesNow();
        QTest::keyClick(editor, Qt::Key_A);
        DlgAutoClose2 *fresh = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (DlgAutoClose2 *n : noticesNow()) {
                    if (!before.count(n)) {
                        fresh = n;
                    }
                }
                return fresh != nullptr;
            },
            60000));
        const QRect field(editor->mapToGlobal(QPoint(0, 0)), editor->size());
        EXPECT_FALSE(fresh->frameGeometry().intersects(field))
            << "notice at " << fresh->x() << "," << fresh->y() << ", field at " << field.x() << "," << field.y();
        EXPECT_LE(std::abs(fresh->x() - field.x()), 1) << "under the field it is about";
        QScreen *screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0).save(dvtest::qShotsDir() + QStringLiteral("/settings-hotkeys-notice-row-%1.png").arg(row));
        fresh->close();
    }
}

// Escape in an editor is not recorded: it closes the window as it does
// everywhere else, and changes no hot key.
TEST_F(HotkeyPageTest, EscapeInAnEditorClosesTheWindowAndRecordsNothing)
{
    ASSERT_TRUE(dataConfig()->SetHotkey(HotkeyId::Weather, QStringLiteral("Ctrl+Alt+Shift+F10")));
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    QKeySequenceEdit *weather = dlg->hotkeyEdits.at(3);
    for (QKeySequenceEdit *editor : {dlg->hotkeyEdits.at(0), weather}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 60000));
        editor->setFocus(Qt::MouseFocusReason);
        // A notice an earlier refusal left may close meanwhile: what counts
        // is that none comes.
        const std::set<DlgAutoClose2 *> before = noticesNow();
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
        QTest::qWait(1200); // past the editor's end of a recording
        for (DlgAutoClose2 *notice : noticesNow()) {
            EXPECT_TRUE(before.count(notice)) << "a notice came up";
        }
        dlg->exec();
    }
    EXPECT_EQ(weather->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F10")));
    EXPECT_TRUE(dlg->hotkeyEdits.at(0)->keySequence().isEmpty());
    EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::Weather), QStringLiteral("Ctrl+Alt+Shift+F10"));
    EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId::DesktopTidy), QString());
    EXPECT_EQ(storedInFile(HotkeyId::DesktopTidy), QString());
}

// Escape and Return stored as hot keys by an earlier build, read at start: not
// grabbed (another program can still have them), said once in the log, and
// the rows show no key; the file keeps what it held.
TEST_F(HotkeyPageTest, BareKeysStoredByAnEarlierBuildAreNotRegisteredAtStart)
{
    // An earlier case of this process may have the store open: it is closed
    // (and writes what it holds) before the file an earlier build left is laid.
    resetDataConfigForTest();
    const QString path = dataRoot() + QStringLiteral("/dvconfig.dat");
    ASSERT_TRUE(QDir().mkpath(dataRoot()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[settings]\nhootkey\\weather=Esc\nhootkey\\todo=Return\nhootkey\\toolbox=Ctrl+Alt+Shift+F11\n"
                   "hotkey_defaults=1\n");
    }
    static QStringList warnings;
    warnings.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        warnings << text;
        previous(type, context, text);
    });
    CDataConfig *config = dataConfig(); // the store reads the file as at start
    qInstallMessageHandler(previous);

    EXPECT_FALSE(config->hotkey(HotkeyId::Weather)->isRegistered());
    EXPECT_FALSE(config->hotkey(HotkeyId::Todo)->isRegistered());
    EXPECT_TRUE(config->hotkey(HotkeyId::Toolbox)->isRegistered());
    EXPECT_EQ(config->GetHotkey(HotkeyId::Weather), QString());
    EXPECT_EQ(config->GetHotkey(HotkeyId::Todo), QString());
    EXPECT_EQ(warnings.filter(QStringLiteral("weather=Esc")).size(), 1) << warnings.join('\n').toStdString();
    EXPECT_EQ(warnings.filter(QStringLiteral("todo=Return")).size(), 1) << warnings.join('\n').toStdString();
    // Nobody holds Escape and Return on the display: another client may grab them.
    for (std::uint32_t keysym : {std::uint32_t(XK_Escape), std::uint32_t(XK_Return)}) {
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        const std::uint8_t keycode = platform::HotkeyBackend::instance().keycodeFor(keysym);
        ASSERT_NE(keycode, 0);
        xcb_generic_error_t *error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, 0, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_EQ(error, nullptr) << "keysym " << keysym << " is grabbed";
        std::free(error);
        xcb_disconnect(other);
    }

    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->navList->setCurrentRow(dlg->hotkeyRow);
    dlg->exec();
    EXPECT_TRUE(dlg->hotkeyEdits.at(2)->keySequence().isEmpty());
    EXPECT_TRUE(dlg->hotkeyEdits.at(3)->keySequence().isEmpty());
    EXPECT_EQ(dlg->hotkeyEdits.at(5)->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F11")));
    settingstest::saveTestShot(dlg, QStringLiteral("settings-hotkeys-bare-keys-at-start"));
    EXPECT_EQ(storedInFile(HotkeyId::Weather), QStringLiteral("Esc"));
    EXPECT_EQ(storedInFile(HotkeyId::Todo), QStringLiteral("Return"));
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
