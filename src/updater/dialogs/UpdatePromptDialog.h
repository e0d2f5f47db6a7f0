#pragma once
// The prompt that offers a found update: the version, a line on what happens
// next, the release notes behind an expander (only when there are notes),
// and three answers. Closing it counts as "later".
#include "updater/UpdateDialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace updater {

class UpdatePromptDialog : public QDialog {
public:
    UpdatePromptDialog(const QString &version, const QString &notes, QWidget *parent = nullptr);

    PromptAnswer answer() const { return answer_; }
    // The expander, or null when there are no notes.
    QPushButton *expander() const { return expander_; }
    QPushButton *button(PromptAnswer answer) const;
    bool notesShown() const;

private:
    void choose(PromptAnswer answer);
    void toggleNotes();

    PromptAnswer answer_ = PromptAnswer::Later;
    QPushButton *expander_ = nullptr;
    QTextBrowser *notes_ = nullptr;
    QPushButton *buttons_[3] = {};
};

} // namespace updater
