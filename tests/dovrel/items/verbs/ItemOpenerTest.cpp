// Opening an item as a double click and "打开" do: the application
// "打开方式…" offers first (the mimeapps.list default, then the entries naming
// the type), then xdg-open, then "gio open"; and the reason when nothing can.
// Every program here is a recorder script in the test's own folders.
#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/items/shell/ItemShell.h"
#include "dovrel/items/verbs/ItemOpener.h"
#include "dovrel/items/verbs/ItemVerbs.h"
#include "PrivateDesktopEntries.h"
#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QDir>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>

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
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 60000)) {
            return std::string();
        }
        return dvtest::readFile(out.toStdString());
    }

    // An opener that says it started (its process id in "started"), waits
    // until the test lets it go (the file "go"; at most 60 s), prints
    // `message` to its standard error and exits with `code`.
    QString waitingOpener(const QString &name, int code, const std::string &message)
    {
        const QString path = bin + QLatin1Char('/') + name;
        const std::string dir = env().path("opener");
        QDir().mkpath(QString::fromStdString(dir));
        dvtest::writeFile(path.toStdString(),
                          "#!/bin/sh\necho $$ > '" + dir + "/started.part'\n/bin/mv '" + dir + "/started.part' '" +
                              dir + "/started'\ni=0\nwhile [ ! -e '" + dir + "/go' ] && [ $i -lt 600 ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
                              "echo '" + message + "' >&2\nexit " + std::to_string(code) + "\n");
        ::chmod(path.toLocal8Bit().constData(), 0755);
        return path;
    }

    QString openerFile(const char *name) { return QString::fromStdString(env().path(std::string("opener/") + name)); }
    // Opens the test's file with a waiting opener as xdg-open; its process
    // id once it runs, 0 when it did not start.
    pid_t openWithWaitingOpener(int code, const std::string &message)
    {
        waitingOpener(QStringLiteral("xdg-open"), code, message);
        QString why;
        EXPECT_TRUE(openItemPath(file, &why)) << why.toStdString();
        return waitForOpener();
    }

    // The opener's process id once it runs, 0 when it did not start.
    pid_t waitForOpener()
    {
        if (!QTest::qWaitFor([&] { return QFile::exists(openerFile("started")); }, 60000)) {
            return 0;
        }
        return pid_t(std::stoi(dvtest::readFile(openerFile("started").toStdString())));
    }

    // True once the process is gone and reaped (no zombie is left).
    static bool reaped(pid_t pid)
    {
        return QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 60000);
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

// The desktop's opener tells of a failure only by its exit status: it is
// waited for without holding the GUI thread, and its failure shows the box
// that names the cause, in the middle of the screen.
TEST_F(ItemOpenerTest, AFailingOpenerIsWaitedForAndItsFailureShown)
{
    struct Row {
        const char *why;
        const char *program; // the opener on PATH
        int code;
        std::string message;
    };
    const Row rows[] = {
        {"xdg-open finds nothing for the type", "xdg-open", 4, "xdg-open: no method available for opening song.mp3"},
        {"no xdg-open: gio open finds no default application", "gio", 2,
         "gio: song.mp3: Failed to find default application for content type audio/mpeg"},
    };
    const QString song = QString::fromStdString(env().path("desk/song.mp3"));
    dvtest::writeFile(song.toStdString(), "ID3");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(area.center());
    const std::string logRoot = env().path("diag-root");
    initDiagnostics(QString::fromStdString(logRoot));
    int told = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        QFile::remove(openerFile("go"));
        QFile::remove(openerFile("started"));
        waitingOpener(QString::fromLatin1(row.program), row.code, row.message);
        QRect shown;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                if (shown.isNull()) {
                    shown = dialog->frameGeometry();
                    const QString shots = dvtest::qShotsDir();
                    QDir().mkpath(shots);
                    dialog->grab().save(shots + QStringLiteral("/item-opener-failure-%1.png").arg(QLatin1String(row.program)));
                }
                dvtest::ModalAnswerer::acceptDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());

        QString why;
        EXPECT_TRUE(openItemPath(song, &why)) << why.toStdString();
        // The call came back while the opener still runs: it cannot end before "go".
        const pid_t pid = waitForOpener();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(::kill(pid, 0), 0) << "the opener runs on";
        EXPECT_EQ(answerer.dialogCount(), 0);

        // The GUI thread goes on with its events while the opener runs and ends.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        dvtest::writeFile(openerFile("go").toStdString(), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.dialogCount() == 1; }, 60000));
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(answerer.dialogTitles().value(0), QStringLiteral("打开失败"));
        const QString text = answerer.dialogTexts().value(0);
        EXPECT_TRUE(text.contains(QStringLiteral("song.mp3"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("没有可以打开这类文件（.mp3）的应用"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("打开方式"))) << text.toStdString();
        EXPECT_TRUE(reaped(pid)) << "the ended opener is reaped";
        // Centred by the size it shows with.
        EXPECT_LE(std::abs((shown.left() + shown.right()) - (area.left() + area.right())), 4)
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_LE(std::abs((shown.top() + shown.bottom()) - (area.top() + area.bottom())), 4)
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        QTest::qWait(50);
        EXPECT_EQ(answerer.dialogCount(), 1) << "told once";

        // The log has one line for it with the exit status and what the opener printed.
        ++told;
        flushDiagLog();
        const std::string log = dvtest::readFile(logRoot + "/diag/desktop-items.log");
        std::size_t lines = 0;
        for (std::size_t at = log.find("opener failed"); at != std::string::npos; at = log.find("opener failed", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, std::size_t(told)) << log;
        EXPECT_NE(log.find("exit=" + std::to_string(row.code)), std::string::npos) << log;
        EXPECT_NE(log.find(row.message), std::string::npos) << log;
    }
    shutdownDiagnostics();
}

// An opener that keeps running (an application run in the foreground) is
// neither cut short nor waited for on the GUI thread; ending well, it shows nothing.
TEST_F(ItemOpenerTest, AnOpenerThatKeepsRunningIsLeftAlone)
{
    dvtest::ModalAnswerer answerer;
    const pid_t pid = openWithWaitingOpener(0, "");
    ASSERT_GT(pid, 0);
    QTest::qWait(300);
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    dvtest::writeFile(openerFile("go").toStdString(), "");
    EXPECT_TRUE(reaped(pid));
    QTest::qWait(200);
    EXPECT_EQ(answerer.dialogCount(), 0);
}

// Quitting stops waiting for an opener that still runs, at once and without
// ending it; what it does afterwards is no longer the program's business.
TEST_F(ItemOpenerTest, QuittingEndsTheWaitForARunningOpenerButNotTheOpener)
{
    dvtest::ModalAnswerer answerer;
    const pid_t pid = openWithWaitingOpener(4, "failed after the program quit");
    ASSERT_GT(pid, 0);
    EXPECT_GE(dvbase::programThreadCount(), 1);

    EXPECT_TRUE(dvbase::stopProgramThreads(10000)) << "the waiting thread was joined";
    dvbase::programthreads_detail::reopen();
    EXPECT_EQ(dvbase::programThreadCount(), 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener runs on";

    dvtest::writeFile(openerFile("go").toStdString(), "");
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    QTest::qWait(200);
    EXPECT_EQ(answerer.dialogCount(), 0);
}

} // namespace
