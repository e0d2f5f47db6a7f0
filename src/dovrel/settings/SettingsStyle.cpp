/*
 * Supplies the style sheets of the settings window for a given display scale. The sheets are kept
 * as templates in which a length to be scaled is written as @ and a whole number. scaleStyleSheet
 * and spinBoxStepSheet both pass their template through scaleTokens, which replaces each such
 * token by the scaled, rounded number and leaves the rest of the text alone. The templates are
 * built once and never changed, so asking again for another scale starts from the unscaled
 * numbers.
 */
#include "dovrel/settings/SettingsStyle.h"

#include <QtGlobal>

// Returns the unscaled template, which is not valid as a style sheet until its @ tokens are
// replaced. Lengths without @, such as the 1px borders, stay the same at every scale. The
// reference stays valid because the string is static.
const QString &settingsStyleTemplate()
{
    // Selectors with # match object names, so a renamed widget loses its rules without any error;
    // comboPopup, for one, is set in ComboBox::showPopup. The combo box's own down-arrow is
    // switched off here because ComboBox::paintEvent draws one. Where two rules are equally
    // specific the later one wins, so their order matters.
    static const QString sheet = QStringLiteral(
        "\n\n"
        "QWidget { color: #23262B; }\n"
        "QToolTip { background: #FFFFFF; color: #23262B; border: 1px solid #C9CED6; padding: @4px @6px; }\n"
        "QListWidget#navList { background: transparent; border: none; outline: none; padding: @10px @8px; }\n"
        "QListWidget#navList::item { height: @40px; border-radius: @9px; padding-left: @7px; color: #4B515B; }\n"
        "QListWidget#navList::item:hover { background: rgba(0,0,0,26); color: #1F2329; }\n"
        "QListWidget#navList::item:selected { background: rgba(45,123,192,44); color: #1A5A94; }\n"
        "QGroupBox { background: #FFFFFF; border: 1px solid #E0E3E8; border-radius: @12px; margin-top: @16px; "
        "padding: @16px @14px @12px @14px; }\n"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: @14px; padding: 0 @6px; "
        "color: #6B7280; }\n"
        "QFrame#card { background: #FFFFFF; border: 1px solid #E0E3E8; border-radius: @12px; }\n"
        "QLabel#warnChip { background: rgba(214,158,46,20); color: #9A6700; border: 1px solid rgba(154,103,0,45); "
        "border-radius: @8px; padding: @8px @12px; }\n"
        "QLabel#hintChip { color: #6B7280; padding: 0 @2px; }\n"
        "QListWidget#saverPresetList { background: transparent; border: none; outline: none; }\n"
        "QListWidget#saverPresetList::item { border-radius: @10px; padding: @6px; color: #23262B; }\n"
        "QListWidget#saverPresetList::item:hover { background: rgba(0,0,0,14); }\n"
        "QListWidget#saverPresetList::item:selected { background: rgba(45,123,192,36); color: #1A5A94; }\n"
        "QComboBox { background: #FFFFFF; border: 1px solid #C9CED6; border-radius: @8px; padding: @5px @10px; "
        "min-height: @20px; color: #23262B; }\n"
        "QComboBox:hover { border-color: #A8AFBA; }\n"
        "QComboBox:focus { border-color: #2D7BC0; }\n"
        "QComboBox:disabled { color: #9AA1AC; background: #F0F1F4; }\n"
        "QComboBox::drop-down { border: none; width: @22px; }\n"
        "QComboBox::down-arrow { image: none; width: 0; height: 0; }\n"
        "QFrame#comboPopup { background: transparent; border: none; }\n"
        "QComboBox QAbstractItemView { background: #FFFFFF; border: 1px solid #C9CED6; border-radius: @8px; "
        "selection-background-color: #2D7BC0; selection-color: #FFFFFF; outline: none; padding: @4px; }\n"
        "QLineEdit { background: #FFFFFF; border: 1px solid #C9CED6; border-radius: @8px; padding: @5px @10px; "
        "selection-background-color: #2D7BC0; color: #23262B; }\n"
        "QLineEdit:hover { border-color: #A8AFBA; }\n"
        "QLineEdit:focus { border-color: #2D7BC0; }\n"
        "QSpinBox { background: #FFFFFF; border: 1px solid #C9CED6; border-radius: @8px; padding: @5px @10px; "
        "color: #23262B; min-height: @20px; }\n"
        "QSpinBox:hover { border-color: #A8AFBA; }\n"
        "QSpinBox:focus { border-color: #2D7BC0; }\n"
        "QSpinBox:disabled { color: #9AA1AC; background: #F0F1F4; }\n"
        "QCheckBox { color: #23262B; spacing: @8px; }\n"
        "QCheckBox::indicator { width: @16px; height: @16px; border-radius: @5px; border: 1px solid #B7BDC7; "
        "background: #FFFFFF; }\n"
        "QCheckBox::indicator:hover { border-color: #8B93A0; }\n"
        "QCheckBox::indicator:checked { background: #2D7BC0; border-color: #2D7BC0; "
        "image: url(:/dovrel/resource/state/selected.png); }\n"
        "QCheckBox:disabled { color: #9AA1AC; }\n"
        "QCheckBox::indicator:disabled { background: #F0F1F4; border-color: #D5D9DF; }\n"
        "QSlider::groove:horizontal { height: @4px; background: #D3D7DE; border-radius: @2px; }\n"
        "QSlider::sub-page:horizontal { background: #2D7BC0; border-radius: @2px; }\n"
        "QSlider::handle:horizontal { background: #FFFFFF; border: 1px solid #9AA1AC; width: @13px; height: @13px; "
        "margin: -@6px 0; border-radius: @7px; }\n"
        "QSlider::handle:horizontal:hover { border-color: #2D7BC0; }\n"
        "QPushButton { background: #FFFFFF; border: 1px solid #C9CED6; border-radius: @8px; padding: @7px @18px; "
        "color: #23262B; }\n"
        "QPushButton:hover { background: #F2F3F5; border-color: #A8AFBA; }\n"
        "QPushButton:pressed { background: #E8EAEE; }\n"
        "QPushButton#primaryButton { background: #2D7BC0; border-color: #2D7BC0; color: #FFFFFF; }\n"
        "QPushButton#primaryButton:hover { background: #3D8ACF; }\n"
        "QPushButton#primaryButton:pressed { background: #2569A4; }\n"
        "QPushButton#titleClose { background: transparent; border: none; border-radius: @8px; color: #6B7280; "
        "padding: 0; }\n"
        "QPushButton#titleClose:hover { background: rgba(0,0,0,32); color: #1F2329; }\n"
        "QScrollBar:vertical { background: transparent; width: @10px; margin: @2px; }\n"
        "QScrollBar::handle:vertical { background: #C3C8D0; border-radius: @5px; min-height: @28px; }\n"
        "QScrollBar::handle:vertical:hover { background: #A8AFBA; }\n"
        "QScrollBar:horizontal { background: transparent; height: @10px; margin: @2px; }\n"
        "QScrollBar::handle:horizontal { background: #C3C8D0; border-radius: @5px; min-width: @28px; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
        "QScrollArea, QAbstractScrollArea { background: transparent; border: none; }\n"
        "QAbstractScrollArea > QWidget > QWidget { background: transparent; }\n"
        "QStackedWidget { background: transparent; }\n"
        "QWidget#settingsContent { background: transparent; }\n");
    return sheet;
}

