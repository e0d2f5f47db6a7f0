// "属性": our dialog for a file, a folder counted in the background and a
// link; the file manager's own window when one answers on a private bus.
#include "dovrel/items/verbs/ItemProperties.h"
#include "dovrel/core/startup/LanguageSwitcher.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/PrivateXServer.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Renders the widget into a pixmap and writes it as a PNG into the shots folder, creating that
// folder first. The result of the save is not checked, so a picture that cannot be written fails
// no test. A second call with the same name writes to the same file.
void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// Stands for a file manager on the bus: records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Grows with each call and is never cleared, so comparing it with a one-element list also
    // shows that exactly one URI was asked for.
    QStringList shown;
public slots:
    // Has to stay a public slot with these parameter types: the object is registered with
    // ExportAllSlots, and a D-Bus call finds the slot by its name and its "as" and "s" arguments.
    // The second string is ignored.
    void ShowItemProperties(const QStringList &uris, const QString &) { shown += uris; }
};

class ItemPropertiesTest : public dvtest::TempEnvTest {
protected:
    // Writes `data` under the test's own folder and returns the full path. Callers pass nested
    // paths without creating the folders first and reuse a name to replace its content, so they
    // rely on writeFile for both.
    QString make(const std::string &rel, const std::string &data)
    {
        const std::string path = env().path(rel);
        dvtest::writeFile(path, data);
        return QString::fromStdString(path);
    }
};

