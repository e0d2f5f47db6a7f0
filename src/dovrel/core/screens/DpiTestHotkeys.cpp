/*
 * Turns global Ctrl+Alt+Shift key presses into tests that move, open or log the program's windows,
 * to show how they behave on screens of different scale. The keys are registered once, and only
 * with diagnostics on; each press is dispatched by id to one test. Moving tests look up a live
 * window and centre it on another screen, while dialog tests open a window and leave its dump to a
 * timer, so that it is shown and laid out first. Screen pointers in the tests point into a local
 * copy of the screen list and are valid only as long as that copy.
 */
#include "dovrel/core/screens/DpiTestHotkeys.h"
#include "dovrel/core/screens/DpiTestDialogs.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/DpiDiag.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/DpiSettingsTest.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/TextRoom.h"
#include "platform/gui/GlobalHotkey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

struct HotkeyRow {
    int id;
    Qt::Key key;
};

// Only the last key of each combination is listed; the modifiers are added on registration. A new
// row also needs a case in runDpiTestHotkey, or its key is registered without effect.
const HotkeyRow kRows[] = {
    {kDpiKeyBoxToOther, Qt::Key_F11},  {kDpiKeyBoxToPrimary, Qt::Key_F10}, {kDpiKeyDump, Qt::Key_F12},
    {kDpiKeyNoteToOther, Qt::Key_F9},  {kDpiKeyTodoToOther, Qt::Key_F8},   {kDpiKeyNoteBack, Qt::Key_F7},
    {kDpiKeyTodoBack, Qt::Key_F6},     {kDpiKeyToolboxToOther, Qt::Key_F5}, {kDpiKeyToolboxBack, Qt::Key_F4},
    {kDpiKeyQuitOther, Qt::Key_F3},    {kDpiKeyQuitPrimary, Qt::Key_F2},   {kDpiKeySettings, Qt::Key_F1},
    {kDpiKeyMessageBox, Qt::Key_1},    {kDpiKeyInput, Qt::Key_2},          {kDpiKeyFeedback, Qt::Key_3},
    {kDpiKeyRename, Qt::Key_4},        {kDpiKeyLanguage, Qt::Key_L},       {kDpiKeyMoveDialog, Qt::Key_M},
    {kDpiKeyPopup, Qt::Key_P},         {kDpiKeyMenu, Qt::Key_Q},
};

// Centred on `area` with the size of `rect` (right and bottom as last pixel).
QRect centredOn(const QRect &area, const QRect &rect)
{
    QRect r = rect;
    // For an area from 0 to 1919 and a rectangle from 100 to 499, the new left edge is 959 - 199 =
    // 760 and the right edge 1159, leaving 760 pixels on both sides.
    r.moveTo((area.left() + area.right()) / 2 - (rect.right() - rect.left()) / 2,
             (area.top() + area.bottom()) / 2 - (rect.bottom() - rect.top()) / 2);
    return r;
}

// Picks the first screen whose work area does not contain the point, and null when there is none,
// as with a single screen and a window inside it. The result points into `screens`, so the
// caller's vector must outlive it.
const ScreenInfo *otherScreen(const std::vector<ScreenInfo> &screens, const QPoint &centre)
{
    for (const ScreenInfo &s : screens) {
        if (!s.relWorkRect.contains(centre)) {
            return &s;
        }
    }
    return nullptr;
}

// Falls back to the first entry when no screen is marked primary; null only for an empty list.
const ScreenInfo *primaryScreen(const std::vector<ScreenInfo> &screens)
{
    for (const ScreenInfo &s : screens) {
        if (s.primary) {
            return &s;
        }
    }
    return screens.empty() ? nullptr : &screens.front();
}

