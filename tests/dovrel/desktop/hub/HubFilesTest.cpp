// Rename, paste and new documents on real files in the temporary desktop folder.
#include "HubTestFixture.h"
#include "support/ChildProcess.h"

#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/desktop/hub/VirtualFileSource.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/grid/CutState.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QProgressDialog>
#include <QTextEdit>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace {

// Drives the hub's rename, paste, tidy and create calls, then checks both the files on disk and
// the items on the grid. The fixture answers the rename prompt from nextName and gathers warnings
// in a list, so a test meets a real dialog only after it restores the prompts. Pasted data is
// offered either as file paths or as contents, the latter by a FakeContents that offerContents()
// puts behind the virtual file factory. Work that finishes later is awaited with the event loop
// running. Prompts, factory and clipboard outlive a single test, so TearDown() puts them back.
class HubFilesTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        warnings.clear();
        // An empty nextName makes the stub return false, which the hub takes as a cancelled
        // prompt. Set nextName before each rename that should go through.
        hubPrompts().rename = [this](const QRect &, const QString &, const QFont &, QWidget *, QString &name) {
            name = nextName;
            return !nextName.isEmpty();
        };
        hubPrompts().warn = [this](QWidget *, const QString &, const QString &text) { warnings << text; };
        hubPrompts().nameTaken = [this](QWidget *) { warnings << QStringLiteral("name taken"); };
    }

    // The prompt stubs capture this fixture and must go before it is destroyed. The factory may
    // still hold a test's FakeContents, which clearing it releases.
    void TearDown() override
    {
        resetHubPrompts();
        setVirtualFileSourceFactory(nullptr);
        QApplication::clipboard()->clear();
        HubTest::TearDown();
    }

    // Keeps events running while it polls, so queued results can arrive, and gives up with false
    // after 60 s. It proves only that the name exists, not that the contents are complete.
    bool appears(const QString &path) { return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 60000); }

    QString nextName;
    QStringList warnings;
};

TEST_F(HubFilesTest, RenameKeepsALaunchersSuffixAndNeverReplacesAnotherFile)
{
    const QString launcher = file("tool.desktop");
    // Replaces the placeholder contents with a real desktop entry, because the test later looks
    // for a changed Name line.
    ASSERT_TRUE(dvtest::writeFile(launcher.toStdString(),
                                  "[Desktop Entry]\nType=Application\nName=tool\nExec=/bin/true\n"));
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    const QString upper = file("C.txt");
    const QString lower = file("c.txt");
    DVDesktopWindow &h = makeHub();

    // Typed without a suffix: "Bar" has to become Bar.desktop, or the file would stop being a
    // launcher.
    nextName = QStringLiteral("Bar");
    h.RenameItem(item(launcher));
    EXPECT_TRUE(QFileInfo::exists(desk + "/Bar.desktop"));
    EXPECT_FALSE(QFileInfo::exists(launcher));
    // The newlines on both sides make this match the whole line, so a longer value such as "Barn"
    // would not pass.
    EXPECT_NE(dvtest::readFile((desk + "/Bar.desktop").toStdString()).find("\nName=Bar\n"), std::string::npos)
        << "the launcher shows its Name: that is renamed too";

    // No A.txt exists yet, so a.txt may take the name. Below, c.txt may not become C.txt, because
    // there both spellings are separate files.
    nextName = QStringLiteral("A.txt");
    h.RenameItem(item(a));
    EXPECT_TRUE(QFileInfo::exists(desk + "/A.txt")) << "a case-only change";
    EXPECT_FALSE(QFileInfo::exists(a));

    // A link of that name whose target is gone takes the name too.
    ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(desk + "/dangling.txt").constData()), 0);
    // Three ways a name can be taken: by an unrelated file, by one that differs only in case, and
    // by a link without a target. QFileInfo::exists() follows links and answers false for the
    // last, so a check resting on it alone would miss that name.
    const struct {
        QString from;
        const char *to;
    } clashes[] = {{b, "C.txt"}, {lower, "C.txt"}, {b, "dangling.txt"}};
    for (const auto &c : clashes) {
        SCOPED_TRACE(c.to);
        warnings.clear();
        nextName = QString::fromUtf8(c.to);
        // Written afresh in each round, so the read below shows whether this very rename replaced
        // the file.
        ASSERT_TRUE(dvtest::writeFile(upper.toStdString(), "upper"));
        h.RenameItem(item(c.from));
        EXPECT_EQ(warnings, QStringList{QStringLiteral("name taken")});
        EXPECT_TRUE(QFileInfo::exists(c.from));
        EXPECT_EQ(dvtest::readFile(upper.toStdString()), "upper") << "the other file is untouched";
    }
    warnings.clear();
    nextName.clear();
    h.RenameItem(item(b));
    EXPECT_TRUE(QFileInfo::exists(b)) << "cancelled";
    EXPECT_TRUE(warnings.isEmpty());
}

