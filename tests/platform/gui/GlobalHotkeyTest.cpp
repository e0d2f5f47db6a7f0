/*
 * Tests global hot keys from the key tables up to grabs on a real X server. The mapping and rule
 * tests run with or without a display; those that grab keys through the shared HotkeyBackend skip
 * without one, and another runs only when there is none. Presses are handed straight to
 * deliverKeyPress(), which returns how many hot keys it fired, so no input has to be faked.
 * Whether the server really holds a grab is asked through a second connection. The last test
 * starts a private Xvfb, because it has to end the server under a working backend.
 */
#include "platform/gui/GlobalHotkey.h"
#include "platform/gui/HotkeyBackend.h"
#include "support/PrivateXServer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using platform::GlobalHotkey;
using platform::HotkeyBackend;
using platform::nativeHotkeyFor;

TEST(GlobalHotkeyTest, KeySequencesMapToNativeKeys)
{
    // Letters map to the lower-case keysym and Shift appears only in the mask: Ctrl+Shift+S is
    // XK_s, not XK_S. Alt is Mod1 and Meta is Mod4. Two chords or an empty sequence give zero for
    // both values.
    struct Case {
        const char *text;
        std::uint32_t keysym;
        std::uint16_t mods;
    } cases[] = {
        {"Ctrl+Shift+S", XK_s, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT},
        {"Alt+F4", XK_F4, XCB_MOD_MASK_1},
        {"Meta+1", XK_1, XCB_MOD_MASK_4},
        {"Ctrl+PgDown", XK_Next, XCB_MOD_MASK_CONTROL},
        {"Ctrl+Space", XK_space, XCB_MOD_MASK_CONTROL},
        {"Ctrl+A, Ctrl+B", 0, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        const platform::NativeHotkey n = nativeHotkeyFor(QKeySequence(QString::fromLatin1(c.text)));
        EXPECT_EQ(n.keysym, c.keysym) << c.text;
        EXPECT_EQ(n.modifiers, c.mods) << c.text;
    }
}

// A global hot key is taken from every other program on the display: only a
// combination with Ctrl, Alt or Super, or a function key, may be one.
TEST(GlobalHotkeyTest, OnlyCombinationsAndFunctionKeysAreGlobalHotkeys)
{
    // The one entry that is no hot key and that setShortcut() still accepts, as a way to clear it.
    const QKeySequence none;
    struct Case {
        QKeySequence keys;
        bool taken;
        const char *why;
    } cases[] = {
        {QKeySequence(Qt::Key_Escape), false, "the key that leaves a window in every program"},
        {QKeySequence(Qt::Key_Return), false, "the key that confirms in every program"},
        {QKeySequence(Qt::Key_Enter), false, "the keypad's Return"},
        {QKeySequence(Qt::Key_A), false, "a letter would be lost to typing"},
        {QKeySequence(Qt::SHIFT | Qt::Key_A), false, "Shift only makes a capital"},
        {QKeySequence(Qt::SHIFT | Qt::Key_Escape), false, "Shift is no combination key"},
        {QKeySequence(Qt::Key_Space), false, ""},
        {QKeySequence(Qt::Key_Delete), false, ""},
        {QKeySequence(Qt::Key_Left), false, ""},
        {QKeySequence(Qt::Key_Print), false, "not a function key"},
        {QKeySequence(Qt::Key_Control), false, "a modifier alone"},
        {QKeySequence(Qt::CTRL | Qt::Key_Shift), false, "two modifiers and no key"},
        {QKeySequence(Qt::CTRL | Qt::Key_unknown), false, "no key at all"},
        {none, false, "nothing"},
        {QKeySequence(Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_B), false, "two chords cannot be grabbed"},
        {QKeySequence(Qt::CTRL | Qt::Key_Escape), true, "Ctrl makes any key a combination"},
        {QKeySequence(Qt::ALT | Qt::Key_Return), true, ""},
        {QKeySequence(Qt::META | Qt::Key_T), true, "Super"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true, "the seeded news key"},
        {QKeySequence(Qt::Key_F1), true, "a function key alone"},
        {QKeySequence(Qt::Key_F12), true, ""},
        {QKeySequence(Qt::Key_F35), true, "the last function key X knows"},
        {QKeySequence(Qt::SHIFT | Qt::Key_F5), true, "Shift with a function key"},
    };
    for (const Case &c : cases) {
        const std::string text = c.keys.toString(QKeySequence::PortableText).toStdString();
        EXPECT_EQ(platform::isGlobalHotkeyCombination(c.keys), c.taken) << text << " " << c.why;
        // The hot key itself keeps to the same rule.
        GlobalHotkey hk;
        // Escape, for example, gives false and leaves the shortcut empty, while the empty sequence
        // gives true and also leaves it empty.
        EXPECT_EQ(hk.setShortcut(c.keys), c.taken || c.keys.isEmpty()) << text;
        EXPECT_EQ(hk.shortcut(), c.taken ? c.keys : QKeySequence()) << text;
    }
}

TEST(GlobalHotkeyTest, InvalidSequenceIsRefusedAndKeepsTheOldOne)
{
    // The second chord is refused without touching Ctrl+Alt+J. The empty sequence is accepted and
    // clears it, after which there is nothing left to register.
    GlobalHotkey hk;
    EXPECT_TRUE(hk.setShortcut(QKeySequence("Ctrl+Alt+J")));
    EXPECT_FALSE(hk.setShortcut(QKeySequence("Ctrl+A, Ctrl+B")));
    EXPECT_EQ(hk.shortcut(), QKeySequence("Ctrl+Alt+J"));
    EXPECT_TRUE(hk.setShortcut(QKeySequence()));
    EXPECT_FALSE(hk.isValid());
    EXPECT_FALSE(hk.registerHotkey());
}

TEST(GlobalHotkeyTest, WithoutDisplayRegistrationIsNotAvailable)
{
    if (GlobalHotkey::isAvailable()) {
        GTEST_SKIP() << "an X display is reachable";
    }
    // The second argument asks for registration at once. Validity speaks only of the key sequence,
    // so the hot key is valid although it could not be registered.
    GlobalHotkey hk(QKeySequence("Ctrl+Alt+K"), true);
    EXPECT_TRUE(hk.isValid());
    EXPECT_FALSE(hk.isRegistered());
    EXPECT_TRUE(hk.lastError().contains(QStringLiteral("not available")));
}

// A second X client: the grab of our hot key must keep it from grabbing the same key.
class OtherClient {
public:
    // Needs a reachable display; the test makes one only after isAvailable() has let it through. A
    // connection of its own is essential, as X refuses a grab only when a different client holds
    // the key.
    OtherClient()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(conn_); }
    // Tries the grab and waits for the server's answer; an error means that the key is taken. A
    // grab that succeeds is given back at once, so the probe can be repeated.
    bool canGrab(std::uint8_t keycode, std::uint16_t mods)
    {
        xcb_generic_error_t *err = xcb_request_check(
            conn_, xcb_grab_key_checked(conn_, 1, root_, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (err) {
            std::free(err);
            return false;
        }
        xcb_ungrab_key(conn_, keycode, root_, mods);
        // No reply is awaited for the ungrab, so without the flush it could sit in the buffer and
        // the key would stay held.
        xcb_flush(conn_);
        return true;
    }

private:
    xcb_connection_t *conn_;
    xcb_window_t root_;
};

TEST(GlobalHotkeyTest, RegisteredKeyIsGrabbedAndFires)
{
    if (!GlobalHotkey::isAvailable()) {
        GTEST_SKIP() << "no X display";
    }
    const std::uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // X grabs keycodes, not keysyms, and the code for F9 depends on the server's keyboard map.
    // Zero means that none was found.
    const std::uint8_t keycode = HotkeyBackend::instance().keycodeFor(XK_F9);
    ASSERT_NE(keycode, 0);
    // Declared outside the block so that it is still there to probe once both hot keys are gone.
    OtherClient other;
    {
        GlobalHotkey a(QKeySequence("Ctrl+Alt+F9"), true);
        GlobalHotkey b(QKeySequence("Ctrl+Alt+F9"), true); // shared within the program
        ASSERT_TRUE(a.isRegistered()) << a.lastError().toStdString();
        ASSERT_TRUE(b.isRegistered());
        EXPECT_FALSE(other.canGrab(keycode, mods));

        int fired = 0;
        QObject::connect(&a, &GlobalHotkey::activated, [&] { ++fired; });
        // Caps Lock, and Mod2, where Num Lock usually sits, are ignored, so the press still
        // matches and reaches a and b: 2. Ctrl without Alt matches nothing: 0. The counter is
        // connected to a alone and ends at 1.
        EXPECT_EQ(HotkeyBackend::instance().deliverKeyPress(keycode, mods | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), 2);
        EXPECT_EQ(HotkeyBackend::instance().deliverKeyPress(keycode, XCB_MOD_MASK_CONTROL), 0);
        EXPECT_EQ(fired, 1);

        b.unregisterHotkey();
        // The grab is shared, so it must outlast b as long as a is registered.
        EXPECT_FALSE(other.canGrab(keycode, mods));
    }
    // Released with the last one (the server may take the other client's
    // request before this program's ungrab).
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.canGrab(keycode, mods); }, 60000));

    // A key another program holds cannot be registered.
    xcb_connection_t *holder = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(holder)).data->root;
    xcb_grab_key(holder, 1, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The grab above is only queued. Waiting for any reply sends it and, as the server handles one
    // client's requests in order, proves that it was processed before the hot key below tries the
    // same key.
    free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    GlobalHotkey c(QKeySequence("Ctrl+Alt+F9"), true);
    EXPECT_FALSE(c.isRegistered());
    EXPECT_TRUE(c.lastError().contains(QStringLiteral("another program")));
    xcb_disconnect(holder);
}

