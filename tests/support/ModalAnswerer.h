#pragma once
// Answers the real modal dialogs and popup menus that code under test opens.
// While an answerer lives, a short timer (it also runs inside the dialogs' own
// event loops) looks for the active modal widget and the active popup and
// hands each one to its answer; a dialog still up 200 ms after its answer is
// answered again. The dialogs seen are recorded once each.
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace dvtest {

class ModalAnswerer {
public:
    using Answer = std::function<void(QWidget *)>;

    // Answers with acceptDialog() and closeMenu() unless told otherwise.
    ModalAnswerer();
    ModalAnswerer(Answer dialogAnswer, Answer menuAnswer);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer &) = delete;
    ModalAnswerer &operator=(const ModalAnswerer &) = delete;

    int dialogCount() const { return titles_.size(); }
    // Window titles and, for message boxes, their texts (else "").
    const QStringList &dialogTitles() const { return titles_; }
    const QStringList &dialogTexts() const { return texts_; }
    int menuCount() const { return menus_; }

    // A message box clicks its OK (else default, else first) button; any
    // other dialog is accepted.
    static Answer acceptDialog();
    // A message box clicks its Cancel (else escape) button; any other dialog is rejected.
    static Answer rejectDialog();
    // A message box clicks its button with this text (without "&"); any
    // other dialog is rejected.
    static Answer clickButton(const QString &text);
    // Closes a popup without choosing anything.
    static Answer closeMenu();
    // Chooses the enabled action with this text (without "&") in a menu.
    static Answer chooseMenuAction(const QString &text);

private:
    void poll();

    Answer dialogAnswer_;
    Answer menuAnswer_;
    std::unique_ptr<QTimer> timer_;
    QPointer<QWidget> lastDialog_;
    QPointer<QWidget> lastMenu_;
    QStringList titles_;
    QStringList texts_;
    int menus_ = 0;
    int repeatPolls_ = 0;
};

} // namespace dvtest