// Filters on visibility, so an editor that is closed but not yet deleted does not count. The
// pointers are not owned; fetch a new list after events have run.
QList<RenameDlg *> visibleRenameEditors()
{
    QList<RenameDlg *> open;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<RenameDlg *>(w); dialog && dialog->isVisible()) {
            open << dialog;
        }
    }
    return open;
}

// The test display runs no window manager: the editor must still get the
// keyboard, and a second rename (the next new object) ends the first editor.
TEST_F(HubFilesTest, TheRenameEditorTakesTheKeyboardAndOnlyOneIsOpen)
{
    // Drops the stubs from SetUp(), so that RenameItem() opens the real editor.
    resetHubPrompts();
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hostWidget, 60000));

    bool firstFocused = false;
    bool secondFocused = false;
    // Neither -1 is an expected result, so a callback that never ran fails the checks at the end.
    int openWithSecond = -1;
    int openAfterEscape = -1;
    bool firstEnded = false;
    // Queued before RenameItem() is called, because that call stays in the editor's own event loop
    // until the editor ends. The timer fires inside that loop.
    QTimer::singleShot(0, &h, [&] {
        // Inside the first editor's loop.
        (void)QTest::qWaitFor([&] { return !visibleRenameEditors().isEmpty(); }, 60000);
        // value(0) gives null for an empty list, so a wait that timed out ends in a failed
        // expectation instead of a crash.
        RenameDlg *first = visibleRenameEditors().value(0);
        firstFocused = first && QTest::qWaitFor([&] { return QApplication::focusWidget() == first->editor; }, 60000);
        // Queued ahead of the second RenameItem() for the same reason as the outer callback: that
        // call blocks as well.
        QTimer::singleShot(0, &h, [&] {
            // Inside the second editor's loop.
            (void)QTest::qWaitFor(
                [&] { return visibleRenameEditors().size() == 1 && visibleRenameEditors()[0] != first; }, 60000);
            const QList<RenameDlg *> open = visibleRenameEditors();
            openWithSecond = open.size();
            RenameDlg *second = open.value(0);
            secondFocused =
                second && QTest::qWaitFor([&] { return QApplication::focusWidget() == second->editor; }, 60000);
            // The keys go to whichever widget has the focus, not straight to the editor, so Escape
            // closes the editor only if it really got the keyboard. The typed text must be
            // discarded with it.
            if (QWidget *focus = QApplication::focusWidget()) {
                QTest::keyClicks(focus, QStringLiteral("typed"));
                QTest::keyClick(focus, Qt::Key_Escape);
            }
            (void)QTest::qWaitFor([&] { return visibleRenameEditors().isEmpty(); }, 60000);
            openAfterEscape = visibleRenameEditors().size();
        });
        // Blocks while the inner callback runs, which keeps the local `first` alive for it. There
        // `first` is only compared, since its dialog may be gone by then.
        h.RenameItem(item(b));
    });
    // Returns once the nested loops have unwound: a's editor opens, b's replaces it, and Escape
    // ends b's.
    h.RenameItem(item(a));
    firstEnded = true;

    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(firstFocused) << "the first editor had the keyboard";
    EXPECT_EQ(openWithSecond, 1) << "the second editor replaced the first";
    EXPECT_TRUE(secondFocused);
    EXPECT_EQ(openAfterEscape, 0) << "Escape reached the editor and closed it";
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b)) << "nothing renamed";
    EXPECT_TRUE(warnings.isEmpty());
}

