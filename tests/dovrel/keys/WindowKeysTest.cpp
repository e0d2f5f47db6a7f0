// Keys in the program's windows as a keyboard user meets them: Return in a
// field applies it and leaves the window open (or presses the window's OK
// where it has one), no button of a title band is ever a default button, and
// Tab moves a focus that can be seen through the controls in reading order.
// Each window leaves pictures under build/test-shots/keys-*.png.
#include "settings/SettingsTestSupport.h"

#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"
#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/hosted/GroupEditDialog.h"
#include "dovrel/settings/saver/SaverProgramConfig.h"
#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/ShutoffSchedule.h"
#include "dovrel/shell/ToolSettingDlg.h"
#include "dovrel/shell/dialogs/DlgQuit.h"
#include "dovrel/shell/dialogs/FeedbackDlg.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/FocusRing.h"
#include "support/ModalAnswerer.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString describe(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

class WindowKeysTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        env().setVar("DOVREL_SOUND_COMMAND", "/bin/true");
        // As every program with windows does at its start.
        platform::installFocusRing();
    }

    void TearDown() override
    {
        if (DVTimedShutoffDlg *open = timedShutoffDlg()) {
            open->runCommand(50);
        }
        platform::uninstallFocusRing();
        settingstest::SettingsCentreTest::TearDown();
    }

    // Presses Return in every field of `area` (typing `typed` first where
    // given) and expects `window` to stay open; a picture of each page.
    void expectReturnKeeps(QWidget *window, QWidget *area, const QString &shot,
                           const QHash<QWidget *, QString> &typed = {})
    {
        const QList<QWidget *> fields = dvtest::returnFields(area);
        for (QWidget *field : fields) {
            field->setFocus(Qt::TabFocusReason);
            dvtest::settleWindows();
            ASSERT_EQ(QApplication::focusWidget(), field) << describe(field).toStdString();
            if (typed.contains(field)) {
                if (auto *edit = qobject_cast<QLineEdit *>(field)) {
                    edit->selectAll();
                } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(field)) {
                    spin->selectAll();
                }
                dvtest::typeText(window, typed.value(field));
            }
            dvtest::pressKey(window, Qt::Key_Return);
            EXPECT_TRUE(window->isVisible()) << "Return in " << describe(field).toStdString() << " closed "
                                             << shot.toStdString();
            if (!window->isVisible()) {
                ASSERT_TRUE(dvtest::showActive(window));
            }
        }
        settingstest::saveTestShot(window, QStringLiteral("keys-return-") + shot);
    }
};

