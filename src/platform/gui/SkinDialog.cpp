/*
 * Turns an XML layout into a fixed-size window of child widgets addressed by number. loadLayout
 * parses the text and hands the header and body elements to a SkinLayoutBuilder, which creates,
 * styles, places and registers each control, going down into panels. Pictures and style classes
 * come from two process-wide tables filled through setSkin and setStyleClass; style classes must
 * be there before a layout is loaded. setLayoutScale also has to come before loadLayout, because
 * sizes are multiplied while building. Texts taken from the layout are remembered with their
 * source, so that a language change can translate them again.
 */
#include "platform/gui/SkinDialog.h"

#include "platform/gui/DialogKeys.h"
#include "platform/gui/WidgetStyle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>

#include <tinyxml.h>

#include <algorithm>

namespace platform {

namespace {

QHash<QString, QPixmap> &skins()
{
    // Never destroyed: pictures must not be freed after the application.
    static auto *table = new QHash<QString, QPixmap>;
    return *table;
}

// Read while a control is built, so a class changed later does not reach controls that already
// exist.
QHash<QString, QString> &styleClasses()
{
    static QHash<QString, QString> table;
    return table;
}

// A missing attribute reads as an empty string, and so as 0 where the caller converts it to a
// number.
QString attribute(const TiXmlElement *element, const char *name)
{
    const char *value = element->Attribute(name);
    return value ? QString::fromUtf8(value) : QString();
}

// Null text, as from an element without content, gives an empty string. Without a context the text
// is used as it stands.
QString translated(const char *context, const char *text)
{
    if (!text) {
        return QString();
    }
    return context ? QCoreApplication::translate(context, text) : QString::fromUtf8(text);
}

// The application style with its check and radio marks at their 96 DPI size
// times the dialog's scale. The dialog's panes are laid out in pixels; a mark
// that grew with the screen's font DPI on top would take the room of the
// text beside it.
class FixedPixelMarkStyle : public QProxyStyle {
public:
    FixedPixelMarkStyle(QObject *owner, double scale) : scale_(scale)
    {
        setParent(owner);
    }

    // Takes the DPI growth out of the style's value, then applies the dialog's scale. A mark of 26
    // on a 192 DPI screen is 13 at 96 DPI, and at scale 1.5 it becomes 20. Values at 96 DPI or
    // less are not corrected, and other metrics pass through unchanged.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_RadioButtonLabelSpacing:
        case PM_CheckBoxLabelSpacing: {
            const int dpi = widget ? widget->logicalDpiY() : 96;
            const double at96 = dpi > 96 ? value * 96.0 / dpi : value;
            return std::max(1, qRound(at96 * scale_));
        }
        default:
            return value;
        }
    }

private:
    double scale_;
};

int scaled(int value, double scale)
{
    return qRound(value * scale);
}

// A picture's size in layout pixels (a picture made for sharper screens says
// so by its device pixel ratio).
QSize layoutSize(const QPixmap &p)
{
    return p.isNull() ? QSize() : (QSizeF(p.size()) / p.devicePixelRatio()).toSize();
}

// The style sheet with every pixel length `scale` times as long.
QString scaledStyleSheet(const QString &sheet, double scale)
{
    if (qFuzzyCompare(scale, 1.0)) {
        return sheet;
    }
    // Matches the digits before "px" with an optional fraction; a minus sign stays outside the
    // match and is copied as it is.
    const QRegularExpression length(QStringLiteral("(\\d+(?:\\.\\d+)?)px"));
    QString out;
    int last = 0;
    for (QRegularExpressionMatchIterator it = length.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += sheet.midRef(last, m.capturedStart() - last);
        // At scale 2, "12.5px" becomes "25px". The lower limit of 1 keeps a thin border from
        // vanishing: 1px at scale 0.4 would round to 0.
        out += QString::number(std::max(1, qRound(m.captured(1).toDouble() * scale))) + QStringLiteral("px");
        last = m.capturedEnd();
    }
    // Copies what follows the last match; a sheet without pixel lengths comes out whole through
    // this line.
    out += sheet.midRef(last);
    return out;
}