// The same on the X server itself (tests run Qt offscreen, where every shown
// window is active at once): the test program runs that case again with Qt
// on the test display, which runs no window manager.
TEST_F(HubFilesTest, UnderXWithoutAWindowManagerTheRenameEditorHasTheKeyboard)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "no X display, or this is the run on it";
    }
    dvtest::ChildOptions options;
    // Qt picks its platform when the application object is made, so this process cannot switch and
    // a child has to run the case.
    options.env["QT_QPA_PLATFORM"] = "xcb";
    options.timeoutMs = 60000;
    const dvtest::ChildResult run = dvtest::runChild(
        QCoreApplication::applicationFilePath().toStdString(),
        {"--gtest_filter=HubFilesTest.TheRenameEditorTakesTheKeyboardAndOnlyOneIsOpen"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The exit code is not enough: it is also 0 when the filter matches no test. Renaming the
    // other case therefore means changing the filter above too.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

TEST_F(HubFilesTest, PasteMovesCutFilesAndCopiesDesktopFilesUnderNewNames)
{
    const QString a = file("a.txt");
    DVDesktopWindow &h = makeHub();
    const QString elsewhere = QString::fromStdString(env().path("other"));
    QDir().mkpath(elsewhere);
    const QString x = elsewhere + "/x.txt";
    ASSERT_TRUE(dvtest::writeFile(x.toStdString(), "x"));

    // The flag marks the files as cut; false, as used further down, marks them as copied.
    setClipboardFiles({x}, true);
    h.PasteFiles();
    EXPECT_TRUE(appears(desk + "/x.txt"));
    // Waited for on its own, because the new file can be in sight before the source is removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(x); }, 60000)) << "moved";
    EXPECT_TRUE(cutSet().empty());

    // The file is pasted into the folder it already lies in, so the copy needs another name. The
    // addition goes before the suffix: a.txt gives "a - 副本.txt".
    setClipboardFiles({a}, false);
    h.PasteFiles();
    EXPECT_TRUE(appears(desk + "/a - 副本.txt"));
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(HubFilesTest, ForeignCutIsRecognisedByItsDropEffect)
{
    DVDesktopWindow &h = makeHub();
    const QString elsewhere = QString::fromStdString(env().path("other"));
    QDir().mkpath(elsewhere);
    const QString y = elsewhere + "/y.txt";
    ASSERT_TRUE(dvtest::writeFile(y.toStdString(), "y"));
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(y)});
    // The value 2 in four little-endian bytes, the move effect. The explicit length matters:
    // without it the byte array would end at the first zero byte.
    mime->setData(QString::fromLatin1(kDropEffectMime), QByteArray("\x02\x00\x00\x00", 4));
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
    h.PasteFiles();
    EXPECT_TRUE(appears(desk + "/y.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(y); }, 60000));
}

TEST_F(HubFilesTest, CutBoxItemsComeBackOntoTheGrid)
{
    const QString c = file("c.txt");
    // Set before makeHub(), so the first grid is already built without c.
    RecordingBoxLayer::boxKeys = QStringList{c};
    DVDesktopWindow &h = makeHub();
    ASSERT_EQ(item(c), nullptr) << "held in a box";
    setClipboardFiles({c}, true);
    h.PasteFiles();
    EXPECT_NE(item(c), nullptr);
    // The file already lies in the desktop folder, so nothing moves on disk. The box layer is told
    // to drop the path while the grid takes it back.
    EXPECT_EQ(hubLog().back(), "delete " + c.toStdString());
    EXPECT_TRUE(QFileInfo::exists(c));
}

TEST_F(HubFilesTest, TidyRemovesFromTheGridExactlyWhatTheBoxTook)
{
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    const QString c = file("c.txt");
    RecordingBoxLayer::tidyRefused = QStringList{b};
    makeHub();
    ASSERT_NE(item(a), nullptr);
    hub->desktopMenu()->envTidyIconToBox();
    // Sorted in a copy, because the test makes no demand on the order in which items are offered.
    QStringList offered = RecordingBoxLayer::tidyOffered;
    offered.sort();
    EXPECT_EQ(offered, (QStringList{a, b, c}));
    EXPECT_EQ(item(a), nullptr);
    EXPECT_NE(item(b), nullptr) << "the box could not take it";
    EXPECT_EQ(item(c), nullptr);
    EXPECT_TRUE(QFileInfo::exists(a));

    // The hot key tidies too; a refresh keeps the tidied items in their box.
    RecordingBoxLayer::tidyOffered.clear();
    RecordingBoxLayer::tidyRefused.clear();
    ASSERT_NE(hotkeyActions(), nullptr);
    hotkeyActions()->tidyIconsIntoBox();
    // Only b was still on the grid after the first round, so it alone is offered now.
    EXPECT_EQ(RecordingBoxLayer::tidyOffered, QStringList{b});
    EXPECT_EQ(item(b), nullptr);
    // Used only for comparison. A refresh swaps in a new item manager, so a changed pointer tells
    // that the new grid has arrived.
    const DeskItemManager *before = hub->items().get();
    hub->OnRefreshDesktop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->items().get() != before; }, 60000));
    EXPECT_EQ(item(a), nullptr);
    EXPECT_EQ(item(b), nullptr);
}