void moveBox(bool toOther)
{
    QWidget *box = nullptr;
    // Searches all widgets, not just the registered windows, and inherits() accepts subclasses as
    // well. The first visible match is used.
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->inherits("DVBoxWindow") && w->isVisible()) {
            box = w;
            break;
        }
    }
    if (!box) {
        dpiDiagLine(QStringLiteral("TEST move box: 没有盒子"));
        return;
    }
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    if (screens.empty()) {
        return;
    }
    const QRect old = box->geometry();
    // When no other screen is found, the primary one is used, so with a single screen the box is
    // merely centred there.
    const ScreenInfo *target = toOther ? otherScreen(screens, old.center()) : nullptr;
    if (!target) {
        target = primaryScreen(screens);
    }
    const QRect next = centredOn(target->relWorkRect, old);
    box->setGeometry(next);
    // Logs the requested rectangle, not one read back from the window.
    dpiDiagLine(QStringLiteral("TEST move box %1 -> %2").arg(formatRectDiag(old), formatRectDiag(next)));
}

// Unlike moveBox, this looks only at registered windows and wants the exact class name, so a
// subclass does not match.
void moveWindow(const char *className, bool toOther)
{
    const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
    if (screens.empty()) {
        return;
    }
    QWidget *window = nullptr;
    for (QWidget *w : dpiWindowList()) {
        if (w && w->isVisible() && qstrcmp(w->metaObject()->className(), className) == 0) {
            window = w;
            break;
        }
    }
    if (!window) {
        dpiDiagLine(QStringLiteral("TEST move %1: 没有这个窗口").arg(QLatin1String(className)));
        return;
    }
    const QRect old = window->geometry();
    const ScreenInfo *target = toOther ? otherScreen(screens, old.center()) : primaryScreen(screens);
    // Reached when no other screen was found; the fallback here is the first screen in the list,
    // not necessarily the primary one.
    if (!target) {
        target = &screens.front();
    }
    const QRect next = centredOn(target->relWorkRect, old);
    window->setGeometry(next);
    dpiDiagLine(QStringLiteral("TEST move %1 %2 -> %3")
                    .arg(QLatin1String(className), formatRectDiag(old), formatRectDiag(next)));
}

void dumpScreensAndWindows()
{
    dpiDiagLine(QStringLiteral("===== dump ====="));
    for (const ScreenInfo &s : ScreenList::instance().screens()) {
        dpiDiagLine(QStringLiteral("SCREEN %1 primary=%2 dpi=%3 scale=%4 avail=%5")
                        .arg(s.deviceName)
                        .arg(s.primary ? 1 : 0)
                        .arg(QString::number(s.dpiX), QString::number(s.scale), formatRectDiag(s.relWorkRect)));
    }
    for (QWidget *w : dpiWindowList()) {
        if (!w) {
            continue;
        }
        // A top-level window takes the scale of the screen its native window is on and stays at
        // 1.0 while it has none; an embedded widget is judged by its rectangle. Logged as nowScale
        // beside the recorded scale, so a difference shows a window whose record does not match
        // its monitor.
        double now = 1.0;
        if (w->isWindow()) {
            if (w->windowHandle() && w->windowHandle()->screen()) {
                now = dpiToScale(w->windowHandle()->screen()->logicalDotsPerInch());
            }
        } else {
            now = ScreenList::instance().scaleForRect(w->geometry());
        }
        QString list;
        // Takes the first list widget found below the window; windows without one get no list part
        // in their line.
        if (auto *lw = w->findChild<QListWidget *>()) {
            list = QStringLiteral(" listIcon=%1 fontPx=%2").arg(lw->iconSize().width()).arg(QFontInfo(lw->font()).pixelSize());
        }
        dpiDiagLine(QStringLiteral("WIDGET class=%1 geo=%2 scale=%3 nowScale=%4%5")
                        .arg(QLatin1String(w->metaObject()->className()), formatRectDiag(w->geometry()),
                             w->property("dvdpi_scale").toString(), QString::number(now), list));
    }
}

// Shows the dialog modeless and returns at once; the dump follows after `delayMs`. The dialog
// deletes itself when closed, so it must come from new, and callers must not keep the pointer.
void showTestDialog(QDialog *dialog, const QString &name, bool adjust, int delayMs)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Placed before it is shown, so that it does not first appear elsewhere and then jump.
    placeTestDialog(dialog, adjust);
    dialog->show();
    auto record = std::make_shared<DpiTestDialog>();
    record->dialog = dialog;
    record->name = name;
    runDialogTestLater(delayMs, dialog, record);
}