// One coordinate of a position, `scale` times the layout's: negative values
// (and "-0") count from the far edge.
int coordinate(const QString &text, int extent, double scale)
{
    const QString t = text.trimmed();
    // The sign is read from the text because "-0" as a number would lose it. `extent` is already
    // scaled: with 300 and scale 1.5, "-20" gives 300 - 30 = 270 and "-0" gives 300.
    if (t.startsWith(QLatin1Char('-'))) {
        return extent - scaled(t.mid(1).toInt(), scale);
    }
    return scaled(t.toInt(), scale);
}

} // namespace

// Builds the controls of one pane or panel.
class SkinLayoutBuilder {
public:
    explicit SkinLayoutBuilder(SkinDialog *dialog)
        : dialog_(dialog)
    {
    }

    // Handles the child elements in document order and calls itself through create() for panels.
    // Positions are measured against the container's size, so the container must have its final
    // size before this runs.
    void build(const TiXmlElement *parentElement, QWidget *container)
    {
        for (const TiXmlElement *e = parentElement->FirstChildElement(); e; e = e->NextSiblingElement()) {
            QWidget *w = create(e, container);
            // An element of unknown kind is skipped together with everything inside it.
            if (!w) {
                continue;
            }
            const QString cls = attribute(e, "class");
            if (!cls.isEmpty()) {
                w->setProperty("skinClass", cls);
                // Comes before place(), because a control without a full rectangle takes its size
                // from sizeHint(), which the style sheet's font and padding can change.
                w->setStyleSheet(scaledStyleSheet(styleClasses().value(cls), dialog_->scale_));
            }
            place(e, w, container->size());
            bool idOk = false;
            const int id = attribute(e, "id").toInt(&idOk);
            // A control whose id is missing or not a number is still shown, but control() cannot
            // find it and its clicks are not reported. If an id occurs twice, the later control
            // takes the table entry.
            if (idOk) {
                w->setObjectName(QString::number(id));
                dialog_->controls_.insert(id, w);
                if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                    SkinDialog *dialog = dialog_;
                    // The dialog is the context object, so the connection ends with it. The id is
                    // captured by value, since the builder is gone by the time of a click.
                    QObject::connect(button, &QAbstractButton::clicked, dialog, [dialog, id] { emit dialog->command(id); });
                }
            }
            if (attribute(e, "hidden") == QLatin1String("1")) {
                w->hide();
            }
        }
    }

