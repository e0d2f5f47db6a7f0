// "打开方式…": desktop entries and mimeapps.list in a private XDG data folder,
// the Exec line's field codes, and the chooser starting a recorder.
#include "dovrel/items/verbs/OpenWithApps.h"
#include "dovrel/items/verbs/OpenWithDialog.h"
#include "PrivateDesktopEntries.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// One row of the field-code table: an Exec line, the files handed to it, and the command lines
// expected from it. The outer list of `runs` has one entry per process to start, the inner one its
// program followed by its arguments, so an empty outer list means nothing can be run.
struct ExecCase {
    const char *exec;
    QStringList files;
    QList<QStringList> runs;
};

// Only the test's own entries and associations count.
class OpenWithTest : public PrivateDesktopEntriesTest {
protected:
    // The `id` is both the file name in the user's applications folder and the id the lookups hand
    // back. The group header and Type are put in front, so `body` holds only further keys, each
    // ending in a newline.
    void entry(const QString &id, const QString &body)
    {
        dvtest::writeFile((apps + QLatin1Char('/') + id).toStdString(),
                          ("[Desktop Entry]\nType=Application\n" + body).toStdString());
    }

    // A script that writes each of its arguments on a line of `out`.
    QString recorder(const QString &out)
    {
        const QString path = QString::fromStdString(env().path("bin/recorder"));
        // The script fills a `.part` file and renames it at the end, so a test waiting for `out`
        // to exist can't read it half written. `"$@"` keeps an argument with blanks on one line.
        // The script puts `out` between single quotes, so that path must not contain one.
        dvtest::writeFile(path.toStdString(),
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.toStdString() +
                              ".part'\nmv '" + out.toStdString() + ".part' '" + out.toStdString() + "'\n");
        ::chmod(path.toLocal8Bit().constData(), 0755);
        return path;
    }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // members.
    static QStringList ids(const QList<DesktopApp> &list)
    {
        QStringList out;
        for (const DesktopApp &app : list) {
            out << app.id;
        }
        return out;
    }
};

TEST(OpenWithExec, FieldCodesExpandAsTheDesktopEntryRulesSay)
{
    // With two files, %f gives two runs of one file each, while %F gives one run with both. A line
    // without a file code, even one with %c and %k, gets the file appended. Single quotes and `;`
    // are plain characters because no shell reads the line. An unterminated quote or an empty line
    // gives no run at all, unlike `app %f` without files, which still gives one run of `app`
    // alone.
    const ExecCase cases[] = {
        {"app %f", {"/d/a b", "/d/c"}, {{"app", "/d/a b"}, {"app", "/d/c"}}},
        {"app %F", {"/d/a b", "/d/c"}, {{"app", "/d/a b", "/d/c"}}},
        {"app %u", {"/d/a b"}, {{"app", "file:///d/a%20b"}}},
        {"app %U", {"/d/a", "/d/c"}, {{"app", "file:///d/a", "file:///d/c"}}},
        {"app --file=%f", {"/d/x"}, {{"app", "--file=/d/x"}}},
        {"\"/opt/my app/run\" --name=%c %k", {"/d/x"}, {{"/opt/my app/run", "--name=Editor", "/apps/ed.desktop", "/d/x"}}},
        {"app \"say \\\"hi\\\" \\$HOME\" 100%% %d %i", {}, {{"app", "say \"hi\" $HOME", "100%", "--icon", "ed-icon"}}},
        {"app %f", {}, {{"app"}}},
        {"app 'single' ;rm", {"/d/x"}, {{"app", "'single'", ";rm", "/d/x"}}},
        {"app \"unterminated", {"/d/x"}, {}},
        {"", {"/d/x"}, {}},
    };
    for (const ExecCase &c : cases) {
        SCOPED_TRACE(c.exec);
        DesktopApp app;
        // The name, icon and file feed %c, %i and %k. %i turns into two arguments, `--icon` and
        // `ed-icon`, while %d vanishes without leaving an empty one.
        app.name = QStringLiteral("Editor");
        app.icon = QStringLiteral("ed-icon");
        app.file = QStringLiteral("/apps/ed.desktop");
        app.exec = QString::fromUtf8(c.exec);
        EXPECT_EQ(execCommands(app, c.files), c.runs);
    }
}

