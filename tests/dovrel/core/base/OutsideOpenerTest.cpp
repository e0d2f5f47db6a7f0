// What the desktop hands over leaves through our own fork path: the desktop's
// opener (here a stand-in "xdg-open" on PATH) gets the document or address,
// a scheme of the list goes through the toolkit's handler (ours, or a test's
// recorder), and a program starts detached with its arguments and folder.
#include "dovrel/core/base/OutsideOpener.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDesktopServices>
#include <QDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Gives an empty string when the file does not exist, so it can be polled before the opener has
// written anything.
std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The toolkit calls the handler by its slot name, so open must be a slot known to the meta-object
// system. As the class lives in a source file, the moc output is included at the end.
class UrlSink : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

class OutsideOpenerTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        bin_ = env().path("bin");
        ASSERT_EQ(::mkdir(bin_.c_str(), 0700), 0);
        record_ = env().path("opened.txt");
        const std::string opener = bin_ + "/xdg-open";
        // The script appends one line per run, its arguments joined by spaces, then a bar and its
        // working folder. Appending lets several launches share the record. The temporary stream
        // closes at the end of this statement, so the script is complete before it is made
        // executable.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$*\" \"$PWD\" >> '" << record_ << "'\n";
        ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
        const char *path = std::getenv("PATH");
        // getenv gives null for an unset variable, which a std::string must not be built from.
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", oldPath_.c_str(), 1);
        dvtest::TempEnvTest::TearDown();
    }
    // Launched programs run on their own, so the record is polled. Counting line ends rather than
    // text means that a half-written line does not satisfy the wait.
    std::string opened(std::size_t lines)
    {
        std::string text;
        dvtest::waitSleeping([&] {
            text = readText(record_);
            std::size_t n = 0;
            for (char c : text) {
                n += c == '\n' ? 1 : 0;
            }
            return n >= lines;
        });
        return text;
    }

    std::string bin_;
    std::string record_;
    std::string oldPath_;
};

} // namespace

TEST_F(OutsideOpenerTest, TheDesktopsOpenerGetsTheTarget)
{
    const std::string folder = env().path("a folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(launchOutside(QUrl::fromLocalFile(QString::fromStdString(folder))));
    EXPECT_TRUE(launchOutside(QUrl(QStringLiteral("https://example.org/a b"))));
    // A scheme off the list is handed over at once.
    EXPECT_TRUE(openOutside(QUrl(QStringLiteral("irc://chat.example.org/room"))));
    // The three launches may finish in a different order, so the lines are searched for rather
    // than compared as a whole. The bar after each target proves that nothing follows it: the
    // space in the address arrives as %20, and the one in the folder name stays a space.
    const std::string text = opened(3);
    EXPECT_NE(text.find(folder + "|"), std::string::npos) << text;
    EXPECT_NE(text.find("https://example.org/a%20b|"), std::string::npos) << text;
    EXPECT_NE(text.find("irc://chat.example.org/room|"), std::string::npos) << text;
    EXPECT_FALSE(launchOutside(QUrl()));
}

TEST_F(OutsideOpenerTest, ASchemeOfTheListGoesThroughItsHandler)
{
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    EXPECT_TRUE(openOutside(QUrl(QStringLiteral("https://example.org/"))));
    // The handler is registered for the whole process and the sink is on the stack, so it is
    // removed before an assertion can leave the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(sink.urls.size(), 1);
    EXPECT_EQ(sink.urls.front(), QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(readText(record_), "");
}

TEST_F(OutsideOpenerTest, AProgramStartsDetachedInItsFolder)
{
    const std::string folder = env().path("work");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(startOutside(QString::fromStdString(bin_ + "/xdg-open"), {QStringLiteral("one two"), QStringLiteral("x")},
                             QString::fromStdString(folder)));
    // The arguments "one two" and "x" are joined by a space, and the part after the bar shows that
    // the program started in the given folder.
    EXPECT_EQ(opened(1), "one two x|" + folder + "\n");
    // A program that cannot be started must be reported to the caller, even though a started one
    // runs detached.
    EXPECT_FALSE(startOutside(QStringLiteral("/nonexistent/program"), {}));
}

#include "OutsideOpenerTest.moc"