private:
    QWidget *create(const TiXmlElement *e, QWidget *container)
    {
        const QString kind = QString::fromUtf8(e->Value());
        if (kind == QLatin1String("img")) {
            // Three commas mean four numbers, a full rectangle, and only then is the picture
            // stretched to fill it.
            return new SkinPicture(attribute(e, "skin"), attribute(e, "pos").count(QLatin1Char(',')) == 3, container,
                                   dialog_->scale_);
        }
        if (kind == QLatin1String("text")) {
            auto *label = new QLabel(translated(dialog_->context_, e->GetText()), container);
            dialog_->keepLayoutText(label, e->GetText());
            label->setAlignment(attribute(e, "align") == QLatin1String("left") ? Qt::AlignLeft | Qt::AlignVCenter
                                                                                : Qt::AlignCenter);
            return label;
        }
        if (kind == QLatin1String("imgbtn")) {
            auto *button = new QToolButton(container);
            const QPixmap pixmap = SkinDialog::skin(attribute(e, "skin"));
            button->setIcon(QIcon(pixmap));
            // The layout size leaves out the device pixel ratio: a 64-pixel picture with ratio 2
            // counts as 32, and at scale 1.5 is shown at 48.
            button->setIconSize(layoutSize(pixmap) * dialog_->scale_);
            button->setAutoRaise(true);
            // In the header a picture button belongs to the window's title
            // band; in the body it is a control Tab reaches and Space presses.
            if (inHeader(container)) {
                button->setFocusPolicy(Qt::NoFocus);
                markTitleBandButton(button);
            } else {
                button->setFocusPolicy(Qt::StrongFocus);
            }
            // Without a picture the button falls back to the element's text. The picture is looked
            // up once, here, so one registered later does not change this button.
            if (pixmap.isNull()) {
                button->setText(translated(dialog_->context_, e->GetText()));
                dialog_->keepLayoutText(button, e->GetText());
            }
            return button;
        }
        if (kind == QLatin1String("button")) {
            auto *button = new QPushButton(translated(dialog_->context_, e->GetText()), container);
            dialog_->keepLayoutText(button, e->GetText());
            if (inHeader(container)) {
                markTitleBandButton(button);
            } else {
                button->setFocusPolicy(Qt::StrongFocus);
            }
            return button;
        }
        if (kind == QLatin1String("radio")) {
            auto *radio = new QRadioButton(translated(dialog_->context_, e->GetText()), container);
            dialog_->keepLayoutText(radio, e->GetText());
            radio->setStyle(markStyle());
            // Radios with the same group name exclude each other even across panels, since one
            // builder serves the whole layout. Those without a group attribute share the group of
            // the empty name.
            groupFor(attribute(e, "group"))->addButton(radio);
            return radio;
        }
        if (kind == QLatin1String("digit")) {
            return new SkinDigit(attribute(e, "skin"), attribute(e, "sub").toInt(), container, dialog_->scale_);
        }
        if (kind == QLatin1String("panel")) {
            auto *panel = new QWidget(container);
            // The panel needs its size before its children are built, because their negative
            // coordinates count from its edges. build() places it again afterwards with the other
            // controls.
            place(e, panel, container->size());
            build(e, panel);
            return panel;
        }
        return nullptr;
    }

    // Walks up the parents so that a button in a panel within the header counts as well. The walk
    // ends at the dialog.
    bool inHeader(const QWidget *container) const
    {
        for (const QWidget *w = container; w && w != dialog_; w = w->parentWidget()) {
            if (w == dialog_->header_) {
                return true;
            }
        }
        return false;
    }

    void place(const TiXmlElement *e, QWidget *w, const QSize &area) const
    {
        const QStringList parts = attribute(e, "pos").split(QLatin1Char(','));
        // Without a usable position the control gets its natural size and stays at the container's
        // origin.
        if (parts.size() < 2) {
            w->resize(w->sizeHint());
            return;
        }
        const double s = dialog_->scale_;
        const int x = coordinate(parts[0], area.width(), s);
        const int y = coordinate(parts[1], area.height(), s);
        if (parts.size() >= 4) {
            // A QRect made from two points includes the second one, hence the - 1: "10,10,50,30"
            // at scale 1 is 40 wide and 20 high. Each edge is scaled by itself, so controls that
            // share an edge in the layout still meet after rounding.
            w->setGeometry(QRect(QPoint(x, y), QPoint(coordinate(parts[2], area.width(), s) - 1,
                                                      coordinate(parts[3], area.height(), s) - 1)));
        } else {
            w->setGeometry(QRect(QPoint(x, y), w->sizeHint()));
        }
    }

    QButtonGroup *groupFor(const QString &name)
    {
        // A reference to the table's own slot, which starts as null for a new name, so the
        // assignment below also stores the group.
        QButtonGroup *&group = groups_[name];
        if (!group) {
            group = new QButtonGroup(dialog_);
        }
        return group;
    }

    // One style for every radio mark the build makes; the dialog owns it.
    QStyle *markStyle()
    {
        if (!markStyle_) {
            markStyle_ = new FixedPixelMarkStyle(nullptr, dialog_->scale_);
            // The radios use it until they are gone: it outlives the dialog.
            keepStyleUntilGone(markStyle_, dialog_);
        }
        return markStyle_;
    }

    SkinDialog *dialog_;
    QHash<QString, QButtonGroup *> groups_;
    QStyle *markStyle_ = nullptr;
};

SkinDialog::SkinDialog(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // A dialog: with a parent it is transient for the parent's window, so
    // that it stays above that window.
    // The layout is in fixed pixels, so the text is too: a font in points
    // would grow with the screen's font DPI ("Xft.dpi: 192" doubles it) and
    // overflow the fixed panes. Points are taken at 96 DPI.
    QFont pinned = font();
    // The point size is not positive when the font is already set in pixels; such a font is left
    // alone. Otherwise 9 points become 9 * 96 / 72 = 12 pixels.
    if (pinned.pointSizeF() > 0) {
        pinned.setPixelSize(std::max(1, qRound(pinned.pointSizeF() * 96.0 / 72.0)));
        setFont(pinned);
    }
    basePixelSize_ = font().pixelSize();
}

