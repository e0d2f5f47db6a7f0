/*
 * Edits one user-defined tool in a modal dialog. ToolSettingDlg::edit() is the way in: it builds
 * the dialog from the tool, shows and places it, waits, and calls writeBack() only after an
 * accepted close, so a cancelled dialog leaves the tool as it was. Until then the fields hold the
 * only copy of the changes; the browse buttons just fill in fields, and tryAccept() keeps the
 * dialog open while the program path is blank. The two file pickers can be replaced for the whole
 * process by tests.
 */
#include "dovrel/shell/ToolSettingDlg.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/core/ui/UserFileFolders.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/NestedLoop.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

// While these are empty, the platform's own file dialogs are used.
ToolSettingDlg::Picker g_programPicker;
ToolSettingDlg::Picker g_folderPicker;

int scaled(int base, double scale)
{
    // Rounds to the nearest pixel, with halves going up for positive sizes: 9 at a scale of 1.5 is
    // 13.5 and gives 14.
    return int(std::lround(base * scale));
}

double dialogScale()
{
    double s = diagPointScale();
    // Written as !(s > 0) so that a NaN is refused along with zero and negative values. If the
    // primary screen's scale is no better, the result is 1.0.
    if (!(s > 0)) {
        s = ScreenList::instance().primaryScale();
    }
    return s > 0 ? s : 1.0;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    label->setWordWrap(true);
    return label;
}

// Centres the dialog on the available area of the screen that holds the
// centre of the parent's top-level frame.
void placeOverParent(QWidget *dialog, QWidget *parent)
{
    const QPoint anchor = parent->window()->frameGeometry().center();
    // There is no screen at the anchor when the parent's centre lies outside every screen, for
    // instance when it is dragged mostly off an edge; the primary screen serves then.
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // move() places the window including its frame, which is why the frame rectangle is centred
    // and not the client area.
    dialog->move(frame.topLeft());
}

} // namespace

// Adding the two widgets to the row's layout makes them children of the row, which in turn belongs
// to owner. The field takes the spare width and the button keeps its own.
QWidget *makeEditWithButton(QLineEdit *edit, QPushButton *button, QWidget *owner, double scale)
{
    auto *row = new QWidget(owner);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaled(6, scale));
    layout->addWidget(edit, 1);
    layout->addWidget(button, 0);
    return row;
}

void ToolSettingDlg::setProgramPickerForTest(Picker picker)
{
    g_programPicker = std::move(picker);
}

void ToolSettingDlg::setFolderPickerForTest(Picker picker)
{
    g_folderPicker = std::move(picker);
}

