/*
 * Passes note manager creation to the installed factory and builds the menu of closed notes. The
 * menu is a snapshot: its entries come from one closedNoteEntries() call and lead back to the
 * manager by note id.
 */
#include "dovrel/core/desktop/NoteManager.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

NoteManagerFactory g_noteFactory = nullptr;

} // namespace

void setNoteManagerFactory(NoteManagerFactory factory)
{
    g_noteFactory = factory;
}

std::unique_ptr<INoteManager> createNoteManager(QWidget *hub)
{
    return g_noteFactory ? g_noteFactory(hub) : nullptr;
}

QString closedNoteMenuText(const QString &title)
{
    QString text = title.trimmed();
    if (text.isEmpty()) {
        return QCoreApplication::translate("DesktopMenu", "(无标题便签)");
    }
    // Trimming cleaned only the ends. Each inner character is replaced singly, so "a\r\nb" gets
    // two blanks.
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

void fillClosedNotesMenu(QMenu *menu, INoteManager *manager)
{
    if (!menu || !manager) {
        return;
    }
    const QVector<ClosedNoteEntry> closed = manager->closedNoteEntries();
    if (closed.isEmpty()) {
        return;
    }
    QMenu *sub = menu->addMenu(QCoreApplication::translate("DesktopMenu", "已关闭的便签"));
    for (const ClosedNoteEntry &entry : closed) {
        QAction *action = sub->addAction(closedNoteMenuText(entry.title));
        const QByteArray id = entry.noteId;
        // The id is captured by value because the list ends with this function; the manager is a
        // bare pointer and must outlive the action.
        QObject::connect(action, &QAction::triggered, [manager, id] { manager->reopenNote(id); });
    }
}
