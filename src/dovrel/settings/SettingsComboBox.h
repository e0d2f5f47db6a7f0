#pragma once
// The combo box of every settings page: its pop-up frame is styled by the
// settings sheet ("comboPopup") and it draws its own drop-down arrow.
#include <QComboBox>

namespace settings_theme {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace settings_theme