TEST_F(ItemPropertiesTest, AFileShowsItsNameTypeLocationSizeTimesOwnerAndPermissions)
{
    const QString file = make("desk/notes.txt", std::string(1500, 'x'));
    ::chmod(QFile::encodeName(file).constData(), 0640);
    // Built after the chmod, so that the permissions row can show the mode just set.
    ItemPropertiesDialog dialog({file});
    EXPECT_EQ(dialog.rowText(QStringLiteral("name")), QStringLiteral("notes.txt"));
    EXPECT_TRUE(dialog.rowText(QStringLiteral("type")).contains(QStringLiteral("text/plain")));
    EXPECT_EQ(dialog.rowText(QStringLiteral("location")), QFileInfo(file).absolutePath());
    // Checked without running the event loop: the size of a single plain file is there as soon as
    // the dialog is constructed, unlike a folder's.
    EXPECT_TRUE(dialog.sizeDone());
    // Both forms are accepted because digit grouping depends on the default locale, which this
    // test leaves as it finds it.
    EXPECT_TRUE(dialog.rowText(QStringLiteral("size")).contains(QStringLiteral("1,500 字节")) ||
                dialog.rowText(QStringLiteral("size")).contains(QStringLiteral("1500 字节")))
        << dialog.rowText(QStringLiteral("size")).toStdString();
    // The octal digits match the letters in threes: 6 is rw- for the owner, 4 is r-- for the group
    // and 0 is --- for everyone else.
    EXPECT_EQ(dialog.rowText(QStringLiteral("permissions")), QStringLiteral("rw-r-----（0640）"));
    // Only the owner and the colon are fixed here; what follows the colon is not compared.
    EXPECT_TRUE(dialog.rowText(QStringLiteral("owner")).startsWith(QFileInfo(file).owner() + QLatin1Char(':')));
    EXPECT_EQ(dialog.rowText(QStringLiteral("modified")),
              QFileInfo(file).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // rowText gives an empty string for a row the dialog does not have, so this stands for the row
    // being absent.
    EXPECT_TRUE(dialog.rowText(QStringLiteral("target")).isEmpty()) << "no link, no target row";
    dialog.show();
    saveShot(&dialog, QStringLiteral("item_properties_file"));
}

TEST_F(ItemPropertiesTest, AFolderIsCountedInTheBackgroundWithoutFollowingLinks)
{
    // The three files in the tree hold 1000 + 24 + 100 = 1124 bytes. Leaving out the hidden one
    // would give 1024, and following the link to the 50000 bytes outside would give at least
    // 51124, so each mistake shows as a different number.
    make("desk/tree/a.bin", std::string(1000, 'a'));
    make("desk/tree/sub/b.bin", std::string(24, 'b'));
    make("desk/tree/sub/deeper/.hidden", std::string(100, 'c'));
    make("outside/big.bin", std::string(50000, 'd'));
    const QString tree = QString::fromStdString(env().path("desk/tree"));
    QFile::link(QString::fromStdString(env().path("outside")), tree + QStringLiteral("/sub/to-outside"));

    ItemPropertiesDialog dialog({tree});
    EXPECT_EQ(dialog.rowText(QStringLiteral("type")), QStringLiteral("文件夹"));
    // The count is made in the background, so the event loop has to run until it is reported;
    // reading the size row before that would not give the final text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.sizeDone(); }, 60000));
    const QString size = dialog.rowText(QStringLiteral("size"));
    EXPECT_TRUE(size.contains(QStringLiteral("1,124 字节")) || size.contains(QStringLiteral("1124 字节"))) << size.toStdString();
    EXPECT_TRUE(size.contains(QStringLiteral("4 个文件"))) << size.toStdString(); // three files and the link
    EXPECT_TRUE(size.contains(QStringLiteral("2 个文件夹"))) << size.toStdString(); // sub and deeper, not the tree
    dialog.show();
    saveShot(&dialog, QStringLiteral("item_properties_folder"));
}

TEST_F(ItemPropertiesTest, ALinkShowsItsTargetAndADanglingOneSaysSo)
{
    const QString target = make("desk/real.txt", "data");
    const QString link = QString::fromStdString(env().path("desk/link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    {
        // The inner scope destroys this dialog before the target is removed, so the second half
        // looks only at a dialog built on the broken link.
        ItemPropertiesDialog dialog({link});
        EXPECT_EQ(dialog.rowText(QStringLiteral("type")), QStringLiteral("符号链接"));
        EXPECT_EQ(dialog.rowText(QStringLiteral("target")), target);
        dialog.show();
        saveShot(&dialog, QStringLiteral("item_properties_link"));
    }
    // Removes only the file pointed at. The link itself stays, which makes it dangling for the
    // next dialog.
    QFile::remove(target);
    ItemPropertiesDialog dangling({link});
    EXPECT_TRUE(dangling.rowText(QStringLiteral("target")).contains(QStringLiteral("目标不存在")));
}

// With more than one path the name row holds the number of items instead of a name, and the size
// row holds the sum, here 10 + 20 = 30 bytes.
TEST_F(ItemPropertiesTest, SeveralItemsShowTheirCountAndTotalSize)
{
    const QString a = make("desk/a.txt", std::string(10, 'a'));
    const QString b = make("desk/b.txt", std::string(20, 'b'));
    ItemPropertiesDialog dialog({a, b});
    EXPECT_EQ(dialog.rowText(QStringLiteral("name")), QStringLiteral("2 个项目"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.sizeDone(); }, 60000));
    EXPECT_TRUE(dialog.rowText(QStringLiteral("size")).contains(QStringLiteral("30 字节")));
}

// Under 1 KB the size is said once, in the interface language's unit; from
// 1 KB on the exact count of bytes follows the rounded size.
TEST_F(ItemPropertiesTest, ASizeUnderOneKilobyteIsSaidOnceInTheInterfaceLanguage)
{
    struct Row {
        int bytes;
        bool english;
        const char *expected; // the whole text, or "" where only the part in parentheses is fixed
        // Read only when `expected` is empty. It is the end of the text, with the parentheses of
        // the language: full-width in Chinese, a space and ASCII ones in English.
        const char *exactPart;
    };
    // The rows stand on both sides of the limit: 1023 bytes is still the plain count, while 1024
    // is the first size with a rounded part and the exact count after it. The English row for 1
    // checks the singular, "1 byte" and not "1 bytes".
    const Row rows[] = {
        {0, false, "0 字节", ""},
        {1, false, "1 字节", ""},
        {21, false, "21 字节", ""},
        {1023, false, "1,023 字节", ""},
        {0, true, "0 bytes", ""},
        {1, true, "1 byte", ""},
        {21, true, "21 bytes", ""},
        {1024, false, "", "（1,024 字节）"},
        {1024, true, "", " (1,024 bytes)"},
    };
    QTranslator english;
    // Loaded before the default locale is changed, so a fatal failure here returns without leaving
    // a changed locale to later tests.
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    // A default-constructed QLocale copies the current default, which is put back after the loop.
    // The checks inside the loop are non-fatal, so that line is reached even when a row fails.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // digit grouping with commas
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes) + (row.english ? " english" : " chinese"));
        const QString file = make("desk/sized.bin", std::string(std::size_t(row.bytes), 'x'));
        // The translator has to be in place before the dialog is built, since the texts are read
        // straight after construction. It is taken out again before the checks, so the next row
        // starts without it.
        if (row.english) {
            QCoreApplication::installTranslator(&english);
        }
        ItemPropertiesDialog dialog({file});
        const QString size = dialog.rowText(QStringLiteral("size"));
        QCoreApplication::removeTranslator(&english);
        if (*row.expected) {
            EXPECT_EQ(size, QString::fromUtf8(row.expected));
        } else {
            // Only the end is compared, which leaves the rounded size in front free. Counting the
            // unit then makes sure that front part does not name bytes as well; "bytes" holds
            // "byte" once, so one count fits both forms.
            EXPECT_TRUE(size.endsWith(QString::fromUtf8(row.exactPart))) << size.toStdString();
            EXPECT_EQ(size.count(row.english ? QStringLiteral("byte") : QStringLiteral("字节")), 1) << size.toStdString();
        }
        if (row.bytes == 21) {
            dialog.show();
            saveShot(&dialog, row.english ? QStringLiteral("item_properties_21_bytes_en")
                                          : QStringLiteral("item_properties_21_bytes_zh"));
        }
    }
    QLocale::setDefault(before);
}

