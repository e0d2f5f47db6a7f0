/*
 * Checks the menu for selected files on real files in a temporary environment: which verbs a
 * selection offers, what it puts on the clipboard, and what invoking a verb does to the file. The
 * verbs are read twice, from the menu's entries and from the actions of a filled QMenu, and both
 * lists must agree.
 */
#include "platform/gui/shell/ShellMenu.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace platform;

namespace {

class ShellMenuTest : public dvtest::TempEnvTest {
protected:
    QString file(const std::string &rel)
    {
        dvtest::writeFile(env().path(rel), "x");
        return QString::fromStdString(env().path(rel));
    }
};

// Keeps the order of the entries, so the comparisons below check the order of the verbs too.
QList<ShellVerb> verbsOf(const ShellItemMenu &menu)
{
    QList<ShellVerb> verbs;
    for (const ShellMenuEntry &entry : menu.entries()) {
        verbs.append(entry.verb);
    }
    return verbs;
}

TEST_F(ShellMenuTest, VerbsForOneAndForManyItems)
{
    const QString a = file("desk/a.txt");
    const QString b = file("desk/b.txt");
    const QString other = file("elsewhere/c.txt");
    const QList<ShellVerb> single = {ShellVerb::Open, ShellVerb::OpenWith, ShellVerb::Cut, ShellVerb::Copy,
                                     ShellVerb::Delete, ShellVerb::Rename, ShellVerb::Properties};
    EXPECT_EQ(single, verbsOf(ShellItemMenu({a})));

    ShellItemMenu many({a, other, b});
    EXPECT_EQ((QStringList{a, b}), many.paths()); // the item of another folder is left out
    // Two items remain, so OpenWith and Rename drop out; the other five verbs keep their order.
    EXPECT_EQ((QList<ShellVerb>{ShellVerb::Open, ShellVerb::Cut, ShellVerb::Copy, ShellVerb::Delete,
                                ShellVerb::Properties}),
              verbsOf(many));
    EXPECT_TRUE(ShellItemMenu({}).entries().isEmpty());

    QMenu menu;
    many.populate(&menu);
    QList<ShellVerb> fromActions;
    for (QAction *action : menu.actions()) {
        ShellVerb verb;
        if (ShellItemMenu::verbOfAction(action, verb)) {
            fromActions.append(verb);
        }
    }
    EXPECT_EQ(verbsOf(many), fromActions);
}

TEST_F(ShellMenuTest, ClipboardDataTellsCutFromCopy)
{
    const QString a = file("desk/a b.txt");
    ShellItemMenu menu({a});
    // The caller owns the returned data, so each result goes into a unique_ptr.
    std::unique_ptr<QMimeData> cut(menu.clipboardData(true));
    EXPECT_EQ(QList<QUrl>{QUrl::fromLocalFile(a)}, cut->urls());
    // The length is given because the value holds zero bytes: without it the array would end after
    // its first byte. Cut is 2 and copy is 1, stored low byte first in four bytes.
    EXPECT_EQ(QByteArray("\x02\0\0\0", 4), cut->data("Preferred DropEffect"));
    // The space in the file name shows that the encoded form is expected here, ending in
    // "a%20b.txt".
    EXPECT_EQ("cut\n" + QUrl::fromLocalFile(a).toEncoded(), cut->data("x-special/gnome-copied-files"));
    std::unique_ptr<QMimeData> copy(menu.clipboardData(false));
    EXPECT_EQ(QByteArray("\x01\0\0\0", 4), copy->data("Preferred DropEffect"));
}

TEST_F(ShellMenuTest, DeleteMovesToTrashAndDialogVerbsAreLeftToCaller)
{
    const QString a = file("desk/a.txt");
    ShellItemMenu menu({a});
    // False tells the caller that nothing was done and the verb is still its own to carry out, so
    // the file must still exist.
    EXPECT_FALSE(menu.invoke(ShellVerb::Rename));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(menu.invoke(ShellVerb::Delete));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(env().dataHome()) + "/Trash/files/a.txt"));
}

} // namespace
