// The hot-key page of the settings centre: one row per system-wide hot key,
// each change applied at once through the settings store.
#include "dovrel/settings/BoxSettingsDlg.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/ui/DlgAutoClose2.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "platform/gui/GlobalHotkey.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Set on an editor from the first key press of a recording until it ends.
const char *const kRecording = "dvHotkeyRecording";

void setHotkeyPlaceholder(QKeySequenceEdit *editor)
{
    if (auto *line = editor->findChild<QLineEdit *>()) {
        line->setPlaceholderText(BoxSettingsDlg::tr("点击后按下组合键"));
    }
}

QKeySequence storedHotkey(HotkeyId id)
{
    return QKeySequence::fromString(dataConfig()->GetHotkey(id), QKeySequence::PortableText);
}

} // namespace

QStringList hotkeyNames()
{
    return {BoxSettingsDlg::tr("整理桌面"), BoxSettingsDlg::tr("添加便签"), BoxSettingsDlg::tr("待办清单"),
            BoxSettingsDlg::tr("天气"),     BoxSettingsDlg::tr("热点资讯"), BoxSettingsDlg::tr("工具箱"),
            BoxSettingsDlg::tr("系统清理")};
}

void bumpFontSize(QWidget *widget, int step)
{
    if (!widget) {
        return;
    }
    QFont font = widget->font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + step);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() + 1);
    }
    widget->setFont(font);
}

void BoxSettingsDlg::BuildHotkeyPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    hotkeyGroup = new QGroupBox(tr("全局快捷键"), page);
    auto *form = new QFormLayout(hotkeyGroup);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(qRound(16 * scale));
    form->setVerticalSpacing(qRound(10 * scale));

    const QStringList names = hotkeyNames();
    const int rows = std::min(kHotkeyCount, static_cast<int>(names.size()));
    for (int i = 0; i < rows; ++i) {
        const auto id = static_cast<HotkeyId>(i);
        auto *label = new QLabel(names.at(i), hotkeyGroup);
        auto *editor = new QKeySequenceEdit(storedHotkey(id), hotkeyGroup);
        editor->setMinimumWidth(qRound(200 * scale));
        setHotkeyPlaceholder(editor);
        auto *clear = new QPushButton(tr("清除"), hotkeyGroup);
        clear->setMaximumWidth(qRound(70 * scale));
        auto *field = new QHBoxLayout;
        field->setContentsMargins(0, 0, 0, 0);
        field->addWidget(editor, 1);
        field->addWidget(clear);
        form->addRow(label, field);
        hotkeyLabels << label;
        hotkeyEdits << editor;
        hotkeyClearButtons << clear;

        connect(clear, &QPushButton::clicked, this, [editor] {
            editor->setKeySequence(QKeySequence());
            setHotkeyPlaceholder(editor);
        });
        connect(editor, &QKeySequenceEdit::keySequenceChanged, this,
                [this, id, editor](const QKeySequence &sequence) {
                    // The editor empties itself when a new recording starts; the
                    // key in effect stays until the recording ends.
                    if (sequence.isEmpty() && editor->property(kRecording).toBool()) {
                        return;
                    }
                    editor->setProperty(kRecording, false);
                    ApplyHotkey(id, editor, sequence);
                });
        connect(editor, &QKeySequenceEdit::editingFinished, editor, [editor] { editor->setProperty(kRecording, false); });
        editor->installEventFilter(this);
    }

    hotkeyHint = new QLabel(tr("按退格键或点击“清除”按钮可取消该快捷键"), page);
    hotkeyHint->setWordWrap(true);
    hotkeyHint->setStyleSheet(QStringLiteral("color:#6B7280;"));
    bumpFontSize(hotkeyHint, 1);

    layout->addWidget(hotkeyGroup);
    layout->addWidget(hotkeyHint);
    layout->addStretch();
    hotkeyRow = 2;
    // The row it really took (row 1 when the page builder added nothing).
    if (QListWidgetItem *item = addNavPage(page, tr("快捷键"), hotkeyRow, kNavIconHotkeys)) {
        hotkeyRow = navList->row(item);
    }
}

namespace {

// The next (or previous) control after `editor` that Tab would reach.
void moveFocusFrom(QWidget *editor, bool forward)
{
    QWidget *w = editor;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == editor) {
            return;
        }
        if (editor->isAncestorOf(w) || w->focusProxy() || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus) || w->window() != editor->window()) {
            continue;
        }
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

} // namespace

bool BoxSettingsDlg::hotkeyEditorEvent(QKeySequenceEdit *editor, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Tab leaves the editor as it leaves every other control; it is no hot key.
        moveFocusFrom(editor, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Escape is never recorded: it closes the window, as everywhere else.
        editor->setProperty(kRecording, false);
        QCoreApplication::sendEvent(editor->window(), event);
        return true;
    }
    if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && !editor->property(kRecording).toBool()) {
        // Backspace removes the hot key, as the hint below the rows says.
        editor->setKeySequence(QKeySequence());
        setHotkeyPlaceholder(editor);
        return true;
    }
    editor->setProperty(kRecording, true);
    return false;
}

void BoxSettingsDlg::ApplyHotkey(HotkeyId id, QKeySequenceEdit *editor, const QKeySequence &sequence)
{
    const QString text = sequence.toString(QKeySequence::PortableText);
    const bool combination = sequence.isEmpty() || platform::isGlobalHotkeyCombination(sequence);
    if (combination && dataConfig()->SetHotkey(id, text)) {
        return;
    }
    // A bare key would be taken from every other program; another program
    // may hold the combination: say so and show the key still in effect.
    // The notice stands beside the field, never over the key it shows.
    const QWidget *anchor = editor;
    if (combination) {
        new DlgAutoClose2(anchor);
    } else {
        new DlgAutoClose2(tr("请按带 Ctrl、Alt 或 Super 的组合键或功能键"), anchor);
    }
    {
        const QSignalBlocker blocker(editor);
        editor->setKeySequence(storedHotkey(id));
    }
    setHotkeyPlaceholder(editor);
}

void BoxSettingsDlg::retranslateHotkeyPage()
{
    if (hotkeyGroup) {
        hotkeyGroup->setTitle(tr("全局快捷键"));
    }
    if (hotkeyHint) {
        hotkeyHint->setText(tr("按退格键或点击“清除”按钮可取消该快捷键"));
    }
    for (QPushButton *button : hotkeyClearButtons) {
        button->setText(tr("清除"));
    }
    for (QKeySequenceEdit *editor : hotkeyEdits) {
        setHotkeyPlaceholder(editor);
    }
    const QStringList names = hotkeyNames();
    for (int i = 0; i < std::min(names.size(), hotkeyLabels.size()); ++i) {
        hotkeyLabels.at(i)->setText(names.at(i));
    }
    if (navList && hotkeyRow >= 0 && hotkeyRow < navList->count()) {
        navList->item(hotkeyRow)->setText(tr("快捷键"));
    }
}