// The rows of the settings centre whose fields the user typed into
// are among those pressed; every field of every page keeps the window.
TEST_F(WindowKeysTest, ReturnInEverySettingsFieldKeepsTheSettingsCentre)
{
    dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->exec();
    ASSERT_TRUE(dvtest::showActive(dlg));
    EXPECT_TRUE(dvtest::defaultButtonProblems(dlg, nullptr).isEmpty())
        << joined(dvtest::defaultButtonProblems(dlg, nullptr));
    auto *close = dlg->findChild<QPushButton *>(QStringLiteral("titleClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(platform::isTitleBandButton(close));

    // With no field focused at all, Return does nothing either.
    dlg->navList->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());

    DeskSettingsDlg *desk = dlg->deskSettings;
    const QString webRoot = QString::fromStdString(env().path("web-root"));
    QDir().mkpath(webRoot);
    const QHash<QWidget *, QString> typed{{desk->webFolderEdit, webRoot},
                                          {desk->saverWaitSpin, QStringLiteral("15")},
                                          {desk->rdpPortEdit, QStringLiteral("3390")}};
    QStringList hotkeysBefore;
    for (int i = 0; i < kHotkeyCount; ++i) {
        hotkeysBefore << dataConfig()->GetHotkey(HotkeyId(i));
    }
    QSet<QWidget *> pressed;
    for (int row = 0; row < dlg->navList->count(); ++row) {
        dlg->navList->setCurrentRow(row);
        dvtest::settleWindows();
        QWidget *page = dlg->pages->currentWidget();
        for (QWidget *field : dvtest::returnFields(page)) {
            pressed.insert(field);
        }
        expectReturnKeeps(dlg, page, QStringLiteral("settings-row%1").arg(row), typed);
        EXPECT_TRUE(dvtest::defaultButtonProblems(dlg, nullptr).isEmpty())
            << "row " << row << ": " << joined(dvtest::defaultButtonProblems(dlg, nullptr));
    }
    for (QWidget *named : typed.keys()) {
        EXPECT_TRUE(pressed.contains(named)) << describe(named).toStdString() << " was not reached";
    }
    // Return in a hot-key editor is no hot key: every row keeps its key.
    for (int i = 0; i < dlg->hotkeyEdits.size(); ++i) {
        EXPECT_TRUE(pressed.contains(dlg->hotkeyEdits.at(i))) << "hot-key row " << i << " was not reached";
    }
    ASSERT_TRUE(dvtest::showActive(dlg));
    dlg->navList->setFocus(Qt::TabFocusReason); // a recording ends when its editor loses the focus
    dvtest::settleWindows();
    for (int i = 0; i < kHotkeyCount; ++i) {
        EXPECT_EQ(dataConfig()->GetHotkey(HotkeyId(i)), hotkeysBefore.at(i)) << "hot-key row " << i;
    }
    // What was typed before Return was applied.
    EXPECT_EQ(dovrel::SaverProgramConfig::read().webRoot, webRoot);
    EXPECT_EQ(desk->saverWaitSpin->value(), 15);
    EXPECT_TRUE(dlg->isVisible());
}

// A focused push button still answers Return by pressing itself, and Escape
// still closes the window.
TEST_F(WindowKeysTest, ReturnPressesTheFocusedButtonAndEscapeCloses)
{
    dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->exec();
    ASSERT_TRUE(dvtest::showActive(dlg));
    dlg->navList->setCurrentRow(0);
    dvtest::settleWindows();
    QPushButton *button = nullptr;
    for (QPushButton *b : dlg->pages->currentWidget()->findChildren<QPushButton *>()) {
        if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) {
            button = b;
            break;
        }
    }
    ASSERT_NE(button, nullptr);
    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(dlg, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(dlg->isVisible());
    dlg->navList->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
}

// Escape in any of the hot-key editors closes the settings centre, as it does
// from every other control, and is never recorded as a hot key.
TEST_F(WindowKeysTest, EscapeInEveryHotkeyEditorClosesTheSettingsCentre)
{
    for (int row = 0; row < kHotkeyCount; ++row) {
        BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
        dlg->exec();
        ASSERT_TRUE(dvtest::showActive(dlg));
        dlg->navList->setCurrentRow(dlg->hotkeyRow);
        dvtest::settleWindows();
        ASSERT_EQ(dlg->hotkeyEdits.size(), kHotkeyCount);
        QKeySequenceEdit *editor = dlg->hotkeyEdits.at(row);
        const QKeySequence before = editor->keySequence();
        editor->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), editor) << row;
        dvtest::pressKey(dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible()) << "row " << row;
        EXPECT_EQ(editor->keySequence(), before) << "row " << row;
    }
    for (int i = 0; i < kHotkeyCount; ++i) {
        const QString stored = dataConfig()->GetHotkey(HotkeyId(i));
        EXPECT_FALSE(stored.contains(QStringLiteral("Esc"))) << i << " " << stored.toStdString();
    }
}

// Windows and dialogs with a title band of their own, or an OK of their own:
// Return in a field keeps the window, or presses its OK.
struct ReturnCase {
    const char *name;
    // Makes the window; `ok` gets its OK button where it has one.
    std::function<QWidget *(QPushButton *&ok)> make;
};