// A folder's count stays whole on its line (Chinese text may wrap between any
// two characters, which cut "个文件" in two); only names and paths wrap.
// On a Chinese system with English chosen (and the other way round), the
// file type the properties show speaks the language of the program's texts,
// as does every text Qt takes from the locale. The run that checks it has a
// Chinese or an English system locale of its own.
TEST_F(ItemPropertiesTest, TheFileTypeSpeaksTheLanguageChosenNotTheSystems)
{
    // The variable tells the two roles of this test apart. Without it the process is the parent,
    // which runs the test program once for each system locale; with it the process is a child and
    // does the real checks. Setting it for the child also keeps the child from starting children
    // of its own.
    const QByteArray system = qgetenv("DV_TEST_SYSTEM_LOCALE");
    if (system.isEmpty()) {
        for (const char *locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
            SCOPED_TRACE(locale);
            dvtest::ChildOptions options;
            // LC_ALL overrides the other LC_ variables and LANG. LANGUAGE is a separate list of
            // preferred languages that could still win over it, so it is removed from the child's
            // environment.
            options.env = {{"LC_ALL", locale}, {"LANG", locale}, {"DV_TEST_SYSTEM_LOCALE", locale}};
            options.unsetEnv = {"LANGUAGE", "LC_MESSAGES"};
            options.timeoutMs = 120000;
            const dvtest::ChildResult child = dvtest::runChild(
                QCoreApplication::applicationFilePath().toStdString(),
                {"--gtest_filter=ItemPropertiesTest.TheFileTypeSpeaksTheLanguageChosenNotTheSystems"}, options);
            EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
            // The exit code alone is not enough: a gtest run whose filter matches nothing, or
            // whose test is skipped, ends with 0 too. If this test is renamed, the filter string
            // above has to follow.
            EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
        }
        return;
    }
    const bool chineseSystem = system.startsWith("zh");
    // Stops the child if the environment did not give the system locale it was meant to, because
    // the expectations for language 0 are chosen from `chineseSystem`.
    ASSERT_EQ(QLocale::system().language() == QLocale::Chinese, chineseSystem);
    const QString file = make("desk/notes.txt", "text");
    const QString english = QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"));
    // By the expected texts, 2 is English, 1 is Chinese and 0 follows the system. Cases 1 and 2
    // therefore expect the same in both children, while case 0 changes with the child's locale.
    struct Case {
        int language;
        const char *typeStart;
        const char *typeLabel;
    } cases[] = {
        {2, "plain text document", "Type:"},
        {1, "纯文本文档", "类型："},
        {0, chineseSystem ? "纯文本文档" : "plain text document", chineseSystem ? "类型：" : "Type:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Only the English catalogue exists. Chinese needs none, since the texts in the source are
        // Chinese already. The switcher is declared before the dialog, so in each round the dialog
        // is destroyed first.
        LanguageSwitcher switcher(QStringLiteral("/nonexistent/dovrel_zh_CN.qm"), english, QStringLiteral("/nonexistent"));
        switcher.apply(c.language);
        ItemPropertiesDialog dialog({file});
        EXPECT_TRUE(dialog.rowText(QStringLiteral("type")).startsWith(QString::fromUtf8(c.typeStart)))
            << dialog.rowText(QStringLiteral("type")).toStdString();
        const auto labels = dialog.findChildren<QLabel *>();
        bool labelled = false;
        for (const QLabel *label : labels) {
            labelled = labelled || label->text() == QString::fromUtf8(c.typeLabel);
        }
        EXPECT_TRUE(labelled) << "the row's own label in the same language";
        if (c.language == 2) {
            dialog.show();
            saveShot(&dialog, QStringLiteral("properties-english-on-%1-system").arg(chineseSystem ? "chinese" : "english"));
        }
    }
    EXPECT_EQ(QLocale(), QLocale::system()) << "the switcher gives the locale back when it goes";
}

// The locale that speaks the texts' language: the system's own when it does.
TEST(LocaleForTextsTest, TheSystemsLocaleWhenItSpeaksTheTextsLanguage)
{
    // With English texts, only a Chinese system locale is replaced, by en_US; a German or British
    // one stays, so its own number and date forms are kept. With Chinese texts, zh_TW stays and a
    // locale of another language, the C locale included, becomes zh_CN.
    const struct {
        bool english;
        QLocale system;
        QLocale expected;
    } cases[] = {
        {true, QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::English, QLocale::UnitedStates)},
        {true, QLocale(QLocale::Chinese, QLocale::Taiwan), QLocale(QLocale::English, QLocale::UnitedStates)},
        {true, QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::German, QLocale::Germany)},
        {true, QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {false, QLocale(QLocale::Chinese, QLocale::Taiwan), QLocale(QLocale::Chinese, QLocale::Taiwan)},
        {false, QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)},
        {false, QLocale::c(), QLocale(QLocale::Chinese, QLocale::China)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(localeForTexts(c.english, c.system), c.expected) << c.system.name().toStdString() << c.english;
    }
}

