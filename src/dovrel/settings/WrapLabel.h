#pragma once
// A word-wrapping label of the settings pages that reserves its whole wrapped
// height inside form layouts instead of being clipped to one line.
#include <QLabel>

class WrapLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The current width, or 200 before the first layout.
    int workingWidth() const;
};
