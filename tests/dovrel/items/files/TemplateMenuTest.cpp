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
        QLocale::setDefault(previous_);
        dvtest::TempEnvTest::TearDown();
    }
    static QStringList entries(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }

private:
    QLocale previous_;
};

TEST_F(TemplateMenuTest, NaturalNameOrderIgnoresCaseAndFoldersAndCountsDigits)
{
    QStringList paths{QStringLiteral("/z/file10.txt"), QStringLiteral("/a/File9.txt"), QStringLiteral("/m/b"),
                      QStringLiteral("/b/a2")};
    sortByNaturalName(paths);
    EXPECT_EQ(paths, (QStringList{"/b/a2", "/m/b", "/a/File9.txt", "/z/file10.txt"}));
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
    ASSERT_EQ(entries(&menu), (QStringList{"-", "memo 9", "Memo 10"}));
    menu.actions().at(2)->trigger();
    EXPECT_EQ(created, QStringList{QString::fromStdString(folder + "/Memo 10.txt")});
    owner.reset();
    menu.actions().at(1)->trigger();
    EXPECT_EQ(created.size(), 1) << "a gone context is never called back";
}

} // namespace
