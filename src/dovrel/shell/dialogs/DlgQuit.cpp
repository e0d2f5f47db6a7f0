#include "dovrel/shell/dialogs/DlgQuit.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "platform/gui/DialogKeys.h"
#include "platform/process/Process.h"
#include "platform/shell/Autostart.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

DlgQuit *g_openQuit = nullptr;

int quitRound(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// The program's own autostart entry: the application name and the running program.
std::string quitAutostartName()
{
    const QString name = QCoreApplication::applicationName();
    return (name.isEmpty() ? QStringLiteral("Dovrel") : name).toStdString();
}

QFont quitFormFont(bool bold)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setBold(bold);
    return font;
}

const char *const kQuitStyle =
    "QWidget{background:transparent;color:rgb(234,238,246);}"
    "QDialog#DlgQuit{background:rgb(46,50,58);border:1px solid rgb(92,98,112);}"
    "QLabel#label_3{color:rgb(166,174,190);}";
const char *const kQuitOkStyle =
    "QPushButton{background:rgb(64,104,158);border:1px solid rgb(96,140,196);border-radius:4px;color:rgb(240,244,250);}"
    "QPushButton:hover{background:rgb(80,122,180);border-color:rgb(112,156,212);}"
    "QPushButton:pressed{background:rgb(52,86,132);border-color:rgb(78,114,166);}";
const char *const kQuitCancelStyle =
    "QPushButton{background:rgb(62,68,80);border:1px solid rgb(96,104,120);border-radius:4px;color:rgb(226,231,240);}"
    "QPushButton:hover{background:rgb(78,85,99);border-color:rgb(114,123,142);}"
    "QPushButton:pressed{background:rgb(52,57,68);border-color:rgb(84,91,106);}";

} // namespace

DlgQuit *DlgQuit::openDialog()
{
    return g_openQuit;
}

DlgQuit::DlgQuit()
{
    g_openQuit = this;
    setupForm();
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowOpacity(0.96);
    frame->installEventFilter(this);
    dragging = false;

    checkBox->setChecked(platform::Autostart::isEnabled(quitAutostartName()));
    connect(checkBox, &QCheckBox::toggled, this, [](bool on) {
        if (on) {
            platform::Autostart::enable(quitAutostartName(), platform::ownExecutablePath());
        } else {
            platform::Autostart::disable(quitAutostartName());
        }
    });
    checkBox_no_confirm->setChecked(!dataConfig()->GetQuitConfirm());
    connect(checkBox_no_confirm, &QCheckBox::toggled, this, [](bool on) { dataConfig()->SetQuitConfirm(!on); });

    recordBaseMetrics();
    updateScaleFromScreen();
    applyScale();
}

DlgQuit::~DlgQuit()
{
    if (g_openQuit == this) {
        g_openQuit = nullptr;
    }
}

