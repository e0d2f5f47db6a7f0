/*
 * Clicks on a window's native window and collects the menus that open through a ModalAnswerer,
 * which also closes them so that a menu running its own loop lets the click return. The area
 * search first lists its points, then makes a separate right-click for each.
 */
#include "support/RightClicks.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace dvtest {

// menus_ is declared before answerer_, so it is built first and destroyed last, and the callback
// never writes to a dead list. A popup that is not a QMenu is closed without being noted.
MenusOpened::MenusOpened()
    : answerer_(ModalAnswerer::rejectDialog(), [this](QWidget *popup) {
          if (auto *menu = qobject_cast<QMenu *>(popup)) {
              QStringList entries;
              for (QAction *action : menu->actions()) {
                  if (!action->isSeparator()) {
                      entries << action->text().remove(QLatin1Char('&'));
                  }
              }
              menus_ << entries;
          }
          ModalAnswerer::closeMenu()(popup);
      })
{
}

QStringList rightClickMenu(QWidget *window, const QPoint &point)
{
    MenusOpened opened;
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, point);
    QApplication::processEvents();
    return opened.menus().isEmpty() ? QStringList() : opened.menus().first();
}

QStringList menusWithEntryOver(QWidget *window, QWidget *area, const QString &entry)
{
    QList<QPair<QWidget *, QPoint>> clicks; // the part meant and the point in `area`
    clicks.append({area, area->rect().center()});
    for (QWidget *part : area->findChildren<QWidget *>()) {
        if (part->isVisibleTo(area) && part->window() == window) {
            clicks.append({part, part->mapTo(area, part->rect().center())});
        }
    }
    const int columns = 9;
    const int rows = 7;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The points run from 1 to size minus 2, just inside the edges: a width of 100 gives x
            // = 1 for column 0, 49 for column 4 and 98 for column 8.
            const QPoint p(1 + (area->width() - 3) * c / (columns - 1), 1 + (area->height() - 3) * r / (rows - 1));
            clicks.append({area, p});
        }
    }
    QStringList found;
    for (const auto &click : clicks) {
        const QPoint inWindow = area->mapTo(window, click.second);
        // Looked up before the click: the widget under the point may be another than the part
        // meant, and is null where the window has no child there.
        QWidget *under = window->childAt(inWindow);
        const QStringList menu = rightClickMenu(window, inWindow);
        if (menu.contains(entry)) {
            QWidget *named = under ? under : click.first;
            found << QStringLiteral("%1#%2 at %3,%4: %5")
                         .arg(QString::fromLatin1(named->metaObject()->className()), named->objectName())
                         .arg(click.second.x())
                         .arg(click.second.y())
                         .arg(menu.join(QLatin1Char('|')));
        }
    }
    return found;
}

} // namespace dvtest
