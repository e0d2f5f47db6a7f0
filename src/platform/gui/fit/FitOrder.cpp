#include "platform/gui/fit/FitOrder.h"

#include "platform/gui/XcbDisplay.h"

#include <QGuiApplication>
#include <QHash>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The order windows were shown, raised or activated in, where the X server
// cannot tell their stacking.
const char kShownSeq[] = "dvFitShownSeq";
qint64 g_shownSeq = 0;

// The X server's stacking of the top-level windows, from the bottom up: the
// child of the root each one lies in (its frame, under a window manager).
// Empty where there is no X server to ask.
QVector<quint32> xStacking(const QList<QWidget *> &windows, QVector<quint32> *roots)
{
    QVector<quint32> order;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return order;
    }
    static xcb_window_t root = 0;
    static xcb_connection_t *xcb = openXcbDisplay(nullptr, &root);
    if (!xcb || xcb_connection_has_error(xcb)) {
        return order;
    }
    for (QWidget *window : windows) {
        xcb_window_t id = xcb_window_t(window->winId());
        // Up to the child of the root (a window manager puts a frame around it).
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, id), nullptr);
            if (!tree) {
                id = 0;
                break;
            }
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root || parent == 0) {
                break;
            }
            id = parent;
        }
        roots->append(id);
    }
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, root), nullptr);
    if (!tree) {
        return order;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        order.append(children[i]);
    }
    free(tree);
    return order;
}

} // namespace

QList<QWidget *> layerFromBottom(QList<QWidget *> windows)
{
    QHash<QWidget *, int> rank;
    QHash<QWidget *, int> parentRank;
    int parents = 0;
    for (QWidget *w : qAsConst(windows)) {
        QWidget *parent = w->parentWidget();
        if (!parentRank.contains(parent)) {
            parentRank.insert(parent, parents++);
        }
        rank.insert(w, parent ? parent->children().indexOf(w) : 0);
    }
    std::stable_sort(windows.begin(), windows.end(), [&](QWidget *a, QWidget *b) {
        const int pa = parentRank.value(a->parentWidget());
        const int pb = parentRank.value(b->parentWidget());
        return pa != pb ? pa < pb : rank.value(a) < rank.value(b);
    });
    return windows;
}

QList<QWidget *> windowsFromBottom(const QList<QWidget *> &windows)
{
    QList<QWidget *> sorted = windows;
    QVector<quint32> roots;
    const QVector<quint32> order = xStacking(sorted, &roots);
    QHash<QWidget *, qint64> rank;
    for (int i = 0; i < sorted.size(); ++i) {
        const int at = order.isEmpty() ? -1 : order.indexOf(roots.value(i));
        rank.insert(sorted[i], at >= 0 ? at : sorted[i]->property(kShownSeq).toLongLong());
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](QWidget *a, QWidget *b) { return rank.value(a) < rank.value(b); });
    return sorted;
}

void noteRestacked(QWidget *window)
{
    if (window) {
        window->setProperty(kShownSeq, ++g_shownSeq);
    }
}

} // namespace platform