void SkinDialog::setLayoutScale(double scale)
{
    // A scale of zero or less counts as 1. The font is computed from the size kept by the
    // constructor, not from the current one, so repeated calls do not multiply: 12 pixels become
    // 18 at 1.5 and 24 at a later 2.
    scale_ = scale > 0 ? scale : 1.0;
    if (basePixelSize_ > 0) {
        QFont grown = font();
        grown.setPixelSize(std::max(1, qRound(basePixelSize_ * scale_)));
        setFont(grown);
    }
}

void SkinDialog::setSkin(const QString &name, const QPixmap &pixmap)
{
    // Picture and digit controls look their skin up at each paint, so they show a replaced picture
    // at their next repaint; none is requested here.
    skins().insert(name, pixmap);
}

QPixmap SkinDialog::skin(const QString &name)
{
    // An unknown name gives a null pixmap, which the controls test for.
    return skins().value(name);
}

void SkinDialog::setStyleClass(const QString &name, const QString &styleSheet)
{
    styleClasses().insert(name, styleSheet);
}

bool SkinDialog::loadLayout(const QByteArray &xml, const char *translationContext)
{
    TiXmlDocument doc;
    doc.Parse(xml.constData(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement *root = doc.RootElement();
    if (doc.Error() || !root || QString::fromUtf8(root->Value()) != QLatin1String("layer")) {
        return false;
    }
    const int width = scaled(attribute(root, "width").toInt(), scale_);
    const int height = scaled(attribute(root, "height").toInt(), scale_);
    // A missing or unreadable width or height reads as 0 and is refused here. Nothing in the
    // dialog has been changed up to this point.
    if (width <= 0 || height <= 0) {
        return false;
    }
    setFixedSize(width, height);
    // Only the pointer is kept, and language changes read it later, so the string must live as
    // long as the dialog; a literal does. It is set before the build because the builder
    // translates with it.
    context_ = translationContext;
    // Copied, because the XML document that owns the attribute is destroyed when this method
    // returns.
    titleSource_ = QByteArray(root->Attribute("title") ? root->Attribute("title") : "");
    setWindowTitle(translated(context_, root->Attribute("title")));
    SkinLayoutBuilder builder(this);
    // Stays 0 without a header element, and the body then fills the whole window.
    int headerHeight = 0;
    if (const TiXmlElement *e = root->FirstChildElement("header")) {
        headerHeight = scaled(attribute(e, "height").toInt(), scale_);
        // header_ has to be set before its controls are built, since inHeader() compares against
        // it.
        header_ = new QWidget(this);
        header_->setObjectName(QStringLiteral("header"));
        header_->setGeometry(0, 0, width, headerHeight);
        builder.build(e, header_);
    }
    if (const TiXmlElement *e = root->FirstChildElement("body")) {
        body_ = new QWidget(this);
        body_->setObjectName(QStringLiteral("body"));
        body_->setGeometry(0, headerHeight, width, height - headerHeight);
        builder.build(e, body_);
    }
    return true;
}

QWidget *SkinDialog::control(int id) const
{
    return controls_.value(id);
}

void SkinDialog::setControlText(int id, const QString &text)
{
    QWidget *w = control(id);
    // From here on the text belongs to the program: with the entry gone, changeEvent no longer
    // overwrites it. An unknown id gives null, for which this and both casts do nothing.
    layoutTexts_.remove(w);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    }
}

QString SkinDialog::controlText(int id) const
{
    QWidget *w = control(id);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        return label->text();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        return button->text();
    }
    return QString();
}

void SkinDialog::setControlVisible(int id, bool visible)
{
    if (QWidget *w = control(id)) {
        w->setVisible(visible);
    }
}

bool SkinDialog::controlVisible(int id) const
{
    QWidget *w = control(id);
    // isHidden() tells the control's own state, so a control in a hidden panel or in a dialog not
    // shown yet still counts as visible. An unknown id counts as not visible.
    return w && !w->isHidden();
}

void SkinDialog::setDigit(int id, int value)
{
    // SkinDigit declares no Q_OBJECT, so qobject_cast cannot be used on it. Ids of other controls
    // are ignored.
    if (auto *d = dynamic_cast<SkinDigit *>(control(id))) {
        d->setValue(value);
    }
}