// A box may take a file while the worker builds the new grid from the keys
// the boxes held when the reload began (a box's rename, as the screen
// changes): the grid that comes shows it no more than the box's.
TEST_F(HubFilesTest, AFileABoxTakesWhileTheGridReloadsStaysOffTheNewGrid)
{
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    DVDesktopWindow &h = makeHub();
    ASSERT_NE(item(a), nullptr);
    const DeskItemManager *before = h.items().get();
    h.OnRefreshDesktop();
    RecordingBoxLayer::boxKeys = QStringList{a}; // before the new grid reaches this thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.items().get() != before; }, 60000));
    // The keys read when the reload began did not include a, so leaving it out takes another look
    // at the boxes when the grid is handed over.
    EXPECT_EQ(item(a), nullptr) << "held in a box";
    EXPECT_NE(item(b), nullptr);
}

// Files offered by contents; reads are counted and may cancel the paste.
class FakeContents : public IVirtualFileSource {
public:
    // The declared size goes into the descriptor independently of the data, so an offer can
    // promise more bytes than its stream delivers.
    struct Offer {
        QString name;
        QByteArray data;
        quint64 declared;
    };
    // A count of 0 means the real number of offers; another value is written as given, even if it
    // overstates them.
    explicit FakeContents(std::vector<Offer> offers, quint32 count = 0) : offers_(std::move(offers)), count_(count) {}

    // Lays out a 4-byte count, then one 592-byte record per file. In a record the size's high half
    // is at 64, its low half at 68 and the UTF-16 name at 72, all little-endian.
    QByteArray descriptor() override
    {
        QByteArray d(4 + 592 * int(offers_.size()), '\0');
        qToLittleEndian<quint32>(count_ ? count_ : quint32(offers_.size()), reinterpret_cast<uchar *>(d.data()));
        for (int i = 0; i < int(offers_.size()); ++i) {
            auto *p = reinterpret_cast<uchar *>(d.data() + 4 + 592 * i);
            qToLittleEndian<quint32>(quint32(offers_[i].declared >> 32), p + 64);
            qToLittleEndian<quint32>(quint32(offers_[i].declared), p + 68);
            const QString &n = offers_[i].name;
            // Stops at 259 units: the last one ends at 72 + 2 * 259 = 590, and the two zero bytes
            // left in the record terminate the name. Longer names are cut.
            for (int c = 0; c < n.size() && c < 259; ++c) {
                qToLittleEndian<quint16>(n[c].unicode(), p + 72 + 2 * c);
            }
        }
        return d;
    }

    // Counts the reads that reach the device and runs the hook before handing out the bytes, so a
    // test can act in the middle of a paste.
    class CountingBuffer : public QBuffer {
    public:
        std::function<void()> onRead;
        int reads = 0;

    protected:
        qint64 readData(char *data, qint64 max) override
        {
            ++reads;
            if (onRead) {
                onRead();
            }
            return QBuffer::readData(data, max);
        }
    };