void messageBoxTest()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("DPI 诊断 - QMessageBox"),
                                QStringLiteral("这是一条字体缩放测试提示。\n第二行：中英文混排 ABC 123。"),
                                QMessageBox::Ok | QMessageBox::Cancel);
    // The text tells the tester what to expect: 12 px at 100 % should become 12 * 1.5 = 18 px on a
    // 150 % screen.
    box->setInformativeText(QStringLiteral("字体若仍是 12px 说明没放大；150% 屏上应为 18px。"));
    showTestDialog(box, QStringLiteral("msgbox"), true, 800);
}

void inputDialogTest()
{
    auto *input = new QInputDialog;
    input->setWindowTitle(QStringLiteral("DPI 诊断 - QInputDialog"));
    input->setLabelText(QStringLiteral("请输入一个测试名称："));
    input->setTextValue(QStringLiteral("测试文本 ABC"));
    showTestDialog(input, QStringLiteral("input"), true, 800);
}

// Works out font and rectangle itself, because the rename box takes both in its constructor. It
// therefore skips showTestDialog and its placement and only shares the delayed dump.
void renameDialogTest()
{
    const double s = diagPointScale();
    QFont font = QApplication::font();
    // Points are converted at 96 dpi, so 9 pt is 12 px, and a scale of 1.5 then gives 18 px. A
    // font set in pixels has a point size of -1 and its pixel size is used directly.
    const double px = font.pointSizeF() > 0 ? font.pointSizeF() * 96.0 / 72.0 : font.pixelSize();
    if (px > 0) {
        font.setPixelSize(std::max(1, int(std::lround(px * s))));
    }
    const QString text = QStringLiteral("DPI诊断_测试文件名.txt");
    // The scaled margins never drop below one pixel. At scale 1.5, b and v round to 2 and h, from
    // 7.5, to 8, which adds 2 * (2 + 8) = 20 pixels to the width and 2 * (2 + 2) = 8 to the
    // height.
    const int b = std::max(1, int(std::lround(s)));
    const int v = std::max(1, int(std::lround(s)));
    const int h = std::max(1, int(std::lround(5 * s)));
    const QFontMetrics fm(font);
    int width = 2 * (b + h) + textRoom(font, text) + 2;
    // Limits the width to between 56 and 480 scaled pixels, which is 84 to 720 at scale 1.5. A
    // longer name does not widen the box further.
    width = std::max(std::min(width, int(std::lround(480 * s))), int(std::lround(56 * s)));
    const int height = 2 * (b + v) + fm.height();
    const QPoint cursor = QCursor::pos();
    // Centred on the cursor horizontally, with the top edge at the cursor.
    auto *dlg = new RenameDlg(QRect(cursor.x() - width / 2, cursor.y(), width, height), text, font);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto record = std::make_shared<DpiTestDialog>();
    record->dialog = dlg;
    record->name = QStringLiteral("rename");
    runDialogTestLater(1500, dlg, record);
}

// Works on a feedback or quit dialog that is already open. The loop does not stop at the first
// match, so with both open the later one in the list is moved.
void moveDialogTest()
{
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const char *cls = w->metaObject()->className();
        if (w->isVisible() && (qstrcmp(cls, "FeedbackDlg") == 0 || qstrcmp(cls, "DlgQuit") == 0)) {
            found = w;
        }
    }
    if (!found) {
        dpiDiagLine(QStringLiteral("TEST move dialog: none"));
        return;
    }
    const QRect g = found->frameGeometry();
    // Switches sides by the sign of the frame's centre, which assumes a second screen to the left
    // of x = 0. A frame from 200 to 599 has its centre at 399 and goes to -1200; at 400 wide its
    // centre is then negative, so the next press brings it back to 900.
    const int x = (g.left() + g.right()) / 2 < 0 ? 900 : -1200;
    found->move(x, 300);
    dpiDiagLine(QStringLiteral("TEST move dialog %1 -> %2,%3").arg(QLatin1String(found->metaObject()->className())).arg(x).arg(300));
}