// Each round registers two hot keys on one key and lets the first one's handler delete or replace
// the other in the middle of a delivery. A backend that walked a plain list of pointers would then
// call a dead object.
TEST(GlobalHotkeyTest, HandlerMayDeleteOrReplaceHotkeysOfTheSameKey)
{
    if (!GlobalHotkey::isAvailable()) {
        GTEST_SKIP() << "no X display";
    }
    const std::uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const std::uint8_t keycode = HotkeyBackend::instance().keycodeFor(XK_F10);
    ASSERT_NE(keycode, 0);
    const QKeySequence sequence("Ctrl+Alt+F10");
    enum class Action { DeleteOther, DeleteOtherAndSelf, ReplaceOther };
    for (Action action : {Action::DeleteOther, Action::DeleteOtherAndSelf, Action::ReplaceOther}) {
        SCOPED_TRACE(static_cast<int>(action));
        // QPointer turns null when its object is deleted, which lets both the handler and the
        // checks see who is left. This one is registered first, and the test relies on its being
        // fired first.
        QPointer<GlobalHotkey> first = new GlobalHotkey(sequence, true);
        QPointer<GlobalHotkey> second = new GlobalHotkey(sequence, true);
        ASSERT_TRUE(first->isRegistered()) << first->lastError().toStdString();
        ASSERT_TRUE(second->isRegistered());
        std::unique_ptr<GlobalHotkey> replacement;
        int secondFired = 0;
        int replacementFired = 0;
        QObject::connect(second, &GlobalHotkey::activated, [&] { ++secondFired; });
        QObject::connect(first, &GlobalHotkey::activated, [&] {
            // On the second press the other hot key is already gone, so the deletion and
            // replacement happen once per round.
            if (!second) {
                return;
            }
            delete second.data();
            if (action == Action::DeleteOtherAndSelf) {
                // The sender is destroyed inside its own signal, so nothing after this in the
                // handler may use it.
                delete first.data();
            } else if (action == Action::ReplaceOther) {
                // likely at the address just freed
                replacement = std::make_unique<GlobalHotkey>(sequence, true);
                QObject::connect(replacement.get(), &GlobalHotkey::activated, [&] { ++replacementFired; });
            }
        });

        // Only the first one counts. The second was deleted before its turn, and the replacement
        // joined too late for this press.
        EXPECT_EQ(HotkeyBackend::instance().deliverKeyPress(keycode, mods), 1);
        EXPECT_EQ(secondFired, 0);
        EXPECT_EQ(replacementFired, 0); // registered during the press
        EXPECT_EQ(first.isNull(), action == Action::DeleteOtherAndSelf);

        // After DeleteOther the first is left: 1. After ReplaceOther the first and the replacement
        // are: 2. After DeleteOtherAndSelf nobody is: 0.
        const int expected = action == Action::DeleteOther ? 1 : action == Action::ReplaceOther ? 2 : 0;
        EXPECT_EQ(HotkeyBackend::instance().deliverKeyPress(keycode, mods), expected);
        EXPECT_EQ(replacementFired, action == Action::ReplaceOther ? 1 : 0);
        // Does nothing when the handler has already deleted it, as the pointer is null then. The
        // second one was deleted during the first press.
        delete first.data();
    }
}