class ReturnTableTest : public WindowKeysTest, public testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnTableTest, ReturnKeepsTheWindowOrPressesItsOk)
{
    QPushButton *ok = nullptr;
    std::unique_ptr<QWidget> window(GetParam().make(ok));
    // Message boxes the fields open are answered; the window under test is not.
    QWidget *under = window.get();
    dvtest::ModalAnswerer answerer(
        [under](QWidget *w) {
            if (w != under) {
                dvtest::ModalAnswerer::rejectDialog()(w);
            }
        },
        dvtest::ModalAnswerer::closeMenu());
    ASSERT_TRUE(dvtest::showActive(window.get()));
    const QString name = QString::fromLatin1(GetParam().name);
    EXPECT_TRUE(dvtest::defaultButtonProblems(window.get(), ok).isEmpty())
        << joined(dvtest::defaultButtonProblems(window.get(), ok));
    if (!ok) {
        expectReturnKeeps(window.get(), window.get(), name);
        // Also with the focus on whatever control takes it first.
        window->setFocus();
        dvtest::pressKey(window.get(), Qt::Key_Tab);
        if (!qobject_cast<QAbstractButton *>(QApplication::focusWidget())) {
            dvtest::pressKey(window.get(), Qt::Key_Return);
            EXPECT_TRUE(window->isVisible());
        }
        return;
    }
    // Return in the first field (else on the first control) presses OK.
    QSignalSpy pressed(ok, &QPushButton::clicked);
    const QList<QWidget *> fields = dvtest::returnFields(window.get());
    if (!fields.isEmpty()) {
        fields.first()->setFocus(Qt::TabFocusReason);
    } else {
        dvtest::pressKey(window.get(), Qt::Key_Tab);
        ASSERT_FALSE(qobject_cast<QPushButton *>(QApplication::focusWidget()))
            << "the first control is a button; Return would press it";
    }
    settingstest::saveTestShot(window.get(), QStringLiteral("keys-return-") + name);
    dvtest::pressKey(window.get(), Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1) << name.toStdString();
}

const ReturnCase kReturnCases[] = {
    {"clean", [](QPushButton *&) -> QWidget * { return new CleanWindow; }},
    {"clean-browsers", [](QPushButton *&) -> QWidget * { return new BrowserCleanDialog; }},
    {"clean-agents", [](QPushButton *&) -> QWidget * { return new AgentCleanDialog; }},
    {"group-edit",
     [](QPushButton *&ok) -> QWidget * {
         auto *dialog = new GroupEditDialog(QStringLiteral("文档"), false, {QStringLiteral("txt")}, 1.0, nullptr);
         for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
             if (b->text() == QStringLiteral("确定")) {
                 ok = b;
             }
         }
         return dialog;
     }},
    {"quit",
     [](QPushButton *&ok) -> QWidget * {
         auto *dialog = new DlgQuit;
         ok = dialog->btn_ok;
         return dialog;
     }},
    {"feedback",
     [](QPushButton *&ok) -> QWidget * {
         auto *dialog = new FeedbackDlg;
         ok = dialog->submitButton;
         return dialog;
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, ReturnTableTest, testing::ValuesIn(kReturnCases),
                         [](const testing::TestParamInfo<ReturnCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// In a dialog with an OK, a field whose Return has a job of its own does that
// job and keeps the dialog: Return in the extension field adds the extension.
TEST_F(WindowKeysTest, ReturnInTheExtensionFieldAddsWithoutClosing)
{
    GroupEditDialog dialog(QStringLiteral("文档"), false, {QStringLiteral("txt")}, 1.0, nullptr);
    ASSERT_TRUE(dvtest::showActive(&dialog));
    dialog.inputField->setFocus(Qt::TabFocusReason);
    dvtest::typeText(&dialog, QStringLiteral("md"));
    dvtest::pressKey(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    QStringList rows;
    for (int i = 0; i < dialog.extensionList->count(); ++i) {
        rows << dialog.extensionList->item(i)->text();
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral(".txt"), QStringLiteral(".md")}));
    // Return in the name field is the dialog's OK.
    dialog.nameField->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

// The tool settings run modally: Tab goes through them in reading order with
// the focus shown, and Return in a field is their OK.
TEST_F(WindowKeysTest, ToolSettingsTabAndReturn)
{
    ModuleTool tool;
    tool.name = "记事本";
    tool.path = "/bin/true";
    QStringList problems;
    bool acted = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || acted || !dialog->inherits("ToolSettingDlg")) {
            return;
        }
        acted = true;
        poll.stop();
        if (!dvtest::showActive(dialog)) {
            problems << QStringLiteral("the dialog is not active");
            dialog->reject();
            return;
        }
        QPushButton *ok = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("确定")) {
                ok = b;
            }
        }
        problems << dvtest::defaultButtonProblems(dialog, ok);
        problems << dvtest::tabWalkProblems(dialog, 20, QStringLiteral("keys-tab-tool-setting"));
        const QList<QWidget *> fields = dvtest::returnFields(dialog);
        if (fields.isEmpty()) {
            problems << QStringLiteral("no field");
            dialog->reject();
            return;
        }
        fields.first()->setFocus(Qt::TabFocusReason);
        dvtest::pressKey(dialog, Qt::Key_Return);
        if (dialog->isVisible()) {
            problems << QStringLiteral("Return in a field did not press OK");
            dialog->reject();
        }
    });
    poll.start();
    EXPECT_TRUE(ToolSettingDlg::edit(nullptr, &tool));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(problems.isEmpty()) << joined(problems);
}