TEST_F(ItemPropertiesTest, TheSizeAndCountOfAFolderAreNeverWrapped)
{
    // The long name widens the dialog's content and puts pressure on the other rows. It holds
    // "的文件夹" but not "个文件", so the search for labels below does not pick up the name, which is
    // allowed to wrap.
    const QString folder = QString::fromStdString(env().path("desk/一个名字相当长而且还在继续变长的文件夹用来占满对话框的宽度"));
    for (int i = 0; i < 4; ++i) {
        make("desk/一个名字相当长而且还在继续变长的文件夹用来占满对话框的宽度/f" + std::to_string(i) + ".txt", "x");
    }
    ItemPropertiesDialog dialog({folder});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.sizeDone(); }, 60000));
    dialog.show();
    // Label widths are final only once the window is shown and laid out, so the test waits for
    // exposure and handles pending events before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
    QApplication::processEvents();
    saveShot(&dialog, QStringLiteral("item_properties_folder_count"));
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("个文件"))) {
            EXPECT_FALSE(label->wordWrap()) << label->text().toStdString();
            // Turning wrapping off is not enough by itself: a label narrower than its size hint
            // would cut the text off instead.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
}

// A folder's properties count what it holds; a selection of several items
// counts the items and what they hold.
TEST_F(ItemPropertiesTest, AFolderIsNotCountedInItsOwnSize)
{
    make("desk/one/a.txt", "ab");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(env().path("desk/empty"))));
    const QString loose = make("desk/loose.txt", "xyz");
    const QString one = QString::fromStdString(env().path("desk/one"));
    const QString empty = QString::fromStdString(env().path("desk/empty"));
    // In the last row the folder `one` is one item among several and counts as a folder: 2 + 3 = 5
    // bytes, two files, one folder. Selected alone, in the first row, the same folder is left out
    // of its own count and gives 0 folders.
    const struct {
        QStringList paths;
        const char *expected;
        const char *why;
    } rows[] = {
        {{one}, "2 字节，1 个文件，0 个文件夹", "a folder holding one file"},
        {{empty}, "0 字节，0 个文件，0 个文件夹", "an empty folder"},
        {{one, loose}, "5 字节，2 个文件，1 个文件夹", "a folder and a file selected together"},
    };
    for (const auto &row : rows) {
        ItemPropertiesDialog dialog(row.paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.sizeDone(); }, 60000)) << row.why;
        EXPECT_EQ(dialog.rowText(QStringLiteral("size")), QString::fromUtf8(row.expected)) << row.why;
    }
}

