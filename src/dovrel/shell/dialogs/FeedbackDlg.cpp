/*
 * Builds the feedback form, keeps its sizes and fonts in step with the scale of the monitor under
 * it, and turns the filled form into a JSON report. The constructor creates the widgets and then
 * calls applyScale, which needs them in place; moveEvent calls it again once the dialog has
 * settled at another scale. onSubmit checks the description, may add a diagnostics bundle, passes
 * the report to DVFeedbackQueue and closes, so the outcome of sending is not shown here. The
 * remaining code logs sizes and fonts for diagnosis.
 */
#include "dovrel/shell/dialogs/FeedbackDlg.h"

#include "dovrel/core/diag/DiagBundle.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/shell/feedback/DVFeedbackQueue.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "platform/gui/NestedLoop.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QPointer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Writes only while DOVREL_DPI_DIAG is set; its presence is enough, the value is not looked at.
void feedbackDlgDiag(const QString &line)
{
    if (qEnvironmentVariableIsSet("DOVREL_DPI_DIAG")) {
        diagLog(DiagCategory::Dpi, line);
    }
}

// The first positive value wins, in the order of the list. With 0, 0 and 1.5 the result is 1.5;
// with none positive it is 1.0, so the constructor always has a usable scale.
double resolveFeedbackScale()
{
    for (double s : {diagScaleOverride(), diagPointScale(), ScreenList::instance().primaryScale()}) {
        if (s > 0) {
            return s;
        }
    }
    return 1.0;
}

// -1 stands for a missing widget and, as Qt reports it, for a font sized in points instead of
// pixels.
int fontPx(const QWidget *w)
{
    return w ? w->font().pixelSize() : -1;
}

} // namespace

FeedbackDlg::FeedbackDlg(QWidget *parent)
    : DVQDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("反馈问题"));
    setWindowIcon(QIcon(QStringLiteral(":/dovrel/resource/feedback.png")));
    // The dialog's own scale hides the one inherited from DVBaseScale, so both are set together;
    // px reads the dialog's own.
    scale = DVBaseScale::scale = resolveFeedbackScale();
    resize(px(520), px(420));
    setFont(iconTitleFontPx(scale, 13));
    const QPoint cursor = QCursor::pos();
    feedbackDlgDiag(QStringLiteral("FEEDBACK open scale=%1 size=%2x%3 cursor=%4,%5")
                        .arg(scale, 0, 'g', 6)
                        .arg(width())
                        .arg(height())
                        .arg(cursor.x())
                        .arg(cursor.y()));

    auto *group = new QGroupBox(tr("请描述您遇到的问题或建议"), this);
    formLayout = new QFormLayout(group);
    typeList = new QComboBox(group);
    // The item data is the untranslated code that onSubmit sends as "type"; the visible text
    // travels separately, so the interface language does not change the code.
    typeList->addItem(tr("问题反馈"), QStringLiteral("issue"));
    typeList->addItem(tr("功能建议"), QStringLiteral("suggestion"));
    typeList->addItem(tr("其他"), QStringLiteral("other"));
    contactEdit = new QLineEdit(group);
    contactEdit->setPlaceholderText(tr("选填，便于回访（例如邮箱）"));
    formLayout->addRow(tr("反馈类型"), typeList);
    formLayout->addRow(tr("联系方式"), contactEdit);

    descriptionEdit = new QTextEdit(this);
    // A form: Tab goes on to the next control, as in the fields above.
    descriptionEdit->setTabChangesFocus(true);
    descriptionEdit->setPlaceholderText(
        tr("请输入问题描述（必填），例如：\n  1. 操作步骤\n  2. 期望结果\n  3. 实际结果\n  4. 出现频率"));
    tipLabel = new QLabel(tr("提交后窗口会立即关闭，内容在后台发送，结果用系统通知提醒；网络不通时先保存在本机，之后每天自动重试一次。"),
                          this);
    tipLabel->setWordWrap(true);
    tipLabel->setStyleSheet(QStringLiteral("color:#666666;"));
    attachBox = new QCheckBox(tr("附带诊断日志（提交时打包到配置目录 diag/bundles）"), this);
    attachBox->setChecked(true);

    buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    cancelButton = new QPushButton(tr("取消"), this);
    submitButton = new QPushButton(tr("提交"), this);
    submitButton->setDefault(true);
    buttonRow->addWidget(cancelButton);
    buttonRow->addWidget(submitButton);

    mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(group);
    mainLayout->addWidget(descriptionEdit, 1);
    mainLayout->addWidget(attachBox);
    mainLayout->addWidget(tipLabel);
    mainLayout->addLayout(buttonRow);

    connect(submitButton, &QPushButton::clicked, this, &FeedbackDlg::onSubmit);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Has to follow the creation of the layouts and fields, because applyScale uses them without
    // null checks.
    applyScale(scale);
    if (QAbstractItemView *view = typeList->view()) {
        // A combo box opens its list in a window of its own, so the Show event of that window
        // reaches the dialog only through a filter.
        if (QWidget *popup = view->window(); popup && popup != this) {
            popup->installEventFilter(this);
        }
    }
    descriptionEdit->setFocus();
}