// The timed-shutdown window is built from a layout: its header's close button
// is the title band's, its panel's buttons take the focus.
TEST_F(WindowKeysTest, TimedShutdownHeaderButtonIsTheTitleBands)
{
    showTimedShutoffDlg(nullptr);
    DVTimedShutoffDlg *dlg = timedShutoffDlg();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dvtest::showActive(dlg));
    EXPECT_TRUE(platform::isTitleBandButton(dlg->control(50)));
    EXPECT_EQ(dlg->control(50)->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(dlg->control(1910)->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(dvtest::defaultButtonProblems(dlg, nullptr).isEmpty());
    // Tab goes from the choice of days over the arrows (row by row) to the
    // save button and round.
    for (int panel : {1000, 2000, 3000}) {
        dlg->control(panel)->setVisible(panel == 1000);
    }
    dvtest::settleWindows();
    QList<QWidget *> visited;
    const QStringList problems = dvtest::tabWalkProblems(dlg, 10, QStringLiteral("keys-tab-shutoff"), &visited);
    EXPECT_TRUE(problems.isEmpty()) << joined(problems);
    for (int id : {1200, 1300, 1400, 1500, 1910}) {
        EXPECT_TRUE(visited.contains(dlg->control(id))) << id;
    }
    // Space on an arrow sets the time as a click does.
    const auto digit = [dlg](int id) { return dlg->digit(id); };
    const int minuteTens = digit(1800);
    const int minuteOnes = digit(1850);
    dlg->control(1400)->setFocus(Qt::TabFocusReason);
    dvtest::pressKey(dlg, Qt::Key_Space);
    EXPECT_EQ((digit(1800) * 10 + digit(1850)) % 60, (minuteTens * 10 + minuteOnes + 1) % 60);
}

// Escape closes the timed-shutdown window as its close button does, from the
// window and from its controls, and changes nothing: a time set with the
// arrows and not saved is not taken.
TEST_F(WindowKeysTest, EscapeClosesTheTimedShutdownWindowAndChangesNothing)
{
    const std::array<std::uint8_t, 32> before = shutoffSchedule().toBytes();
    for (int focus : {0, 1200}) {
        showTimedShutoffDlg(nullptr);
        DVTimedShutoffDlg *dlg = timedShutoffDlg();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dvtest::showActive(dlg));
        if (focus != 0) {
            dlg->control(focus)->setFocus(Qt::TabFocusReason);
            dvtest::pressKey(dlg, Qt::Key_Space); // the hour goes up
        }
        settingstest::saveTestShot(dlg, QStringLiteral("keys-escape-shutoff-%1").arg(focus));
        dvtest::pressKey(dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible()) << "focus on " << focus;
        EXPECT_EQ(timedShutoffDlg(), nullptr);
        EXPECT_EQ(shutoffSchedule().toBytes(), before);
    }
}