    std::unique_ptr<QIODevice> contents(int index) override
    {
        auto buffer = std::make_unique<CountingBuffer>();
        buffer->setData(offers_[index].data);
        buffer->open(QIODevice::ReadOnly);
        // The raw pointer is enough, as the hook lives inside the buffer it points to. The
        // FakeContents must outlive the buffer, because the hook also uses `this`.
        buffer->onRead = [this, index, b = buffer.get()] {
            // Copied out on each read, because the caller owns the buffer and may destroy it
            // before the test looks at the count.
            reads[index] = b->reads;
            if (whileReading) {
                whileReading(index);
            }
            if (index == cancelAt) {
                // Stands in for the user pressing Cancel: the paste's progress dialog is reached
                // only as a top-level widget. With no such dialog open, nothing happens.
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (auto *dialog = qobject_cast<QProgressDialog *>(w)) {
                        dialog->cancel();
                    }
                }
            }
        };
        return buffer;
    }

    std::map<int, int> reads;
    // -1 matches no index, so by default nothing is cancelled.
    int cancelAt = -1;
    std::function<void(int index)> whileReading; // after each read of a file's contents

private:
    std::vector<Offer> offers_;
    quint32 count_;
};

// Puts data on the clipboard that offers `source`'s files by their contents.
void offerContents(const std::shared_ptr<FakeContents> &source)
{
    // The factory must hand over a unique_ptr, yet the test still wants the read counts
    // afterwards. Forward therefore only passes calls on to the shared source.
    setVirtualFileSourceFactory([source](const QMimeData *) -> std::unique_ptr<IVirtualFileSource> {
        struct Forward : IVirtualFileSource {
            std::shared_ptr<FakeContents> s;
            QByteArray descriptor() override { return s->descriptor(); }
            std::unique_ptr<QIODevice> contents(int i) override { return s->contents(i); }
        };
        auto f = std::make_unique<Forward>();
        f->s = source;
        return f;
    });
    auto *mime = new QMimeData;
    // The format is arbitrary, since the factory ignores the mime data. What counts is that the
    // clipboard no longer holds file paths.
    mime->setData(QStringLiteral("application/x-test-contents"), "1");
    QApplication::clipboard()->setMimeData(mime);
}