void menuTest()
{
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("测试菜单项一"));
    menu->addAction(QStringLiteral("测试菜单项二"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("测试菜单项三"));
    // popup() returns at once, where exec() would block the hot key handler until the menu closes.
    menu->popup(QCursor::pos());
    // Closing also deletes the menu through WA_DeleteOnClose. As the menu is the timer's receiver,
    // the call is dropped if it has been deleted before.
    QTimer::singleShot(3000, menu, &QMenu::close);
}

// The text a widget shows for the language dump; empty for other widgets.
QString languageText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        return label->text();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        return button->text();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        return edit->text();
    }
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        return group->title();
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // Lists the entries too, so that the language of a closed drop-down can be checked: two
        // entries with the second chosen give "cur=1 A|B|". The text is never empty, so even a
        // combo box without entries is logged, with cur=-1.
        QString text = QStringLiteral("cur=%1 ").arg(combo->currentIndex());
        for (int i = 0; i < combo->count(); ++i) {
            text += combo->itemText(i) + QLatin1Char('|');
        }
        return text;
    }
    return QString();
}

void languageDump()
{
    constexpr int kMaxChildLines = 81;
    CDataConfig *config = dataConfig();
    const int lang = config ? config->value(QStringLiteral("settings/display_lan"), 0).toInt() : 0;
    dpiDiagLine(QStringLiteral("LANG dump begin lang=%1").arg(lang));
    for (QWidget *w : QApplication::allWidgets()) {
        // Hidden top-level windows still get their title line, while hidden child widgets are left
        // out entirely.
        if (!w->isWindow() && !w->isVisible()) {
            continue;
        }
        dpiDiagLine(QStringLiteral("LANG W %1 name=%2 title=%3 vis=%4")
                        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), w->windowTitle())
                        .arg(w->isVisible() ? 1 : 0));
        if (!w->isVisible()) {
            continue;
        }
        int lines = 0;
        // The search goes through all levels, and the outer loop visits visible child widgets too,
        // so a nested text appears once under each visible ancestor.
        for (QWidget *child : w->findChildren<QWidget *>()) {
            const QString text = languageText(child);
            if (text.isEmpty()) {
                continue;
            }
            // Only widgets with text count; the dots are written when an 82nd would follow.
            if (lines == kMaxChildLines) {
                dpiDiagLine(QStringLiteral("LANG   ..."));
                break;
            }
            dpiDiagLine(QStringLiteral("LANG   C %1 name=%2 text=%3")
                            .arg(QLatin1String(child->metaObject()->className()), child->objectName(), text));
            ++lines;
        }
    }
    dpiDiagLine(QStringLiteral("LANG dump end"));
}

// Dumps the texts, switches the language and dumps again 1500 ms later, so that both states stand
// in the log for comparison.
void languageSwitch()
{
    CDataConfig *config = dataConfig();
    if (!config) {
        return;
    }
    languageDump();
    const int now = config->value(QStringLiteral("settings/display_lan"), 0).toInt();
    // Any value other than LAN_CHINESE switches to Chinese, so repeated presses alternate between
    // the two languages.
    const int next = now == LAN_CHINESE ? LAN_ENGLISH : LAN_CHINESE;
    dpiDiagLine(QStringLiteral("LANG switch %1 -> %2").arg(now).arg(next));
    config->SetDisplayLanguage(static_cast<LAN_ID>(next));
    QTimer::singleShot(1500, qApp, &languageDump);
}

// Tests that open windows of subsystems not linked into the core yet.
void notAvailable(const char *what)
{
    dpiDiagLine(QStringLiteral("TEST %1: not available in this build").arg(QLatin1String(what)));
}