// Tab through the settings centre's pages: the focus shows at every press,
// from the navigation list on down each page.
TEST_F(WindowKeysTest, TabShowsTheFocusThroughTheSettingsCentre)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->exec();
    ASSERT_TRUE(dvtest::showActive(dlg));
    // The first press already shows the focus (the first two did not).
    dvtest::pressKey(dlg, Qt::Key_Tab);
    QWidget *first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(platform::focusRingOf(first), nullptr) << describe(first).toStdString();
    for (int row : {0, 2, 3, 6}) {
        dlg->navList->setCurrentRow(row);
        dlg->navList->setFocus(Qt::TabFocusReason);
        dvtest::settleWindows();
        QList<QWidget *> visited;
        const QStringList problems =
            dvtest::tabWalkProblems(dlg, 40, QStringLiteral("keys-tab-settings-row%1").arg(row), &visited);
        EXPECT_TRUE(problems.isEmpty()) << "row " << row << ":\n" << joined(problems);
        EXPECT_GE(visited.size(), 3) << "row " << row;
    }
}

struct TabCase {
    const char *name;
    std::function<QWidget *()> make;
};

class TabTableTest : public WindowKeysTest, public testing::WithParamInterface<TabCase> {};

// The cleaning windows measure on a worker as they open and keep their
// controls disabled until it is done: on a busy machine a walk started
// earlier finds only the one control left enabled.
bool measuringDone(QWidget *window)
{
    if (auto *dialog = dynamic_cast<AppDataDialog *>(window)) {
        return !dialog->isScanning();
    }
    if (auto *clean = qobject_cast<CleanWindow *>(window)) {
        return !clean->isScanning();
    }
    return true;
}

TEST_P(TabTableTest, TabShowsTheFocusInReadingOrder)
{
    std::unique_ptr<QWidget> window(GetParam().make());
    ASSERT_TRUE(dvtest::showActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return measuringDone(window.get()); }, 60000));
    dvtest::settleWindows();
    QList<QWidget *> visited;
    const QStringList problems =
        dvtest::tabWalkProblems(window.get(), 60, QStringLiteral("keys-tab-") + QLatin1String(GetParam().name), &visited);
    EXPECT_TRUE(problems.isEmpty()) << joined(problems);
    EXPECT_GE(visited.size(), 2);
}

const TabCase kTabCases[] = {
    {"clean", []() -> QWidget * { return new CleanWindow; }},
    {"clean_agents", []() -> QWidget * { return new AgentCleanDialog; }},
    {"quit", []() -> QWidget * { return new DlgQuit; }},
    {"feedback", []() -> QWidget * { return new FeedbackDlg; }},
    {"group_edit",
     []() -> QWidget * {
         return new GroupEditDialog(QStringLiteral("文档"), false, {QStringLiteral("txt")}, 1.0, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, TabTableTest, testing::ValuesIn(kTabCases),
                         [](const testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

// The program's other windows and dialogs: Escape from the window and from
// the first control Tab reaches closes each one.
class EscapeTableTest : public WindowKeysTest, public testing::WithParamInterface<TabCase> {};

TEST_P(EscapeTableTest, EscapeClosesTheWindow)
{
    for (bool tab : {false, true}) {
        std::unique_ptr<QWidget> window(GetParam().make());
        ASSERT_TRUE(dvtest::showActive(window.get()));
        if (tab) {
            dvtest::pressKey(window.get(), Qt::Key_Tab);
        }
        const std::string focus = QApplication::focusWidget() ? describe(QApplication::focusWidget()).toStdString() : "";
        dvtest::pressKey(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << GetParam().name << " with the focus on " << focus;
    }
}

std::vector<TabCase> escapeCases()
{
    std::vector<TabCase> cases(std::begin(kTabCases), std::end(kTabCases));
    cases.push_back({"clean_browsers", []() -> QWidget * { return new BrowserCleanDialog; }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Windows, EscapeTableTest, testing::ValuesIn(escapeCases()),
                         [](const testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

} // namespace