TEST_F(OpenWithTest, TheTypesApplicationsComeDefaultFirstAndOtherApplicationsListsAll)
{
    entry(QStringLiteral("alpha.desktop"), QStringLiteral("Name=Alpha\nExec=alpha %f\nMimeType=text/plain;\n"));
    entry(QStringLiteral("beta.desktop"), QStringLiteral("Name=Beta\nName[zh_CN]=贝塔\nExec=beta %F\nMimeType=text/plain;\n"));
    entry(QStringLiteral("gamma.desktop"), QStringLiteral("Name=Gamma\nExec=gamma %u\nMimeType=image/png;\n"));
    // This entry and the next two claim text/plain as well, so each is left out for one reason
    // only: NoDisplay, Hidden, or a TryExec program that doesn't exist.
    entry(QStringLiteral("quiet.desktop"), QStringLiteral("Name=Quiet\nExec=quiet %f\nNoDisplay=true\nMimeType=text/plain;\n"));
    entry(QStringLiteral("gone.desktop"), QStringLiteral("Name=Gone\nExec=gone %f\nHidden=true\nMimeType=text/plain;\n"));
    entry(QStringLiteral("missing.desktop"),
          QStringLiteral("Name=Missing\nExec=missing %f\nTryExec=/no/such/program\nMimeType=text/plain;\n"));
    // Beta is made the default because alpha would come first by name; beta in front therefore
    // shows the association at work. The trailing semicolon is not part of the id.
    dvtest::writeFile((apps + QStringLiteral("/mimeapps.list")).toStdString(),
                      "[Default Applications]\ntext/plain=beta.desktop;\n");

    EXPECT_EQ(defaultAppId(QStringLiteral("text/plain")), QStringLiteral("beta.desktop"));
    EXPECT_EQ(ids(appsForMimeType(QStringLiteral("text/plain"))),
              (QStringList{QStringLiteral("beta.desktop"), QStringLiteral("alpha.desktop")}));
    // A type below text/plain gets text/plain's applications after its own.
    EXPECT_EQ(ids(appsForMimeType(QStringLiteral("text/x-csrc"))),
              (QStringList{QStringLiteral("beta.desktop"), QStringLiteral("alpha.desktop")}));
    // Of the six entries, alpha, beta and gamma remain; the three filtered above stay out of the
    // full list too.
    EXPECT_EQ(ids(allDesktopApps()).size(), 3);
    EXPECT_TRUE(ids(allDesktopApps()).contains(QStringLiteral("gamma.desktop")));

    // The user's config folder wins over the data folder's list.
    dvtest::writeFile(env().configHome() + "/mimeapps.list", "[Default Applications]\ntext/plain=alpha.desktop\n");
    // The lists were already queried above, so this also checks that a file written later is
    // noticed. `value(0)` gives an empty string for an empty list, which fails the comparison
    // instead of crashing.
    EXPECT_EQ(ids(appsForMimeType(QStringLiteral("text/plain"))).value(0), QStringLiteral("alpha.desktop"));
}

