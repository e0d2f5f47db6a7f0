#pragma once
// Changes the world while a menu, dialog or editor that the code under test
// opened waits in its own loop, then answers it, as a user does who leaves a
// menu open while a file goes away. A short timer (it also runs inside those
// loops) watches for the first window that waits: a popup, a modal dialog, or
// a dialog that was not up before (an in-place editor runs its loop without
// being modal). It runs `change` once on it, then, once `settled` holds,
// gives the window to `answer`. The windows that open after that (what the
// action says) are recorded and answered by `later`.
#include "support/ModalAnswerer.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace dvtest {

class WhileWaiting {
public:
    using Change = std::function<void(QWidget *)>;
    using Settled = std::function<bool()>;

    WhileWaiting(Change change, Settled settled, ModalAnswerer::Answer answer,
                 ModalAnswerer::Answer later = ModalAnswerer::acceptDialog());
    ~WhileWaiting();
    WhileWaiting(const WhileWaiting &) = delete;
    WhileWaiting &operator=(const WhileWaiting &) = delete;

    // The window that opened first was changed under and then answered (or
    // went with the world it showed before it could be answered).
    bool answered() const { return answered_; }
    // The first window went by itself once the world changed (its parent
    // was deleted): it was never answered.
    bool windowWent() const { return windowWent_; }
    // The message boxes that opened after the answer: their titles and texts.
    QStringList laterTitles() const { return laterTitles_; }
    QStringList laterTexts() const { return laterTexts_; }
    // The other dialogs and the menus that opened after the answer.
    int laterDialogs() const { return laterDialogs_; }
    int laterMenus() const { return laterMenus_; }

    // Types `text` into the focused editor of a dialog (a line or text
    // edit) and presses Return there, as a user names an item.
    static ModalAnswerer::Answer typeAndReturn(const QString &text);
    // Presses Escape in the dialog's focused widget.
    static ModalAnswerer::Answer escape();

private:
    void poll();
    // The window that waits now and was not handled yet; null for none.
    QWidget *newWaitingWindow() const;
    // Runs `act` on the window from the event loop, when it is still there.
    void handOver(const std::function<void(QWidget *)> &act, QWidget *window);

    Change change_;
    Settled settled_;
    ModalAnswerer::Answer answer_;
    ModalAnswerer::Answer later_;
    std::unique_ptr<QTimer> timer_;
    QList<QPointer<QWidget>> handled_; // up before, or answered already
    QPointer<QWidget> first_;
    QStringList laterTitles_;
    QStringList laterTexts_;
    int laterDialogs_ = 0;
    int laterMenus_ = 0;
    bool changed_ = false;
    bool answered_ = false;
    bool windowWent_ = false;
};

} // namespace dvtest