FeedbackDlg::~FeedbackDlg() = default;

// Rounds to the nearest pixel, halves up: at scale 1.25, px(6) is floor(7.5 + 0.5) = 8 and px(9)
// is floor(11.25 + 0.5) = 11.
int FeedbackDlg::px(int n) const
{
    return static_cast<int>(std::floor(n * scale + 0.5));
}

// Works from the unscaled numbers, not from the current sizes, so repeated changes of monitor do
// not add up rounding errors. At 1.25 the dialog becomes 650 by 525.
void FeedbackDlg::applyScale(double newScale)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(newScale > 0)) {
        return;
    }
    scale = DVBaseScale::scale = newScale;
    const QFont f = iconTitleFontPx(scale, 13);
    setFont(f);
    // Runs before the group boxes get their bold font, since it sets the plain font on them too.
    for (QWidget *w : findChildren<QWidget *>()) {
        w->setFont(f);
    }
    // The style paints a group title in bold but measures its room in the
    // widget's font: a bold widget font makes both agree, so no title is cut.
    for (QGroupBox *group : findChildren<QGroupBox *>()) {
        QFont bold = f;
        bold.setBold(true);
        group->setFont(bold);
    }
    descriptionEdit->setMinimumHeight(px(180));
    for (QLayout *l : {static_cast<QLayout *>(mainLayout), static_cast<QLayout *>(buttonRow)}) {
        l->setContentsMargins(px(9), px(9), px(9), px(9));
        l->setSpacing(px(6));
    }
    formLayout->setContentsMargins(px(9), px(9), px(9), px(9));
    formLayout->setHorizontalSpacing(px(6));
    formLayout->setVerticalSpacing(px(6));
    layout()->invalidate();
    layout()->activate();
    resize(px(520), px(420));
    // Checks the size again once control is back in the event loop, in case layout work changed
    // it. The wanted size is computed when the timer fires, so it fits the latest scale; with the
    // dialog as context, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, this, [this] {
        const QSize want(px(520), px(420));
        if (size() != want) {
            resize(want);
        }
    });
    // Both one-line fields get the height of the new font plus 6 scaled pixels, so their text
    // still fits after a change of scale.
    const int h = px(6) + QFontMetrics(f).height();
    typeList->setFixedHeight(h);
    contactEdit->setFixedHeight(h);
    typeList->setFont(f);
    if (QAbstractItemView *view = typeList->view()) {
        view->setFont(f);
        view->doItemsLayout();
    }
    feedbackDlgDiag(QStringLiteral("FEEDBACK apply scale=%1 size=%2x%3 fontPx=%4 tipFontPx=%5 btnFontPx=%6 "
                                   "combo=%7x%8 edit=%9x%10")
                        .arg(scale, 0, 'g', 6)
                        .arg(width())
                        .arg(height())
                        .arg(font().pixelSize())
                        .arg(fontPx(tipLabel))
                        .arg(fontPx(submitButton))
                        .arg(typeList->width())
                        .arg(typeList->height())
                        .arg(contactEdit->width())
                        .arg(contactEdit->height()));
}

void FeedbackDlg::moveEvent(QMoveEvent *event)
{
    DVQDialog::moveEvent(event);
    moveSettle.moved(this, [this] {
        // The scale is taken at the dialog's centre, so a dialog lying across two monitors follows
        // the one that holds its middle.
        const double s = scaleAtGlobalPoint(mapToGlobal(rect().center()));
        // The tolerance is relative, about 1.25e-12 at scale 1.25, so rounding noise is no change.
        // Without this test a move within one monitor would run applyScale and set the size back
        // to its default.
        if (s > 0 && std::fabs(s - scale) > 1e-12 * std::max(std::fabs(s), std::fabs(scale))) {
            applyScale(s);
        }
    });
}