// Gives the dialogs an active window to take the keyboard from, and deletes those a test leaves
// open. The X server test runs this whole fixture again in a child process.
class ItemPropertiesWindowTest : public ItemPropertiesTest {
protected:
    void SetUp() override
    {
        ItemPropertiesTest::SetUp();
        // What the user was working in before asking for the properties.
        desk.resize(400, 300);
        desk.show();
        desk.activateWindow();
        // A fatal failure in SetUp makes gtest skip the test body, so no focus check runs unless
        // the desk window really was active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&desk, 60000));
    }
    void TearDown() override
    {
        // topLevelWidgets returns a list by value, so deleting widgets inside the loop does not
        // disturb the iteration. Dialogs that closed normally have deleted themselves; this
        // catches the ones left when a check ended the test early.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ItemPropertiesDialog *>(w)) {
                delete w;
            }
        }
        ItemPropertiesTest::TearDown();
    }
    // No file manager answers on a connection that is not there.
    ItemPropertiesDialog *open(const QString &path)
    {
        // A name that was never connected gives a disconnected QDBusConnection, so
        // showItemProperties falls back to our own dialog and returns it.
        QDBusConnection none(QStringLiteral("no-bus"));
        return showItemProperties({path}, nullptr, none);
    }
    static int openDialogs()
    {
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Hidden dialogs are left out, so one that is closed but still waiting for its
            // deletion does not count as open.
            count += qobject_cast<ItemPropertiesDialog *>(w) && w->isVisible() ? 1 : 0;
        }
        return count;
    }
    // A key pressed on the keyboard goes to the window that has the focus
    // (the release to whatever has it then).
    static void pressEscape()
    {
        // Held in a QPointer because handling the key can destroy the window. The key goes to
        // whichever window has the focus, not to a chosen dialog, so a dialog that failed to take
        // the focus stays open and the caller's check fails.
        QPointer<QWindow> focus = QGuiApplication::focusWindow();
        ASSERT_NE(focus, nullptr);
        QTest::keyPress(focus.data(), Qt::Key_Escape);
        QApplication::processEvents();
        // Escape may have closed the focused window, so the focus is looked up again; it may have
        // moved elsewhere or be nowhere, and then no release is sent.
        if (QGuiApplication::focusWindow()) {
            QTest::keyRelease(QGuiApplication::focusWindow(), Qt::Key_Escape);
        }
    }

    QWidget desk;
};