TEST_F(HubFilesTest, ContentsPasteCopiesInChunksAndCancelRemovesOnlyThePartialFile)
{
    DVDesktopWindow &h = makeHub();
    QByteArray big(2621440, 'z'); // 2.5 MiB
    // Marked first and last bytes let the comparison notice a lost start or end, which a uniform
    // filling would show only by its length.
    big[0] = 'a';
    big[big.size() - 1] = 'e';
    auto source = std::make_shared<FakeContents>(
        std::vector<FakeContents::Offer>{{QStringLiteral("big.bin"), big, quint64(big.size())},
                                         {QStringLiteral("second.bin"), QByteArray(2 * 1048576, 's'), 2 * 1048576}});
    // Cancels at the first read of the second file, when big.bin is already complete and must
    // stay.
    source->cancelAt = 1;
    offerContents(source);

    h.PasteFiles();
    // 2.5 MiB is read as 1 + 1 + 0.5 MiB, and no fourth read is made to find the end.
    EXPECT_EQ(source->reads[0], 3) << "1 MiB at a time";
    EXPECT_EQ(dvtest::readFile((desk + "/big.bin").toStdString()), big.toStdString());
    EXPECT_FALSE(QFileInfo::exists(desk + "/second.bin")) << "cancelled while written: removed";
    // Cancelling must also take back a busy cursor, or it would stay for the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A file pasted by its contents has its name only once it is whole: while it
// is written nothing of it is in sight (nothing a cut-off paste could leave),
// and a name taken meanwhile gives the next free one.
TEST_F(HubFilesTest, ContentsPasteNamesAFileOnlyWhenWhole)
{
    DVDesktopWindow &h = makeHub();
    // Five bytes over 3 MiB make a fourth read necessary, so the folder is looked at several times
    // during the paste.
    const QByteArray data(3 * 1048576 + 5, 'd');
    auto source = std::make_shared<FakeContents>(
        std::vector<FakeContents::Offer>{{QStringLiteral("movie.bin"), data, quint64(data.size())}});
    QStringList seen;
    source->whileReading = [&](int) {
        // What the desktop would show (it shows no hidden names).
        const QStringList names = QDir(desk).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!seen.contains(name)) {
                seen << name;
            }
        }
        // Comes after the listing, so the first look finds the folder empty and later ones find
        // this file. It is made once, as the name exists from then on.
        if (!QFileInfo::exists(desk + QStringLiteral("/movie.bin"))) {
            file("movie.bin"); // another program takes the name meanwhile
        }
    };
    offerContents(source);

    h.PasteFiles();
    EXPECT_EQ(seen, QStringList{QStringLiteral("movie.bin")}) << "only the other program's file was in sight";
    // "x" is what file() writes, so the other program's file was not replaced.
    EXPECT_EQ(dvtest::readFile((desk + "/movie.bin").toStdString()), "x");
    EXPECT_EQ(dvtest::readFile((desk + "/movie (2).bin").toStdString()), data.toStdString());
    // Lists hidden names as well this time: the working copy must not be left behind.
    EXPECT_EQ(QDir(desk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("movie (2).bin"), QStringLiteral("movie.bin")}));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(HubFilesTest, HostileOfferedNamesLandAsSafeUniqueNames)
{
    file("taken.txt");
    DVDesktopWindow &h = makeHub();
    // Expected results: only the last part of a path is kept, with either kind of slash; ".."
    // leaves no usable name and gets the default one; a taken name gets a number. short.txt
    // declares 10 bytes but delivers 1.
    std::vector<FakeContents::Offer> offers = {
        {QStringLiteral("../../escape.txt"), "1", 1}, {QStringLiteral(".."), "2", 2 - 1},
        {QStringLiteral("taken.txt"), "3", 1},        {QStringLiteral("short.txt"), "4", 10},
        {QStringLiteral("dir\\inner.txt"), "5", 1}};
    // The count claims more entries than the descriptor holds.
    auto source = std::make_shared<FakeContents>(offers, 1000);
    offerContents(source);

    // The descriptor has 4 + 5 * 592 = 2964 bytes, so the paste has to stop after five records
    // whatever the count says.
    h.PasteFiles();
    EXPECT_EQ(dvtest::readFile((desk + "/escape.txt").toStdString()), "1");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(desk).dir().absolutePath() + "/escape.txt"));
    EXPECT_EQ(dvtest::readFile((desk + "/未命名").toStdString()), "2");
    EXPECT_EQ(dvtest::readFile((desk + "/taken (2).txt").toStdString()), "3");
    EXPECT_EQ(dvtest::readFile((desk + "/taken.txt").toStdString()), "x") << "never overwritten";
    EXPECT_FALSE(QFileInfo::exists(desk + "/short.txt")) << "a stream shorter than declared leaves no half file";
    EXPECT_EQ(dvtest::readFile((desk + "/inner.txt").toStdString()), "5");
    // One failed file gives one warning and does not end the paste: inner.txt is offered after
    // short.txt and still lands.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("short.txt")));
}

TEST_F(HubFilesTest, NewDocumentsTakeTheNextFreeNameAndTheirTemplate)
{
    DVDesktopWindow &h = makeHub();
    h.CreateNewObject(QStringLiteral("文本文档"), QStringLiteral(".txt"));
    // The same request again must not touch the first document; it gets " (2)" before the suffix.
    h.CreateNewObject(QStringLiteral("文本文档"), QStringLiteral(".txt"));
    EXPECT_TRUE(QFileInfo(desk + "/新建 文本文档.txt").isFile());
    EXPECT_TRUE(QFileInfo(desk + "/新建 文本文档 (2).txt").isFile());
    EXPECT_EQ(desktopFolderPath(), desk);

    const QString templates = QString::fromStdString(env().path("home/Templates"));
    QDir().mkpath(templates);
    ASSERT_TRUE(dvtest::writeFile((templates + "/memo.foo").toStdString(), "TEMPLATE"));
    // Ties the suffix to its template by bare file name, which is then found in the Templates
    // folder of the test's home.
    ASSERT_EQ(platform::Registry::setString(platform::Hive::ClassesRoot, ".foo\\ShellNew", "FileName", "memo.foo"),
              platform::kOk);
    h.CreateNewObject(QStringLiteral("Foo"), QStringLiteral(".foo"));
    const QString created = desk + "/新建 Foo.foo";
    // Waits for the contents, not just the name, because the template may be copied in after the
    // call has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dvtest::readFile(created.toStdString()) == "TEMPLATE"; }, 60000));
}

} // namespace