// A global, because a Qt message handler is a plain function and cannot capture a test's locals.
int g_lostConnectionWarnings = 0;

// While installed it takes the place of the previous handler, so other messages are dropped and
// not printed.
void countLostConnectionWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QStringLiteral("connection to the X display failed"))) {
        ++g_lostConnectionWarnings;
    }
}

TEST(GlobalHotkeyTest, LostDisplayConnectionTurnsHotkeysOff)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // A private server that this test can take away.
    auto server = std::make_unique<dvtest::PrivateXServer>("320x240x24");
    ASSERT_TRUE(server->ok());
    const std::string display = server->display();

    // A backend of its own on the private display: losing the shared instance's connection would
    // spoil it for other tests.
    HotkeyBackend backend(display.c_str());
    ASSERT_TRUE(backend.available());
    const std::uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const std::uint8_t keycode = backend.keycodeFor(XK_F11);
    // Not registered on construction, as that would go to the shared backend; it is added to the
    // private one by hand.
    GlobalHotkey hotkey(QKeySequence("Ctrl+Alt+F11"), false);
    QString error;
    ASSERT_TRUE(backend.add(&hotkey, &error)) << error.toStdString();
    // Shows that the key works before the loss, so that the 0 from the same call later can only
    // come from the lost connection.
    ASSERT_EQ(backend.deliverKeyPress(keycode, mods), 1);

    g_lostConnectionWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countLostConnectionWarnings);
    server.reset(); // ends it and waits for its end
    // The wait runs the event loop, which the backend needs to notice the closed socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.available(); }, 60000));
    // One more round of events, so that a warning repeated on each wake-up would be counted too.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_EQ(g_lostConnectionWarnings, 1);
    for (const QSocketNotifier *notifier : backend.findChildren<QSocketNotifier *>()) {
        EXPECT_FALSE(notifier->isEnabled()); // no wake-ups from the dead socket
    }
    EXPECT_EQ(backend.deliverKeyPress(keycode, mods), 0);
    // The hot key added before the loss is told of it, although nobody called it.
    EXPECT_TRUE(hotkey.lastError().contains(QStringLiteral("not available")));
    GlobalHotkey later(QKeySequence("Ctrl+Alt+F12"), false);
    // A new hot key is refused as well, with the same reason in the error text.
    EXPECT_FALSE(backend.add(&later, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not available"))) << error.toStdString();
}

} // namespace
