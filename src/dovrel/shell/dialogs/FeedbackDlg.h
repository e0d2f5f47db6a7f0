#pragma once
// The feedback dialog: type, description and contact, optionally a
// diagnostics bundle; on submit the report goes to the feedback queue and the
// dialog closes. It follows the scale of the monitor it stands on. GUI thread.
#include "dovrel/shell/dialogs/DVQDialog.h"

#include <QPoint>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QVBoxLayout;

class FeedbackDlg : public DVQDialog, public DVBaseScale {
    Q_OBJECT
public:
    explicit FeedbackDlg(QWidget *parent = nullptr);
    ~FeedbackDlg() override;

    void applyScale(double newScale);
    void onSubmit();

    double scale = 1.0;
    MoveSettle moveSettle;
    QVBoxLayout *mainLayout = nullptr;
    QFormLayout *formLayout = nullptr;
    QHBoxLayout *buttonRow = nullptr;
    QComboBox *typeList = nullptr;
    QLineEdit *contactEdit = nullptr;
    QTextEdit *descriptionEdit = nullptr;
    QLabel *tipLabel = nullptr;
    QPushButton *submitButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QCheckBox *attachBox = nullptr;

protected:
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int px(int n) const;
};

// Logs the type list's popup metrics and hides the popup.
void onFeedbackPopupShown(FeedbackDlg *dialog);
