/*
 * Checks the ordering of paths by file name, with runs of digits read as numbers, and the menu
 * actions made from a user's template files. The fixture gives a temporary home and a Chinese
 * default locale, while the plain comparison cases need neither. The menu test joins the two:
 * actions stand in sorted order, and each hands its full path to a callback as long as the context
 * object lives.
 */
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/files/TemplateMenu.h"

#include "support/TestEnv.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Names sort the way the user's language reads them; the "C" locale the tests
// run in compares plain text, so these cases read them as a Chinese user does.
class TemplateMenuTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process, so it is put back for the tests that
        // follow.
        QLocale::setDefault(previous_);
        dvtest::TempEnvTest::TearDown();
    }
    // Shows a separator as "-", so that one list comparison covers both the texts and their
    // places.
    static QStringList entries(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }

private:
    // A default-constructed QLocale takes the default of that moment. The member is built with the
    // fixture, before SetUp changes the default.
    QLocale previous_;
};

TEST_F(TemplateMenuTest, NaturalNameOrderIgnoresCaseAndFoldersAndCountsDigits)
{
    QStringList paths{QStringLiteral("/z/file10.txt"), QStringLiteral("/a/File9.txt"), QStringLiteral("/m/b"),
                      QStringLiteral("/b/a2")};
    // Only the last part of each path counts: a2, b, File9.txt, file10.txt. Sorting whole paths
    // would put /a/File9.txt first, and plain text order would put 10 before 9.
    sortByNaturalName(paths);
    EXPECT_EQ(paths, (QStringList{"/b/a2", "/m/b", "/a/File9.txt", "/z/file10.txt"}));
}

TEST(NaturalNameOrderTest, WithoutALanguageDigitRunsStillCountAsNumbers)
{
    const struct {
        const char *a;
        const char *b;
        // Negative when a comes first. With equal values the longer run of zeros leads, as in x007
        // before x7; the run of twenty nines is beyond 64 bits, so digit runs of that length must
        // compare correctly too.
        int sign;
    } cases[] = {
        {"a2", "a10", -1},           {"file 9.txt", "File 10.txt", -1}, {"x007", "x7", -1},
        {"x07", "x7", -1},           {"x7", "x7", 0},                   {"B", "a", 1},
        {"a", "ab", -1},             {"1", "a", -1},                    {"v1.10", "v1.9", 1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto &c : cases) {
        const int got = compareNaturalNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        // Swapped arguments must give the opposite sign, since a sort needs a consistent order.
        const int back = compareNaturalNames(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }

    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    QStringList paths{QStringLiteral("/t/Memo 10.txt"), QStringLiteral("/t/memo 9.txt"), QStringLiteral("/t/memo 1.txt")};
    sortByNaturalName(paths);
    // Put back before the check, so a failure there cannot leave the "C" locale set.
    QLocale::setDefault(previous);
    EXPECT_EQ(paths, (QStringList{"/t/memo 1.txt", "/t/memo 9.txt", "/t/Memo 10.txt"}));
}

TEST_F(TemplateMenuTest, TemplatesFollowASeparatorAndCallBackWhileTheContextLives)
{
    QMenu empty;
    QObject context;
    QStringList created;
    addUserTemplateActions(&empty, &context, [&created](const QString &path) { created << path; });
    EXPECT_TRUE(empty.actions().isEmpty()) << "no templates, no separator";

    const std::string folder = env().path("home/Templates");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(dvtest::writeFile(folder + "/Memo 10.txt", "10"));
    ASSERT_TRUE(dvtest::writeFile(folder + "/memo 9.txt", "9"));
    ASSERT_TRUE(dvtest::writeFile(folder + "/.hidden", "no"));
    QMenu menu;
    auto owner = std::make_unique<QObject>();
    addUserTemplateActions(&menu, owner.get(), [&created](const QString &path) { created << path; });
    // The hidden file is left out, the endings are dropped, and 9 stands before 10.
    ASSERT_EQ(entries(&menu), (QStringList{"-", "memo 9", "Memo 10"}));
    // Index 0 is the separator, so 2 is "Memo 10".
    menu.actions().at(2)->trigger();
    EXPECT_EQ(created, QStringList{QString::fromStdString(folder + "/Memo 10.txt")});
    // The actions belong to the menu and outlive the context; triggering one afterwards must do
    // nothing.
    owner.reset();
    menu.actions().at(1)->trigger();
    EXPECT_EQ(created.size(), 1) << "a gone context is never called back";
}

} // namespace