TEST_F(ItemPropertiesWindowTest, EscapeClosesItWithoutAClickFirst)
{
    QPointer<ItemPropertiesDialog> dialog = open(make("desk/a.txt", "a"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data(), 60000)) << "the dialog takes the keyboard when it shows";
    pressEscape();
    // The QPointer becomes null only when the dialog is deleted, so this waits for the deletion
    // itself and not just for the window to hide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 60000)) << "Escape closed it";
    EXPECT_EQ(openDialogs(), 0);
}

TEST_F(ItemPropertiesWindowTest, ASecondItemsPropertiesTakeThePlaceOfTheFirst)
{
    QPointer<ItemPropertiesDialog> first = open(make("desk/a.txt", "a"));
    ASSERT_TRUE(first);
    // A position chosen by the test, so that the second dialog standing at the same point shows
    // that it was taken over from the first.
    first->move(310, 220); // where the user dragged it
    QPointer<ItemPropertiesDialog> second = open(make("desk/b.txt", "bb"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 60000)) << "the first one closed";
    EXPECT_EQ(openDialogs(), 1) << "never two stacked";
    EXPECT_EQ(second->rowText(QStringLiteral("name")), QStringLiteral("b.txt"));
    EXPECT_EQ(second->pos(), QPoint(310, 220)) << "in the place of the first";
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.data(), 60000));
    saveShot(second.data(), QStringLiteral("item_properties_second_item"));
    pressEscape();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 60000));
    EXPECT_EQ(openDialogs(), 0);
}

// The same on an X server of its own without a window manager, where a window
// has the keyboard only when it takes the focus itself.
TEST(ItemPropertiesOnXTest, WithoutAWindowManagerTheDialogTakesTheKeyboard)
{
    // Does nothing when the process already runs on xcb. The filter given to the child names only
    // the window fixture, so the child does not reach this test and start a further server.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        GTEST_SKIP() << "the child itself";
    }
    dvtest::PrivateXServer server("1024x768x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    dvtest::ChildOptions options;
    // The child's test environment keeps the display it is given.
    options.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display()}, {"DV_TEST_KEEP_DISPLAY", "1"}};
    options.timeoutMs = 120000;
    const dvtest::ChildResult child = dvtest::runChild(QCoreApplication::applicationFilePath().toStdString(),
                                                       {"--gtest_filter=ItemPropertiesWindowTest.*"}, options);
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // The number is the count of tests in ItemPropertiesWindowTest and has to change when one is
    // added there or removed. It also catches a child that skipped tests or matched none, which
    // would still exit with 0.
    EXPECT_NE(child.out.find("[  PASSED  ] 2 tests"), std::string::npos) << child.out;
}

TEST_F(ItemPropertiesTest, TheFileManagerShowsThePropertiesWhenItAnswersElseOurDialog)
{
    dvtest::PrivateBus bus(env().path("bus"));
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // Two separately named connections to the same private bus let one process play both sides:
    // this one asks, and "server" below answers as the file manager.
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    const QString file = make("desk/a b.txt", "x");

    // Nobody owns the file manager's name: our dialog, at once.
    QPointer<ItemPropertiesDialog> ours = showItemProperties({file}, nullptr, client);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(ours->isVisible());
    ours->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ours.isNull(); }, 60000)) << "the dialog deletes itself when closed";

    QDBusConnection server = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("server"));
    FakeFileManager manager;
    // The object is registered before the service name is claimed, so whoever sees the name owned
    // also finds the object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // A null result means the request went to the file manager and no dialog was made.
    EXPECT_EQ(showItemProperties({file}, nullptr, client), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 60000));
    // The space in "a b.txt" has to arrive as %20: the interface takes URIs, not paths.
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    // Leaves time for a dialog that might still appear late, after the file manager has already
    // been asked.
    QTest::qWait(100);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<ItemPropertiesDialog *>(w), nullptr) << "no dialog of ours besides the file manager's";
    }
    // Named connections stay registered with Qt until they are disconnected, so both are dropped
    // here to keep the names free and the private bus unused after the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

} // namespace

#include "ItemPropertiesTest.moc"