void DlgQuit::setupForm()
{
    setObjectName(QStringLiteral("DlgQuit"));
    resize(275, 186);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Dialog"));
    setStyleSheet(QString::fromLatin1(kQuitStyle));

    auto *verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setSpacing(5);
    verticalLayout_2->setContentsMargins(5, 2, 5, 5);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setMinimumHeight(30);
    frame->setMaximumHeight(30);
    frame->setStyleSheet(QStringLiteral("QFrame#frame{border-bottom:1px solid rgb(70,76,90);}"));
    auto *horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(5, 0, 5, 5);
    label_icon = new QLabel(frame);
    label_icon->setFixedSize(16, 16);
    label_icon->setStyleSheet(QStringLiteral("border-image: url(:/dovrel/resource/ico/main.png);"));
    label_head = new QLabel(tr("Dovrel"), frame);
    label_head->setMinimumHeight(25);
    label_head->setMaximumHeight(25);
    label_head->setFont(quitFormFont(false));
    btn_close = new QPushButton(frame);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setFixedSize(25, 25);
    btn_close->setFont(quitFormFont(false));
    btn_close->setText(QStringLiteral("×"));
    btn_close->setStyleSheet(QStringLiteral("QPushButton{border:none;border-image:url(:/dovrel/resource/settings/close.png);}"
                                            "QPushButton:hover{border-image:url(:/dovrel/resource/settings/closeAc.png);}"));
    horizontalLayout->addWidget(label_icon);
    horizontalLayout->addWidget(label_head);
    horizontalLayout->addStretch(1);
    horizontalLayout->addWidget(btn_close);
    verticalLayout_2->addWidget(frame, 1);

    auto *horizontalLayout_2 = new QHBoxLayout;
    label = new QLabel(this);
    label->setFixedSize(50, 50);
    label->setFont(quitFormFont(false));
    label->setStyleSheet(QStringLiteral("border-image: url(:/dovrel/resource/quit/waring.png);"));
    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setSpacing(5);
    const int side = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    verticalLayout->setContentsMargins(side, 5, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 5);
    label_2 = new QLabel(tr("确定退出Dovrel"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setFont(quitFormFont(true));
    label_3 = new QLabel(tr("整洁的桌面，便签、天气和热点资讯等功能都将无法使用"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setWordWrap(true);
    label_3->setFont(quitFormFont(false));
    verticalLayout->addWidget(label_2, 1);
    verticalLayout->addWidget(label_3, 2);
    horizontalLayout_2->addWidget(label);
    horizontalLayout_2->addLayout(verticalLayout);
    verticalLayout_2->addLayout(horizontalLayout_2, 3);

    frame_2 = new QFrame(this);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFrameShape(QFrame::NoFrame);
    frame_2->setMinimumHeight(60);
    frame_2->setMaximumHeight(60);
    frame_2->setStyleSheet(QStringLiteral("QFrame#frame_2{border-top:1px solid rgb(230,230,230);}"));
    auto *horizontalLayout_4 = new QHBoxLayout(frame_2);
    horizontalLayout_4->setSpacing(5);
    horizontalLayout_4->setContentsMargins(0, 5, 0, 0);
    checkBox = new QCheckBox(tr("设置开机自启"), frame_2);
    checkBox->setFont(quitFormFont(false));
    checkBox_no_confirm = new QCheckBox(tr("不再显示"), frame_2);
    checkBox_no_confirm->setFont(quitFormFont(false));
    auto *horizontalLayout_3 = new QHBoxLayout;
    const int top = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    horizontalLayout_3->setContentsMargins(5, top, 5, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    btn_ok = new QPushButton(tr("确认"), frame_2);
    btn_ok->setFixedSize(60, 20);
    btn_ok->setFont(quitFormFont(false));
    btn_ok->setStyleSheet(QString::fromLatin1(kQuitOkStyle));
    btn_cancel = new QPushButton(tr("取消"), frame_2);
    btn_cancel->setFixedSize(60, 20);
    btn_cancel->setFont(quitFormFont(false));
    btn_cancel->setStyleSheet(QString::fromLatin1(kQuitCancelStyle));
    horizontalLayout_3->addWidget(btn_ok);
    horizontalLayout_3->addWidget(btn_cancel);
    horizontalLayout_4->addWidget(checkBox, 2);
    horizontalLayout_4->addWidget(checkBox_no_confirm, 3);
    horizontalLayout_4->addLayout(horizontalLayout_3);
    verticalLayout_2->addWidget(frame_2, 1);

    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    // Return confirms, Escape cancels; the title band's close is the mouse's.
    platform::markTitleBandButton(btn_close);
    btn_ok->setDefault(true);
}

void DlgQuit::recordBaseMetrics()
{
    if (metricsRecorded) {
        return;
    }
    metricsRecorded = true;
    for (QWidget *w : findChildren<QWidget *>()) {
        baseMinimumSizes.insert(w, w->minimumSize());
        baseMaximumSizes.insert(w, w->maximumSize());
    }
    for (QLayout *l : findChildren<QLayout *>()) {
        baseMargins.insert(l, l->contentsMargins());
        baseSpacings.insert(l, l->spacing());
    }
}

bool DlgQuit::updateScaleFromScreen()
{
    const QPoint centre = mapToGlobal(QPoint((width() - 1) / 2, (height() - 1) / 2));
    const double s = scaleAtGlobalPoint(centre);
    if (s == scale) {
        return false;
    }
    scale = s;
    return true;
}

void DlgQuit::applyScale()
{
    if (scale <= 0) {
        return;
    }
    QFont f = font();
    f.setFamily(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(quitRound(12 * scale));
    setFont(f);
    for (QWidget *w : findChildren<QWidget *>()) {
        w->setFont(f);
    }
    auto scaled = [this](const QSize &size) {
        auto dim = [this](int v) { return v == QWIDGETSIZE_MAX ? v : quitRound(v * scale); };
        return QSize(dim(size.width()), dim(size.height()));
    };
    for (auto it = baseMinimumSizes.cbegin(); it != baseMinimumSizes.cend(); ++it) {
        it.key()->setMinimumSize(scaled(it.value()));
        it.key()->setMaximumSize(scaled(baseMaximumSizes.value(it.key())));
    }
    for (auto it = baseMargins.cbegin(); it != baseMargins.cend(); ++it) {
        const QMargins m = it.value();
        it.key()->setContentsMargins(quitRound(m.left() * scale), quitRound(m.top() * scale),
                                     quitRound(m.right() * scale), quitRound(m.bottom() * scale));
        const int spacing = baseSpacings.value(it.key());
        if (spacing >= 0) {
            it.key()->setSpacing(quitRound(spacing * scale));
        }
    }
    label_2->setStyleSheet(QStringLiteral("font:%1px; font-weight:bold;").arg(quitRound(15 * scale)));
    label_3->setStyleSheet(QStringLiteral("font:%1px;").arg(quitRound(11 * scale)));
    // The dialog's transparent widget background would leave an unticked box
    // invisible on the dark panel: the boxes draw their own frame.
    const QString boxes =
        QStringLiteral("QCheckBox{spacing:%1px;}"
                       "QCheckBox::indicator{width:%2px;height:%2px;border:1px solid rgb(150,158,176);"
                       "border-radius:%3px;background:rgb(34,38,46);}"
                       "QCheckBox::indicator:hover{border-color:rgb(196,204,220);}"
                       "QCheckBox::indicator:checked{background:rgb(64,124,208);border-color:rgb(120,164,224);"
                       "image:url(:/dovrel/resource/state/selected.png);}")
            .arg(quitRound(6 * scale))
            .arg(quitRound(13 * scale))
            .arg(quitRound(3 * scale));
    checkBox->setStyleSheet(boxes);
    checkBox_no_confirm->setStyleSheet(boxes);
    adjustSize();
    const int minWidth = quitRound(275 * scale);
    if (width() < minWidth) {
        resize(minWidth, height());
    }
    if (qEnvironmentVariableIsSet("DOVREL_DPI_DIAG")) {
        diagLog(DiagCategory::Dpi,
                QStringLiteral("QUIT apply scale=%1 size=%2x%3").arg(scale).arg(width()).arg(height()));
    }
}

void DlgQuit::showEvent(QShowEvent *event)
{
    DVQDialog::showEvent(event);
    if (updateScaleFromScreen()) {
        applyScale();
    }
}

void DlgQuit::moveEvent(QMoveEvent *event)
{
    DVQDialog::moveEvent(event);
    moveSettle.moved(this, [this] {
        if (updateScaleFromScreen()) {
            applyScale();
        }
    });
}

bool DlgQuit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == frame) {
        // Only the mouse cases below treat the event as a mouse event.
        const auto mouse = [event] { return static_cast<QMouseEvent *>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse()->buttons() == Qt::LeftButton) {
                dragPressPos[0] = mouse()->pos().x();
                dragPressPos[1] = mouse()->pos().y();
                dragging = true;
            }
            break;
        case QEvent::MouseMove:
            if (dragging) {
                move(pos() + mouse()->pos() - QPoint(dragPressPos[0], dragPressPos[1]));
            }
            break;
        case QEvent::MouseButtonRelease:
            dragging = false;
            if (updateScaleFromScreen()) {
                applyScale();
            }
            break;
        default:
            break;
        }
    }
    return DVQDialog::eventFilter(watched, event);
}