// Only observes: the event goes on to the base class in every case. The null test covers events
// that arrive before typeList exists.
bool FeedbackDlg::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *view = typeList ? typeList->view() : nullptr;
    if (event->type() == QEvent::Show && watched->isWidgetType() && view && watched == view->window()) {
        auto *popup = static_cast<QWidget *>(watched);
        feedbackDlgDiag(QStringLiteral("FEEDBACK popupShow popup=%1x%2 view=%3x%4 viewport=%5x%6 rowH=%7 items=%8 "
                                       "fontPx=%9")
                            .arg(popup->width())
                            .arg(popup->height())
                            .arg(view->width())
                            .arg(view->height())
                            .arg(view->viewport()->width())
                            .arg(view->viewport()->height())
                            .arg(view->sizeHintForRow(0))
                            .arg(typeList->count())
                            .arg(view->font().pixelSize()));
    }
    return DVQDialog::eventFilter(watched, event);
}

void FeedbackDlg::onSubmit()
{
    const QString description = descriptionEdit->toPlainText().trimmed();
    if (description.isEmpty()) {
        // The message box runs a nested event loop in which the dialog can be deleted, so its
        // members are touched afterwards only if it is still there.
        const QPointer<FeedbackDlg> alive(this);
        platform::box::warning(this, tr("反馈问题"), tr("问题描述不能为空。"), QMessageBox::Ok);
        if (alive) {
            descriptionEdit->setFocus();
        }
        return;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("type"), typeList->currentData().toString());
    payload.insert(QStringLiteral("type_text"), typeList->currentText());
    payload.insert(QStringLiteral("contact"), contactEdit->text().trimmed());
    payload.insert(QStringLiteral("description"), description);
    payload.insert(QStringLiteral("app_version"), buildVersion());
    payload.insert(QStringLiteral("product"), QCoreApplication::translate("GlobalStrings", "Dovrel"));
    payload.insert(QStringLiteral("os"), QSysInfo::prettyProductName());
    payload.insert(QStringLiteral("language"), QLocale().name());
    payload.insert(QStringLiteral("created_at"),
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    if (attachBox->isChecked()) {
        QString error;
        // A failed bundle does not hold up the report: the error is logged and the three
        // diag_bundle fields are left out. The payload carries the bundle's name, size and path,
        // not its content.
        const QString bundle = createDiagBundle(&error);
        if (!bundle.isEmpty()) {
            const QFileInfo info(bundle);
            payload.insert(QStringLiteral("diag_bundle"), info.fileName());
            payload.insert(QStringLiteral("diag_bundle_size"), static_cast<double>(info.size()));
            payload.insert(QStringLiteral("diag_bundle_path"), QDir::toNativeSeparators(info.absoluteFilePath()));
            diagLog(DiagCategory::App,
                    QStringLiteral("[feedback] submit with bundle=%1 size=%2").arg(info.fileName()).arg(info.size()));
        } else {
            diagLog(DiagCategory::App, QStringLiteral("[feedback] bundle failed: %1").arg(error));
        }
    } else {
        diagLog(DiagCategory::App, QStringLiteral("[feedback] submit without bundle"));
    }
    // Submit stores the report on disk before sending it and announces the result by its own
    // signal, so the dialog can close without waiting.
    DVFeedbackQueue::Instance().Submit(payload);
    accept();
}

void onFeedbackPopupShown(FeedbackDlg *dialog)
{
    if (!dialog) {
        return;
    }
    // In the logged line, -1 marks a value whose view or popup window is missing.
    QAbstractItemView *view = dialog->typeList->view();
    QWidget *popup = view ? view->window() : nullptr;
    feedbackDlgDiag(QStringLiteral("FEEDBACK popup dialogFontPx=%1 comboFontPx=%2 viewFontPx=%3 rowH=%4 popup=%5x%6 "
                                   "items=%7 scale=%8")
                        .arg(dialog->font().pixelSize())
                        .arg(dialog->typeList->font().pixelSize())
                        .arg(view ? view->font().pixelSize() : -1)
                        .arg(view ? view->sizeHintForRow(0) : -1)
                        .arg(popup ? popup->width() : -1)
                        .arg(popup ? popup->height() : -1)
                        .arg(dialog->typeList->count())
                        .arg(QString::number(dialog->scale, 'f', 2)));
    dialog->typeList->hidePopup();
}