TEST_F(OpenWithTest, TheChooserListsTheDefaultFirstAndStartsTheChosenApplicationWithTheFile)
{
    const QString out = QString::fromStdString(env().path("recorded.txt"));
    const QString rec = recorder(out);
    // Both entries start the same recorder with a flag of their own, so the recorded text tells
    // which one ran. `arg` replaces only numbered places such as %1 and leaves %f and %F for the
    // expansion.
    entry(QStringLiteral("alpha.desktop"),
          QStringLiteral("Name=Alpha\nExec=\"%1\" --alpha %f\nMimeType=text/plain;\n").arg(rec));
    entry(QStringLiteral("beta.desktop"), QStringLiteral("Name=Beta\nExec=\"%1\" --beta %F\nMimeType=text/plain;\n").arg(rec));
    dvtest::writeFile((apps + QStringLiteral("/mimeapps.list")).toStdString(),
                      "[Default Applications]\ntext/plain=beta.desktop\n");
    // Blanks, both kinds of quotes and a `$` would be split or altered if the path went through a
    // shell or was parsed again.
    const QString file = QString::fromStdString(env().path("desk/it's a \"note\" $x.txt"));
    dvtest::writeFile(file.toStdString(), "hello\n");

    OpenWithDialog dialog({file});
    ASSERT_EQ(dialog.appList->count(), 2);
    EXPECT_EQ(dialog.appList->item(0)->text(), QStringLiteral("Beta（默认）"));
    EXPECT_EQ(dialog.appList->item(1)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(dialog.appList->currentRow(), 0);
    // The dialog isn't shown yet, so `isVisible` would be false whatever the note's state;
    // `isVisibleTo` asks whether it would appear along with the dialog.
    EXPECT_FALSE(dialog.emptyNote->isVisibleTo(&dialog));
    dialog.show();
    dialog.grab().save(dvtest::qShotsDir() + QStringLiteral("/open_with_dialog.png"));

    // Picks the row that is not the default, so the recording proves the selection counts.
    dialog.appList->setCurrentRow(1);
    EXPECT_TRUE(dialog.openWithSelected());
    // The application runs as a separate process, so its output has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 60000));
    EXPECT_EQ(dvtest::readFile(out.toStdString()), "--alpha\n" + file.toStdString() + "\n");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Both entries were listed already, so the full list has the same two rows.
    dialog.showAllApps();
    EXPECT_EQ(dialog.appList->count(), 2);
    EXPECT_FALSE(dialog.otherButton->isEnabled());
}

TEST_F(OpenWithTest, AnApplicationThatCannotStartIsReportedAndTheChooserStays)
{
    // Without a TryExec key the absent program doesn't hide the entry; the failure shows only on
    // starting it.
    entry(QStringLiteral("broken.desktop"), QStringLiteral("Name=Broken\nExec=/no/such/program %f\nMimeType=text/plain;\n"));
    const QString file = QString::fromStdString(env().path("desk/a.txt"));
    dvtest::writeFile(file.toStdString(), "x\n");
    OpenWithDialog dialog({file});
    ASSERT_EQ(dialog.appList->count(), 1);
    // Has to exist before the start is tried, since the error message is modal and would otherwise
    // wait for an answer.
    dvtest::ModalAnswerer answerer;
    EXPECT_FALSE(dialog.openWithSelected());
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_TRUE(answerer.dialogTexts().value(0).contains(QStringLiteral("/no/such/program")))
        << answerer.dialogTexts().value(0).toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(OpenWithTest, WithoutApplicationsForTheTypeTheChooserSaysSo)
{
    // The only entry claims pictures, so a text file finds none, yet the full list has one.
    entry(QStringLiteral("gamma.desktop"), QStringLiteral("Name=Gamma\nExec=gamma %u\nMimeType=image/png;\n"));
    const QString file = QString::fromStdString(env().path("desk/a.txt"));
    dvtest::writeFile(file.toStdString(), "x\n");
    OpenWithDialog dialog({file});
    EXPECT_EQ(dialog.appList->count(), 0);
    EXPECT_TRUE(dialog.emptyNote->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.openButton->isEnabled());
    dialog.showAllApps();
    EXPECT_EQ(dialog.appList->count(), 1);
    // Nothing was chosen, so nothing is: the user picks the application.
    EXPECT_EQ(dialog.appList->currentRow(), -1);
    EXPECT_FALSE(dialog.openButton->isEnabled());
    dialog.appList->setCurrentRow(0);
    EXPECT_TRUE(dialog.openButton->isEnabled());
}

// "其他应用…" lists every application but keeps the one chosen: a picture
// never ends up in the text editor that sorts first.
TEST_F(OpenWithTest, OtherApplicationsKeepsTheChosenApplication)
{
    const QString out = QString::fromStdString(env().path("recorded.txt"));
    const QString rec = recorder(out);
    entry(QStringLiteral("editor.desktop"), QStringLiteral("Name=A Text Editor\nExec=\"%1\" --editor %f\nMimeType=text/plain;\n").arg(rec));
    for (int i = 0; i < 30; ++i) { // enough to scroll the list
        // The padded number (3 becomes `B Tool 03`) keeps the names in numeric order. Without a
        // MimeType these entries appear only in the full list.
        entry(QStringLiteral("tool%1.desktop").arg(i), QStringLiteral("Name=B Tool %1\nExec=tool %f\n").arg(i, 2, 10, QLatin1Char('0')));
    }
    entry(QStringLiteral("viewer.desktop"), QStringLiteral("Name=Z Viewer\nExec=\"%1\" --viewer %f\nMimeType=image/png;\n").arg(rec));
    const QString picture = QString::fromStdString(env().path("desk/photo.png"));
    dvtest::writeFile(picture.toStdString(), "\x89PNG\r\n\x1a\n");

    OpenWithDialog dialog({picture});
    dialog.show();
    ASSERT_EQ(dialog.appList->count(), 1);
    EXPECT_EQ(dialog.appList->currentRow(), 0);
    QTest::mouseClick(dialog.otherButton, Qt::LeftButton);
    // One editor, thirty tools and one viewer; the viewer sorts last, far from the first row.
    ASSERT_EQ(dialog.appList->count(), 32);
    const int row = dialog.appList->currentRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(dialog.listedApps().at(row).id, QStringLiteral("viewer.desktop"));
    // The chosen row is in view, and the list taking the focus keeps it.
    EXPECT_TRUE(dialog.appList->viewport()->rect().intersects(dialog.appList->visualItemRect(dialog.appList->item(row))));
    dialog.appList->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialog.appList->currentRow(), row);
    QTest::mouseClick(dialog.openButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 60000));
    // Had the selection fallen back to the first row, the recorder would have written `--editor`
    // here.
    EXPECT_EQ(dvtest::readFile(out.toStdString()), "--viewer\n" + picture.toStdString() + "\n");
}

} // namespace