// The quit dialog of F3/F2: shown modeless, its labels and buttons dumped
// after 1200 ms, then closed.
void quitDialogTest(const char *label)
{
    // The label only goes into the log; it does not choose the screen the dialog opens on.
    const ShellTestDialogs &shell = shellTestDialogs();
    if (!shell.createQuitDialog) {
        notAvailable("quit dialog");
        return;
    }
    // A quit dialog that is already open is only brought to the front; it is neither dumped nor
    // closed.
    if (QDialog *open = shell.openQuitDialog ? shell.openQuitDialog() : nullptr) {
        open->raise();
        open->activateWindow();
        dpiDiagLine(QStringLiteral("TEST quit dialog: already open, reuse"));
        return;
    }
    QDialog *dialog = shell.createQuitDialog();
    const QPoint cursor = QCursor::pos();
    dpiDiagLine(QStringLiteral("TEST quit dialog open on %1, cursor=%2,%3 before show %4x%5")
                    .arg(QLatin1String(label))
                    .arg(cursor.x())
                    .arg(cursor.y())
                    .arg(dialog->width())
                    .arg(dialog->height()));
    dialog->show();
    // The dialog is the context object, so nothing runs if it has been deleted within the 1200 ms.
    QTimer::singleShot(1200, dialog, [dialog] {
        dpiDiagLine(QStringLiteral("TEST quit dialog geo=%1 fontPx=%2")
                        .arg(formatRectDiag(dialog->geometry()))
                        .arg(QFontInfo(dialog->font()).pixelSize()));
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            QString text;
            if (auto *l = qobject_cast<QLabel *>(w)) {
                text = l->text();
            } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                text = b->text();
            }
            if (text.isEmpty()) {
                continue;
            }
            const QSize hint = w->sizeHint();
            dpiDiagLine(QStringLiteral("  CHILD %1 text=%2 size=%3x%4 hint=%5x%6 fontPx=%7")
                            .arg(QLatin1String(w->metaObject()->className()), text)
                            .arg(w->width())
                            .arg(w->height())
                            .arg(hint.width())
                            .arg(hint.height())
                            .arg(QFontInfo(w->font()).pixelSize()));
            // One pixel of shortfall is tolerated: with a hint of 80, a width of 79 passes and 78
            // is reported as clipped.
            if (w->width() + 1 < hint.width()) {
                dpiDiagLine(QStringLiteral("  CLIPPED %1 text=%2 width=%3 hint=%4")
                                .arg(QLatin1String(w->metaObject()->className()), text)
                                .arg(w->width())
                                .arg(hint.width()));
            }
        }
        dialog->close();
        // The dialog has no parent and is not set to delete itself on closing, so it is freed
        // here.
        dialog->deleteLater();
    });
}

void feedbackDialogTest()
{
    const ShellTestDialogs &shell = shellTestDialogs();
    if (!shell.createFeedbackDialog) {
        notAvailable("feedback");
        return;
    }
    // showTestDialog takes over the parentless dialog and makes it delete itself on closing.
    // Adjustment is off here, unlike for the message box and input tests.
    showTestDialog(shell.createFeedbackDialog(), QStringLiteral("feedback"), false, 1500);
}

// Needs a visible feedback dialog, such as the one the feedback key opens; otherwise it only logs
// a line.
void feedbackPopupTest()
{
    const ShellTestDialogs &shell = shellTestDialogs();
    if (!shell.feedbackPopupShown) {
        notAvailable("popup");
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog || !dialog->isVisible() || qstrcmp(w->metaObject()->className(), "FeedbackDlg") != 0) {
            continue;
        }
        if (auto *combo = dialog->findChild<QComboBox *>()) {
            combo->showPopup();
        }
        // Gives the drop-down 250 ms to appear before the shell measures it. The hook is copied
        // into the callback, so replacing the shell's dialogs meanwhile does not affect this call.
        QTimer::singleShot(250, dialog, [dialog, popupShown = shell.feedbackPopupShown] { popupShown(dialog); });
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    dpiDiagLine(QStringLiteral("TEST popup: no feedback dialog"));
}

} // namespace

