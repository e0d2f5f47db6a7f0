// Switches the display language to English in the settings centre with the
// toolbox, the news and weather windows (their fetches failed), the to-do,
// cleaning and timed-shutdown windows open, as a user does. Afterwards no
// visible text and no text these windows paint is left in Chinese (a failure
// line included), and the news title and board tabs are drawn whole where the
// window has room for them. Pictures under build/test-shots/language-*.png.
#include "settings/SettingsTestSupport.h"

#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/core/base/LateText.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/startup/LanguageSwitcher.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/DVToolboxWindow.h"
#include "dovrel/shell/ToolsBoxList.h"
#include "dovrel/todo/data/TodoStore.h"
#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/widgets/news/NewsProvider.h"
#include "dovrel/widgets/newsview/DVNewsWindow.h"
#include "dovrel/widgets/weather/WeatherProvider.h"
#include "dovrel/widgets/weatherview/DVWeatherWindow.h"
#include "platform/gui/ToolkitTranslation.h"
#include "support/QtWait.h"
#include "support/StubDesktopWindow.h"
#include "weather/WeatherSnapshotSamples.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

bool hasHan(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}]"));
    return han.match(text).hasMatch();
}

// Every text a user sees on the visible widgets under `root` (the root
// included) that still holds Chinese: labels, buttons, group titles, field
// hints, combo and list entries, tab names, tool tips and window titles.
QStringList chineseLeft(QWidget *root, const QString &where)
{
    QStringList left;
    const auto note = [&](QWidget *w, const QString &text) {
        if (hasHan(text)) {
            left << QStringLiteral("%1: %2 %3: %4")
                        .arg(where, QLatin1String(w->metaObject()->className()), w->objectName(), text);
        }
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(root) && w != root) {
            continue;
        }
        note(w, w->toolTip());
        if (w->isWindow()) {
            note(w, w->windowTitle());
        }
        if (auto *label = qobject_cast<QLabel *>(w)) {
            note(w, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            note(w, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            note(w, group->title());
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            note(w, edit->placeholderText());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                note(w, combo->itemText(i));
            }
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                note(w, tabs->tabText(i));
                note(w, tabs->tabToolTip(i));
            }
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                note(w, list->item(i)->text());
                note(w, list->item(i)->toolTip());
            }
        }
    }
    return left;
}

// A source whose every fetch fails as a closed port does.
class UnreachableNews : public INewsProvider {
public:
    explicit UnreachableNews(NewsSourceId id) : id_(id) {}
    NewsSourceId sourceId() const override { return id_; }
    bool fetch(NewsSnapshot &, LateText *error) const override { return unreachable(error); }
    bool supportsBoards() const override { return id_ == NewsSourceBaiduHot; }
    bool fetchBoard(NewsBoardId, NewsSnapshot &, LateText *error) const override { return unreachable(error); }

private:
    static bool unreachable(LateText *error)
    {
        std::string body;
        return newsHttpGet("http://127.0.0.1:1/hot", body, error);
    }
    NewsSourceId id_;
};

// The program's host window with its hub, on one monitor.
class Host : public dvtest::StubHostWithDesktop {
public:
    Host()
    {
        host_.setGeometry(0, 0, 1920, 1080);
        hub_->setGeometry(0, 0, 1920, 1080);
        host_.show();
    }
};

class LanguageSwitchTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        resetDataRootCacheForTest();
        dataConfig()->remove(QStringLiteral("settings/display_lan"));
        dataConfig()->remove(QStringLiteral("DVNewsWindow"));
        dataConfig()->remove(QStringLiteral("DVWeatherWindow"));
        dataConfig()->remove(QStringLiteral("DVToolboxWindow"));
        registerNewsMetaTypes();
        for (NewsSourceId id : {NewsSourceBaiduHot, NewsSourceIthome, NewsSourceSspai}) {
            setNewsProvider(id, &news_[int(id)]);
        }
        host_ = std::make_unique<Host>();
        setHostWindow(host_.get());
        // As the program does at its start, before any window listens.
        switcher_ = std::make_unique<LanguageSwitcher>(
            QString(), settingstest::settingsBuildRoot() + QStringLiteral("/bin/translations/dovrel_en.qm"),
            platform::toolkitTranslationsFolder());
        QObject::connect(dataConfig(), &CDataConfig::envChangeLanguage, switcher_.get(), &LanguageSwitcher::apply);
        switcher_->apply(1);
    }

    void TearDown() override
    {
        if (DVTimedShutoffDlg *open = timedShutoffDlg()) {
            open->runCommand(50);
        }
        clean.reset();
        news.reset();
        weather.reset();
        toolbox.reset();
        todo.reset();
        todoManager.reset();
        newsService.reset();
        EXPECT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
        for (NewsSourceId id : {NewsSourceBaiduHot, NewsSourceIthome, NewsSourceSspai}) {
            setNewsProvider(id, nullptr);
        }
        closeTodoStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        setHostWindow(nullptr);
        host_.reset();
        switcher_.reset();
        dataConfig()->remove(QStringLiteral("settings/display_lan"));
        settingstest::SettingsCentreTest::TearDown();
    }

    // Opens every window this test switches, in Chinese.
    void openWindows()
    {
        toolbox = std::make_unique<DVToolboxWindow>(host_->widget(), 1.0);
        toolbox->show();

        newsService = std::make_unique<DVNewsService>();
        news = std::make_unique<DVNewsWindow>(host_->widget(), newsService.get());
        news->show();
        newsService->loadBoard(NewsBoardRealtime, true);
        ASSERT_TRUE(dvtest::waitWithEvents([this] { return news->showsFailure(); }));

        weather = std::make_unique<DVWeatherWindow>(host_->widget(), nullptr);
        weather->move(560, 40);
        weather->show();
        WeatherSnapshot none;
        LateText why;
        ASSERT_FALSE(weatherProvider()->fetch(WeatherCity(), none, &why)); // a city without a name
        weather->onFailed(why);

        todoManager = std::make_unique<DVTodoManager>(nullptr);
        todo = std::make_unique<DVTodoWindow>(nullptr, todoManager.get(), 1.0);
        todo->show();

        clean = std::make_unique<CleanWindow>();
        clean->show();

        showTimedShutoffDlg(nullptr);
        ASSERT_NE(timedShutoffDlg(), nullptr);
        QApplication::processEvents();
    }

    // 设置中心 → 显示语言 → English, as the user chooses it; the windows get
    // the language change before this returns.
    static void chooseEnglishInTheSettingsCentre()
    {
        BoxSettingsDlg *centre = showSettingsCenter(nullptr);
        ASSERT_NE(centre, nullptr);
        centre->deskSettings->languageCombo->setCurrentIndex(2);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QApplication::processEvents();
    }

    // Every text the windows show or paint that is still Chinese.
    QStringList chineseInWindows()
    {
        QStringList left = chineseLeft(toolbox.get(), QStringLiteral("toolbox"));
        for (int row = 0; row < toolbox->list()->count(); ++row) {
            const ToolGridItem *tile = toolbox->list()->gridItemAt(row);
            for (const QString &text : {tile->title, tile->tip}) {
                if (hasHan(text)) {
                    left << QStringLiteral("toolbox tile %1: %2").arg(row).arg(text);
                }
            }
        }
        left << chineseLeft(news.get(), QStringLiteral("news"));
        QStringList painted{news->titleText(), news->footerText(), news->emptyListText()};
        for (int i = 0; i < DVNewsService::kBoardCount; ++i) {
            painted << news->shownBoardTabText(i);
        }
        left << chineseLeft(weather.get(), QStringLiteral("weather"));
        painted << weather->titleText() << weather->footerText() << weather->currentLineText();
        for (const QString &text : painted) {
            if (hasHan(text)) {
                left << QStringLiteral("painted: %1").arg(text);
            }
        }
        left << chineseLeft(todo.get(), QStringLiteral("to-do"));
        left << chineseLeft(timedShutoffDlg(), QStringLiteral("timed shutdown"));
        left << chineseLeft(clean.get(), QStringLiteral("cleaning"));
        return left;
    }

    void saveShots(const QString &language)
    {
        for (const auto &shot : {std::make_pair(static_cast<QWidget *>(toolbox.get()), QStringLiteral("toolbox")),
                                 std::make_pair(static_cast<QWidget *>(news.get()), QStringLiteral("news")),
                                 std::make_pair(static_cast<QWidget *>(weather.get()), QStringLiteral("weather")),
                                 std::make_pair(static_cast<QWidget *>(todo.get()), QStringLiteral("todo")),
                                 std::make_pair(static_cast<QWidget *>(clean.get()), QStringLiteral("clean")),
                                 std::make_pair(static_cast<QWidget *>(timedShutoffDlg()), QStringLiteral("shutoff"))}) {
            EXPECT_TRUE(settingstest::saveTestShot(shot.first, QStringLiteral("language-%1-%2").arg(shot.second, language)));
        }
    }

    std::unique_ptr<DVToolboxWindow> toolbox;
    std::unique_ptr<CleanWindow> clean;
    std::unique_ptr<DVNewsService> newsService;
    std::unique_ptr<DVNewsWindow> news;
    std::unique_ptr<DVWeatherWindow> weather;
    std::unique_ptr<DVTodoManager> todoManager;
    std::unique_ptr<DVTodoWindow> todo;