ToolSettingDlg::ToolSettingDlg(const ModuleTool &tool, double scale)
    : QDialog(nullptr)
{
    setWindowTitle(tr("工具设置"));
    setMinimumWidth(scaled(560, scale));
    QFont font = iconTitleFontPx(scale, 13);
    setFont(font);
    // Decided once, from the path the tool came with. It governs the start-up box, the hint under
    // it and what writeBack() stores for auto_start.
    webAddress_ = CModuleMgr::isWebAddress(tool.path);

    // The text crosses as UTF-8 here and back again in writeBack(), so names outside ASCII survive
    // the round trip.
    auto makeEdit = [this](const std::string &value, const QString &placeholder, const char *objectName) {
        auto *edit = new QLineEdit(QString::fromStdString(value), this);
        edit->setPlaceholderText(placeholder);
        edit->setObjectName(QLatin1String(objectName));
        return edit;
    };
    name_ = makeEdit(tool.name, tr("留空时使用程序文件名"), "nameEdit");
    path_ = makeEdit(tool.path, tr("完整路径，或 Modules 目录下的相对路径，例如 /Tool/Tool.exe"), "pathEdit");
    path_->setClearButtonEnabled(true);
    param_ = makeEdit(tool.param, tr("留空时使用 /startbymain"), "paramEdit");
    folder_ = makeEdit(tool.start_folder, tr("留空时使用程序所在目录"), "folderEdit");
    tips_ = makeEdit(tool.tips, tr("鼠标停在图标上时显示"), "tipsEdit");

    auto *browseProgram = new QPushButton(tr("浏览..."), this);
    browseProgram->setObjectName(QStringLiteral("browseProgram"));
    auto *browseFolder = new QPushButton(tr("浏览..."), this);
    browseFolder->setObjectName(QStringLiteral("browseFolder"));

    admin_ = new QCheckBox(tr("以管理员身份运行（会弹出 UAC 确认框）"), this);
    admin_->setObjectName(QStringLiteral("adminCheck"));
    admin_->setChecked(tool.admin);
    autoStart_ = new QCheckBox(tr("随程序启动（桌面启动时一起运行）"), this);
    autoStart_->setObjectName(QStringLiteral("autoStartCheck"));
    // A web address never starts with the program: the box is off, not a greyed-out tick.
    autoStart_->setChecked(tool.auto_start && !webAddress_);
    autoStart_->setEnabled(!webAddress_);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(scaled(6, scale));
    form->setVerticalSpacing(scaled(6, scale));
    form->addRow(tr("名称："), name_);
    form->addRow(tr("程序："), makeEditWithButton(path_, browseProgram, this, scale));
    form->addRow(tr("启动参数："), param_);
    form->addRow(tr("工作目录："), makeEditWithButton(folder_, browseFolder, this, scale));
    form->addRow(tr("备注："), tips_);
    form->addRow(admin_);
    form->addRow(hintLabel(tr("只有需要写注册表、修改系统设置的工具才需要勾选。"), this));
    form->addRow(autoStart_);
    // The hint names the reason when the box above it is disabled.
    QLabel *autoHint = hintLabel(webAddress_ ? tr("网址类的工具不能随程序启动。") : tr("桌面程序启动时自动运行这个工具。"), this);
    autoHint->setObjectName(QStringLiteral("autoStartHint"));
    form->addRow(autoHint);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    platform::tabButtonsAsShown(buttons);

    auto *outer = new QVBoxLayout(this);
    const int margin = scaled(9, scale);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(scaled(6, scale));
    outer->addLayout(form);
    outer->addWidget(buttons);

    // OK goes through tryAccept() and not straight to accept(), otherwise a blank path could be
    // saved. Cancel needs no check.
    connect(buttons, &QDialogButtonBox::accepted, this, &ToolSettingDlg::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseProgram, &QPushButton::clicked, this, &ToolSettingDlg::pickProgram);
    connect(browseFolder, &QPushButton::clicked, this, &ToolSettingDlg::pickFolder);

    // The rows with a browse button were put together after the fields were
    // made: Tab goes down the form as it reads, each browse button after its field.
    const QList<QWidget *> order{name_, path_, browseProgram, param_, folder_, browseFolder, tips_, admin_, autoStart_};
    // Each call links one neighbour to the next, so the pairs must run in list order: nine widgets
    // take eight calls. It has to come after the rows are built, when all the widgets are inside
    // this dialog.
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void ToolSettingDlg::tryAccept()
{
    // A path of spaces alone counts as blank. Nothing else is checked, so a path to a file that
    // does not exist is accepted.
    if (!path_->text().trimmed().isEmpty()) {
        accept();
        return;
    }
    platform::box::warning(this, tr("工具设置"), tr("请先填写或选择程序路径。"), QMessageBox::Ok);
    path_->setFocus();
}

void ToolSettingDlg::pickProgram()
{
    // Beside the program named, else in the user's folders (never the program's own folder).
    const QString start = userFilesStartPath(path_->text().trimmed());
    const QString caption = tr("选择程序");
    // Programs here mostly have no suffix, so every file is offered first.
    const QString filter = tr("所有文件 (*);;程序 (*.exe *.com *.bat *.cmd)");
    // A replaced picker gets the same caption, start path and filter as the platform dialog. An
    // empty result means nothing was chosen, and the field keeps its text.
    const QString chosen = g_programPicker ? g_programPicker(this, caption, start, filter)
                                           : platform::files::openFileName(this, caption, start, filter);
    if (!chosen.isEmpty()) {
        // Qt hands back forward slashes; on Windows C:/Tools/Sweep.exe is shown as
        // C:\Tools\Sweep.exe.
        path_->setText(QDir::toNativeSeparators(chosen));
    }
}

void ToolSettingDlg::pickFolder()
{
    const QString start = userFilesStartPath(folder_->text().trimmed());
    const QString caption = tr("选择工作目录");
    // Choosing a folder has no use for a filter, so a replaced picker gets an empty string in its
    // place.
    const QString chosen =
        g_folderPicker ? g_folderPicker(this, caption, start, QString())
                       : platform::files::existingDirectory(this, caption, start);
    if (!chosen.isEmpty()) {
        folder_->setText(QDir::toNativeSeparators(chosen));
    }
}

// Copies the fields, trimmed, into the tool; members of the tool not assigned here keep their
// values. Only a blank name is filled in, from the program path. Blank parameters and a blank
// folder are stored blank.
void ToolSettingDlg::writeBack(ModuleTool &tool) const
{
    const QString program = path_->text().trimmed();
    QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        // The file name without its last extension: "Tool.beta.exe" gives "Tool.beta".
        QString file = program;
        // QFileInfo takes a backslash as a separator only on Windows. With the slashes turned,
        // C:\Tools\Sweep.exe gives the name Sweep on other systems too. Only this copy changes;
        // the path is stored as typed.
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = QFileInfo(file).completeBaseName();
    }
    tool.name = name.toStdString();
    tool.path = program.toStdString();
    tool.param = param_->text().trimmed().toStdString();
    tool.start_folder = folder_->text().trimmed().toStdString();
    tool.tips = tips_->text().trimmed().toStdString();
    tool.admin = admin_->isChecked();
    tool.auto_start = webAddress_ ? false : autoStart_->isChecked();
}

// Returns true only when the dialog was accepted and the tool rewritten; a null tool gives false
// without opening anything. The tool must outlive the wait, because events are handled meanwhile
// and it is written to afterwards. The parent serves only for placing the dialog.
bool ToolSettingDlg::edit(QWidget *parent, ModuleTool *tool)
{
    if (!tool) {
        return false;
    }
    const double scale = dialogScale();
    ToolSettingDlg dialog(*tool, scale);
    if (dpiDiagEnabled()) {
        const QPoint cursor = QCursor::pos();
        diagLog(DiagCategory::Dpi, QStringLiteral("TOOLSETTING open scale=%1 minWidth=%2 cursor=%3,%4")
                                       .arg(scale)
                                       .arg(dialog.minimumWidth())
                                       .arg(cursor.x())
                                       .arg(cursor.y()));
    }
    // Modal before the first show: exec() on a visible window would not make it modal.
    dialog.setWindowModality(Qt::ApplicationModal);
    // Shown before it is sized and placed: the window's frame, which placeOverParent() centres by,
    // is not known until the window is on screen.
    dialog.show();
    dialog.adjustSize();
    if (parent) {
        placeOverParent(&dialog, parent);
    }
    dialog.raise();
    dialog.activateWindow();
    // Its own window without a parent, held here: nothing deletes it while
    // it waits. The program's end rejects it.
    if (platform::runDialog(&dialog) != QDialog::Accepted) {
        return false;
    }
    dialog.writeBack(*tool);
    return true;
}