namespace {

// Copies the text and replaces each @ number: at scale 1.5 "padding: @4px @6px" becomes "padding:
// 6px 9px". A sign stays outside the token, so "-@6px" becomes "-9px". Only whole numbers work,
// since a token ends at the first character that is not a digit.
QString scaleTokens(const QString &in, double scale)
{
    QString out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        // An @ at the very end or without a digit after it is ordinary text and is copied. The
        // length test has to stand before at(i + 1), which must not be called past the end.
        if (c != QLatin1Char('@') || i + 1 >= in.size() || !in.at(i + 1).isDigit()) {
            out.append(c);
            continue;
        }
        int end = i + 1;
        while (end < in.size() && in.at(end).isDigit()) {
            ++end;
        }
        const int n = in.midRef(i + 1, end - i - 1).toInt();
        // Rounded to whole pixels: 7 at scale 1.5 is 10.5 and gives 11, while 5 at scale 1.25 is
        // 6.25 and gives 6. A small length can become 0 at a low scale.
        out.append(QString::number(qRound(n * scale)));
        // Steps back by one because the loop's ++i follows. For "@10px" starting at 0, end is 3
        // and i becomes 2, so the next character read is the "p".
        i = end - 1;
    }
    return out;
}

} // namespace

QString scaleStyleSheet(double scale)
{
    return scaleTokens(settingsStyleTemplate(), scale);
}

// The padding-right has to override the general QSpinBox padding of settingsStyleTemplate, which
// has the same specificity, so this text must come after that one or be set closer to the spin
// box. At scale 1 the 26 pixels hold the 22-pixel buttons and leave 4 between them and the number.
QString spinBoxStepSheet(double scale)
{
    // Styling the spin box's frame takes the style's own step buttons away:
    // these draw them again, an arrow in each half of the right edge.
    static const QString sheet = QStringLiteral(
        "QSpinBox { padding-right: @26px; }\n"
        "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: @22px; border: none; "
        "border-left: 1px solid #E0E3E8; background: transparent; }\n"
        "QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: @8px; }\n"
        "QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: @8px; }\n"
        "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #EEF1F5; }\n"
        "QSpinBox::up-arrow { image: url(:/dovrel/resource/spin/up.png); width: @8px; height: @5px; }\n"
        "QSpinBox::down-arrow { image: url(:/dovrel/resource/spin/down.png); width: @8px; height: @5px; }\n");
    // A static initialiser, so the resource registration runs once, at the first call. Qt needs
    // this explicit step when resources are linked in from a static library. Q_INIT_RESOURCE does
    // not work inside a namespace, so this function has to stay at global scope.
    static const bool pictures = [] {
        Q_INIT_RESOURCE(settings_controls);
        return true;
    }();
    Q_UNUSED(pictures);
    return scaleTokens(sheet, scale);
}