// True means that the id is known, not that the test found a window to work on.
bool runDpiTestHotkey(int id)
{
    switch (id) {
    case kDpiKeyBoxToOther: moveBox(true); return true;
    case kDpiKeyBoxToPrimary: moveBox(false); return true;
    case kDpiKeyDump: dumpScreensAndWindows(); return true;
    case kDpiKeyNoteToOther: moveWindow("DVNoteWindow", true); return true;
    case kDpiKeyTodoToOther: moveWindow("DVTodoWindow", true); return true;
    case kDpiKeyNoteBack: moveWindow("DVNoteWindow", false); return true;
    case kDpiKeyTodoBack: moveWindow("DVTodoWindow", false); return true;
    case kDpiKeyToolboxToOther: moveWindow("DVToolboxWindow", true); return true;
    case kDpiKeyToolboxBack: moveWindow("DVToolboxWindow", false); return true;
    case kDpiKeyQuitOther: quitDialogTest("other"); return true;
    case kDpiKeyQuitPrimary: quitDialogTest("primary"); return true;
    case kDpiKeySettings: runSettingsCentreTest(); return true;
    case kDpiKeyMessageBox: messageBoxTest(); return true;
    case kDpiKeyInput: inputDialogTest(); return true;
    case kDpiKeyFeedback: feedbackDialogTest(); return true;
    case kDpiKeyRename: renameDialogTest(); return true;
    case kDpiKeyLanguage: languageSwitch(); return true;
    case kDpiKeyMoveDialog: moveDialogTest(); return true;
    case kDpiKeyPopup: feedbackPopupTest(); return true;
    case kDpiKeyMenu: menuTest(); return true;
    default: return false;
    }
}

void startDpiTestHotkeys()
{
    static bool started = false;
    // The flag is set only once diagnostics are on, so a call made too early does not block a
    // later one.
    if (started || !dpiDiagEnabled()) {
        return;
    }
    started = true;
    QMap<int, int> result;
    for (const HotkeyRow &row : kRows) {
        auto *key = new platform::GlobalHotkey(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | row.key), false, qApp);
        // A refused key is recorded as 0 and the remaining keys are still tried, so one
        // combination that is taken does not stop the others.
        result[row.id] = key->registerHotkey() ? 1 : 0;
        // The callback gets its own copy of the id, since it runs long after the loop has ended.
        const int id = row.id;
        QObject::connect(key, &platform::GlobalHotkey::activated, qApp, [id] { runDpiTestHotkey(id); });
    }
    auto r = [&result](int id) { return result.value(id); };
    // Each placeholder takes its key's result in order, 1 for registered and 0 for refused, so
    // labels and arguments must be changed together.
    QString line = QStringLiteral("测试热键 F11=%1 F10=%2 F12=%3 F9(便签)=%4 F8(待办)=%5 F7(便签回)=%6 F6(待办回)=%7 "
                                  "F5(工具箱)=%8 F4(工具箱回)=%9")
                       .arg(r(kDpiKeyBoxToOther))
                       .arg(r(kDpiKeyBoxToPrimary))
                       .arg(r(kDpiKeyDump))
                       .arg(r(kDpiKeyNoteToOther))
                       .arg(r(kDpiKeyTodoToOther))
                       .arg(r(kDpiKeyNoteBack))
                       .arg(r(kDpiKeyTodoBack))
                       .arg(r(kDpiKeyToolboxToOther))
                       .arg(r(kDpiKeyToolboxBack));
    line += QStringLiteral(" settingsF1=%1").arg(r(kDpiKeySettings));
    line += QStringLiteral(" 1(QMessageBox)=%1 2(QInputDialog)=%2 3(FeedbackDlg)=%3 4(RenameDlg)=%4")
                .arg(r(kDpiKeyMessageBox))
                .arg(r(kDpiKeyInput))
                .arg(r(kDpiKeyFeedback))
                .arg(r(kDpiKeyRename));
    line += QStringLiteral(" L(语言切换)=%1 M(挪到另一块屏)=%2 P(下拉层诊断)=%3 Q(测试菜单)=%4")
                .arg(r(kDpiKeyLanguage))
                .arg(r(kDpiKeyMoveDialog))
                .arg(r(kDpiKeyPopup))
                .arg(r(kDpiKeyMenu));
    dpiDiagLine(line);
}

// Only hands over function pointers; no key is registered until startTestHotkeys is called through
// them.
void installDpiDiagHooks()
{
    DpiDiagHooks hooks;
    hooks.startTestHotkeys = startDpiTestHotkeys;
    hooks.scaleLayoutMetrics = scaleLayoutMetrics;
    hooks.dumpTestDialog = dumpTestDialog;
    setDpiDiagHooks(hooks);
}
