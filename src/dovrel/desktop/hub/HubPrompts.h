#pragma once
// The modal questions and notices of the desktop window: the rename editor,
// a warning box and the confirmation of a permanent delete. Each runs a real
// dialog unless a test replaces it. GUI thread.
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct HubPrompts {
    // The rename editor over `rect` (screen coordinates): true with the new
    // name when the user confirmed.
    std::function<bool(const QRect &rect, const QString &current, const QFont &font, QWidget *parent, QString &name)>
        rename;
    // A warning box with one OK button, centred on the cursor's screen.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warn;
    // Renaming onto a name that is taken: the one box every rename shows
    // (showNameTakenBox), on the cursor's screen.
    std::function<void(QWidget *parent)> nameTaken;
    // An information box with one OK button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> inform;
    // Deleting `paths` for good: true to go on (the question of the boxes
    // too, confirmPermanentDelete).
    std::function<bool(QWidget *parent, const QStringList &paths)> confirmPermanentDelete;
};

// The prompts in use; the real dialogs until a test replaces an entry.
HubPrompts &hubPrompts();
// Puts the real dialogs back.
void resetHubPrompts();