int SkinDialog::digit(int id) const
{
    auto *d = dynamic_cast<SkinDigit *>(control(id));
    // -1 answers for an id that names no digit control.
    return d ? d->value() : -1;
}

void SkinDialog::setChecked(int id, bool checked)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control(id))) {
        button->setChecked(checked);
    }
}

bool SkinDialog::isChecked(int id) const
{
    auto *button = qobject_cast<QAbstractButton *>(control(id));
    return button && button->isChecked();
}

SkinPicture::SkinPicture(const QString &skin, bool stretch, QWidget *parent, double scale)
    : QWidget(parent)
    , skin_(skin)
    , stretch_(stretch)
    , scale_(scale > 0 ? scale : 1.0)
{
    // Mouse events go through to the widget beneath, so a picture laid over a pane does not
    // swallow clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SkinPicture::sizeHint() const
{
    const QPixmap p = SkinDialog::skin(skin_);
    // One pixel by one while the skin is unknown, so that the widget never gets an empty size from
    // here.
    return p.isNull() ? QSize(1, 1) : layoutSize(p) * scale_;
}

void SkinPicture::paintEvent(QPaintEvent *)
{
    const QPixmap p = SkinDialog::skin(skin_);
    if (p.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (stretch_) {
        painter.drawPixmap(rect(), p);
    } else {
        painter.drawPixmap(QRect(QPoint(0, 0), layoutSize(p) * scale_), p);
    }
}

SkinDigit::SkinDigit(const QString &skin, int value, QWidget *parent, double scale)
    : QWidget(parent)
    , skin_(skin)
    , value_(value)
    , scale_(scale > 0 ? scale : 1.0)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkinDigit::setValue(int value)
{
    if (value != value_) {
        value_ = value;
        update();
    }
}

QSize SkinDigit::sizeHint() const
{
    const QPixmap strip = SkinDialog::skin(skin_);
    // One digit is a tenth of the strip: a strip of 300 by 40 gives 30 by 40 before scaling, which
    // is also the size assumed without a strip.
    const QSize size = strip.isNull() ? QSize(30, 40) : QSize(layoutSize(strip).width() / 10, layoutSize(strip).height());
    return size * scale_;
}

void SkinDigit::paintEvent(QPaintEvent *)
{
    const QPixmap strip = SkinDialog::skin(skin_);
    QPainter painter(this);
    // Counted in the strip's own pixels, not layout pixels, because the source rectangle of
    // drawPixmap is. In a strip 300 pixels wide, value 7 is cut from x = 210 with width 30.
    const int w = strip.width() / 10;
    if (!strip.isNull() && value_ >= 0 && value_ <= 9) {
        painter.drawPixmap(rect(), strip, QRect(value_ * w, 0, w, strip.height()));
        return;
    }
    // A value the strip has no picture for (such as 10 or more hour tens):
    // its number on the strip's face colour.
    QColor face = palette().color(QPalette::Dark);
    if (!strip.isNull()) {
        // Samples the first picture near its left edge at half height; a strip with narrow
        // pictures uses the last column of the first one instead.
        face = strip.toImage().pixelColor(qMin(3, w - 1), strip.height() / 2);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QFont font = painter.font();
    // The number scales with the control, at half its height but not below 8 pixels.
    font.setPixelSize(qMax(8, height() / 2));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(value_));
}

void SkinDialog::keepLayoutText(QWidget *control, const char *source)
{
    // Without a context there is nothing to translate later, so nothing is kept. The source is
    // copied because it belongs to the XML document, which does not outlast loadLayout.
    if (context_ && source) {
        layoutTexts_.insert(control, QByteArray(source));
    }
}

void SkinDialog::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !context_) {
        return;
    }
    // The layout's texts in the language of the moment; a text the program
    // set since keeps its own (the dialog sets it again).
    setWindowTitle(translated(context_, titleSource_.constData()));
    // The keys are plain pointers that are followed here, so a control has to stay alive for as
    // long as its entry is in the table.
    for (auto it = layoutTexts_.cbegin(); it != layoutTexts_.cend(); ++it) {
        const QString text = translated(context_, it.value().constData());
        if (auto *label = qobject_cast<QLabel *>(it.key())) {
            label->setText(text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(it.key())) {
            button->setText(text);
        }
    }
}

} // namespace platform
