// Opening an item as a double click and "打开" do: the application
// "打开方式…" offers first (the mimeapps.list default, then the entries naming
// the type), then xdg-open, then "gio open"; and the reason when nothing can.
// Every program here is a recorder script in the test's own folders.
#include "dovrel/items/shell/ItemShell.h"
#include "dovrel/items/verbs/ItemOpener.h"
#include "dovrel/items/verbs/ItemVerbs.h"
#include "PrivateDesktopEntries.h"
#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTranslator>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class ItemOpenerTest : public PrivateDesktopEntriesTest {
protected:
    void SetUp() override
    {
        // Only the test's own entries, associations and programs count.
        PrivateDesktopEntriesTest::SetUp();
        bin = QString::fromStdString(env().path("bin"));
        QDir().mkpath(bin);
        env().setVar("PATH", bin.toStdString()); // no xdg-open, no gio unless a row puts one there
        out = QString::fromStdString(env().path("recorded.txt"));
        file = QString::fromStdString(env().path("desk/notes.txt"));
        dvtest::writeFile(file.toStdString(), "hello\n");
    }

    // A script that writes its name and then each argument on a line of `out`.
    QString recorder(const QString &name)
    {
        const QString path = bin + QLatin1Char('/') + name;
        const std::string o = out.toStdString();
        dvtest::writeFile(path.toStdString(), "#!/bin/sh\n{ echo " + name.toStdString() +
                                                  "; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + o +
                                                  ".part'\n/bin/mv '" + o + ".part' '" + o + "'\n");
        ::chmod(path.toLocal8Bit().constData(), 0755);
        return path;
    }

    // A desktop entry running a recorder with `codes` as its file arguments.
    void entry(const QString &id, const QString &program, const QString &codes, const QString &mimeTypes)
    {
        const QString body = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3\nMimeType=%4\n")
                                 .arg(id, recorder(program), codes, mimeTypes);
        dvtest::writeFile((apps + QLatin1Char('/') + id).toStdString(), body.toStdString());
    }

    void defaultApp(const QString &type, const QString &id)
    {
        dvtest::writeFile(env().configHome() + "/mimeapps.list",
                          ("[Default Applications]\n" + type + "=" + id + "\n").toStdString());
    }

    // What the recorder that ran was given, one line each; "" when none ran.
    std::string recorded()
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 10000)) {
            return std::string();
        }
        return dvtest::readFile(out.toStdString());
    }

    QString bin, out, file;
};

// Each row sets up what the system offers; the first thing that can open the file does.
TEST_F(ItemOpenerTest, TheTypesApplicationsComeBeforeTheOpenersAndXdgOpenBeforeGio)
{
    struct Row {
        const char *why;
        bool viewerDefault; // mimeapps.list names the viewer for text/plain
        bool entries;       // an editor and a viewer entry name text/plain
        bool xdgOpen, gio;
        std::string expected;
    };
    const Row rows[] = {
        {"the default wins over the entry listed first and over xdg-open", true, true, true, true, "viewer\n"},
        {"no default: the first entry naming the type", false, true, true, true, "editor\n"},
        {"no application for the type: xdg-open", false, false, true, true, "xdg-open\n"},
        {"and without xdg-open: gio open", false, false, false, true, "gio\nopen\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        QDir(apps).removeRecursively();
        QDir(bin).removeRecursively();
        QDir().mkpath(apps);
        QDir().mkpath(bin);
        QFile::remove(QString::fromStdString(env().configHome() + "/mimeapps.list"));
        QFile::remove(out);
        if (row.entries) {
            entry(QStringLiteral("a-editor.desktop"), QStringLiteral("editor"), QStringLiteral("%f"),
                  QStringLiteral("text/plain;"));
            entry(QStringLiteral("b-viewer.desktop"), QStringLiteral("viewer"), QStringLiteral("%F"),
                  QStringLiteral("text/plain;"));
        }
        if (row.viewerDefault) {
            defaultApp(QStringLiteral("text/plain"), QStringLiteral("b-viewer.desktop"));
        }
        if (row.xdgOpen) {
            recorder(QStringLiteral("xdg-open"));
        }
        if (row.gio) {
            recorder(QStringLiteral("gio"));
        }
        QString why;
        EXPECT_TRUE(openItemPath(file, &why)) << why.toStdString();
        EXPECT_EQ(recorded(), row.expected + file.toStdString() + "\n");
    }
}

// "打开" from the item menu with no xdg-open on PATH reaches the mimeapps.list default.
TEST_F(ItemOpenerTest, OpenWithoutXdgOpenReachesTheDefaultApplication)
{
    recorder(QStringLiteral("gio")); // present, but the default comes first
    entry(QStringLiteral("recorder.desktop"), QStringLiteral("recorder"), QStringLiteral("%U"), QStringLiteral(""));
    defaultApp(QStringLiteral("text/plain"), QStringLiteral("recorder.desktop"));
    dvtest::ModalAnswerer answerer;
    EXPECT_TRUE(runItemVerb(platform::ShellVerb::Open, {file}, nullptr));
    EXPECT_EQ(recorded(), "recorder\nfile://" + file.toStdString() + "\n");
    EXPECT_EQ(answerer.dialogCount(), 0);
}

// A double click on the Trash gives its URL to the folder application that takes URLs.
TEST_F(ItemOpenerTest, TheTrashOpensInTheFolderApplication)
{
    entry(QStringLiteral("files.desktop"), QStringLiteral("files"), QStringLiteral("%U"),
          QStringLiteral("inode/directory;"));
    entry(QStringLiteral("paths-only.desktop"), QStringLiteral("pathsonly"), QStringLiteral("%F"),
          QStringLiteral("inode/directory;"));
    defaultApp(QStringLiteral("inode/directory"), QStringLiteral("paths-only.desktop"));
    DefaultItemShell shell;
    ItemId trash;
    trash.csidl = kCsidlRecycleBin;
    QString why;
    EXPECT_TRUE(shell.ExecuteWithReason(trash, 0, false, why)) << why.toStdString();
    EXPECT_EQ(recorded(), "files\ntrash:///\n");
}

// With nothing that opens the file, the user is told so, in the interface language.
TEST_F(ItemOpenerTest, NothingToOpenWithSaysSoInTheInterfaceLanguage)
{
    DefaultItemShell shell;
    ItemId item;
    item.path = file;
    QString why;
    EXPECT_FALSE(shell.ExecuteWithReason(item, 0, false, why));
    EXPECT_TRUE(why.contains(QStringLiteral("没有可以打开这类文件（.txt）的应用"))) << why.toStdString();

    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    QCoreApplication::installTranslator(&english);
    dvtest::ModalAnswerer answerer;
    const bool opened = runItemVerb(platform::ShellVerb::Open, {file}, nullptr);
    QCoreApplication::removeTranslator(&english);
    EXPECT_FALSE(opened);
    ASSERT_EQ(answerer.dialogCount(), 1);
    const QString text = answerer.dialogTexts().value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("No application can open this kind of file (.txt)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("notes.txt"))) << text.toStdString();

    QString gone;
    EXPECT_FALSE(openItemPath(file + QStringLiteral(".old"), &gone));
    EXPECT_TRUE(gone.contains(QStringLiteral("已不存在"))) << gone.toStdString();
}

} // namespace