private:
    UnreachableNews news_[3] = {UnreachableNews(NewsSourceBaiduHot), UnreachableNews(NewsSourceIthome),
                                UnreachableNews(NewsSourceSspai)};
    std::unique_ptr<Host> host_;
    std::unique_ptr<LanguageSwitcher> switcher_;
};

TEST_F(LanguageSwitchTest, EveryOpenWindowFollowsTheSwitchToEnglish)
{
    openWindows();
    // In Chinese the failure lines and the tiles are Chinese: the check below sees them.
    ASSERT_EQ(news->emptyListText(), QStringLiteral("网络请求失败，请检查网络连接"));
    ASSERT_EQ(weather->footerText(), QStringLiteral("城市信息无效"));
    ASSERT_FALSE(chineseInWindows().isEmpty());
    saveShots(QStringLiteral("chinese"));

    ASSERT_NO_FATAL_FAILURE(chooseEnglishInTheSettingsCentre());

    const QStringList left = chineseInWindows();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    // The failures keep their kind and read in English now.
    EXPECT_EQ(news->emptyListText(), QStringLiteral("Network error. Check your connection"));
    EXPECT_EQ(weather->footerText(), QStringLiteral("Invalid city information"));
    EXPECT_EQ(toolbox->list()->gridItemAt(4)->title, QStringLiteral("Trending"));
    saveShots(QStringLiteral("english"));
}

TEST_F(LanguageSwitchTest, TheNewsTitleAndTabsAreWholeWhereThereIsRoom)
{
    openWindows();
    ASSERT_NO_FATAL_FAILURE(chooseEnglishInTheSettingsCentre());

    ASSERT_EQ(news->titleText(), QStringLiteral("Baidu Hot Search"));
    EXPECT_EQ(news->shownTitle(), news->titleText());
    // The search box starts after the whole title.
    EXPECT_GE(news->searchField()->geometry().left(), news->titleRect().right() + 1);
    const QList<NewsBoardInfo> boards = newsBoards();
    QRect previous;
    for (int i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE(boards.at(i).title.toStdString());
        EXPECT_EQ(news->shownBoardTabText(i), boards.at(i).title);
        const QRect tab = news->boardTabRect(i);
        EXPECT_TRUE(news->rect().contains(tab));
        EXPECT_TRUE(previous.isNull() || tab.left() > previous.right()); // side by side, never overlapping
        previous = tab;
    }
    // Asked to be narrower than the names need (a small screen), it keeps the
    // width at which the title and every name still read whole.
    news->resize(240, news->height());
    QApplication::processEvents();
    EXPECT_GT(news->width(), 240);
    EXPECT_LE(news->boardTabRect(7).right(), news->width());
    EXPECT_EQ(news->shownTitle(), news->titleText());
    for (int i = 0; i < boards.size(); ++i) {
        EXPECT_EQ(news->shownBoardTabText(i), boards.at(i).title);
    }
    settingstest::saveTestShot(news.get(), QStringLiteral("language-news-narrow-english"));
}

// The weather window with a forecast reads in English after the switch too.
TEST_F(LanguageSwitchTest, TheWeatherWithAForecastFollowsTheSwitch)
{
    openWindows();
    weather->onSnapshotUpdated(weathersample::snapshot(QDateTime::currentSecsSinceEpoch(), 7, 2));
    ASSERT_NO_FATAL_FAILURE(chooseEnglishInTheSettingsCentre());
    // The source's Chinese words for the sky give way to those of its weather code.
    for (const QString &text : {weather->footerText(), weather->currentLineText()}) {
        EXPECT_FALSE(hasHan(text)) << text.toStdString();
    }
    settingstest::saveTestShot(weather.get(), QStringLiteral("language-weather-forecast-english"));
}

} // namespace
