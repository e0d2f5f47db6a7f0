#pragma once
// A label that never shows a text cut at either end: it is given its texts
// from the longest to the shortest and shows the first that fits its width
// (none when even the last does not). The layout may make it as narrow as it
// needs; it asks for the width of its longest text. GUI thread.
#include <QLabel>
#include <QStringList>

class FittingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittingLabel(QWidget *parent = nullptr);

    void setTexts(const QStringList &texts);
    // The tool tip; while a shorter text is shown it starts with the longest.
    void setBaseToolTip(const QString &tip);
    const QStringList &texts() const { return texts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    QStringList texts_;
    QString baseToolTip_;
};
