/*
 * Switches an open settings window from Chinese to English and checks that its texts change while
 * its widgets stay the same objects. Update data and language are stored first, then the window is
 * opened, guarded pointers to its widgets are taken and the translator is installed. Next the test
 * plays a language change made elsewhere, by storing the value and emitting the signal itself. At
 * the end it searches the widget tree for texts that still hold Chinese characters.
 */
#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/settings/BoxSettingsDlg.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/hosted/FileTypesPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using settingstest::SettingsCentreTest;

// Looks only at U+4E00 to U+9FFF. Chinese punctuation such as 「 (U+300C) lies outside, so a text
// with nothing but that does not count as Chinese.
bool retranslateHasHan(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

// Every text the page shows that still holds Chinese characters, named by
// the widget's class and object name.
QStringList retranslateChineseLeft(QWidget *page)
{
    QStringList left;
    const auto note = [&left](QObject *widget, const QString &text) {
        if (retranslateHasHan(text)) {
            left << QStringLiteral("%1 %2: %3")
                        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), text);
        }
    };
    // The search is recursive and does not ask for visibility, so pages that are not on show are
    // checked too.
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        // The file-type groups are named by the user; a replaced table waits
        // for its deletion.
        QWidget *card = widget->parentWidget();
        // Climbs to the nearest enclosing file-type card; card ends as null for widgets outside
        // such a table.
        while (card && card->objectName() != QLatin1String("dv_file_types_card")) {
            card = card->parentWidget();
        }
        // isHidden() is true for a card that was hidden itself, not for one whose page is merely
        // not on show, so the current table is still searched. The bold direct children are the
        // group names.
        if (card && (card->isHidden() || (widget->parentWidget() == card && widget->font().bold()))) {
            continue;
        }
        note(widget, widget->toolTip());
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            note(label, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            note(button, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            note(group, group->title());
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // Only the placeholder is the program's own text; what stands in the field is data and
            // is not translated.
            note(edit, edit->placeholderText());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemText(i) == QStringLiteral("中文")) {
                    continue; // a language is named in its own language
                }
                note(combo, combo->itemText(i));
            }
        }
    }
    return left;
}

TEST_F(SettingsCentreTest, EnglishReachesEveryTextInPlaceWithoutWritingTheLanguage)
{
    // Stored before the window is made, so that the update button already offers v9.8.7 when its
    // Chinese text is checked.
    dataConfig()->setValue(QStringLiteral("update/available"), true);
    dataConfig()->setValue(QStringLiteral("update/latest-version"), QStringLiteral("9.8.7"));
    dataConfig()->setValue(QStringLiteral("update/check-time"), QStringLiteral("2026-12-01 10:00"));
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 1);
    dataConfig()->sync();
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    DeskSettingsDlg *page = dlg->deskSettings;
    dlg->exec();
    QApplication::processEvents();
    // The name contains "%2" on purpose. Filling in the arguments one after another would turn
    // "a%2b" into "a3b"; the page must insert all three at once, and again from the source text
    // after the switch.
    page->setSaverStatus(QT_TRANSLATE_NOOP("DeskSettingsDlg", "正在下载「%1」… %2/%3"),
                         {QStringLiteral("a%2b"), QStringLiteral("3"), QStringLiteral("10")});
    EXPECT_EQ(page->installUpdateButton->text(), QStringLiteral("立即更新 v9.8.7"));
    ASSERT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-retranslate-chinese")));

    // The same widgets stay: nothing is rebuilt by the switch.
    QList<QPointer<QWidget>> before;
    for (QWidget *widget : dlg->findChildren<QWidget *>()) {
        // (The wallpaper engine's page and the file-type table are drawn anew.)
        if ((!dlg->wallpaperArea->widget() || !dlg->wallpaperArea->widget()->isAncestorOf(widget))
            && !dlg->fileTypesPage->tableCard()->isAncestorOf(widget) && widget != dlg->fileTypesPage->tableCard()) {
            before << widget;
        }
    }
    ASSERT_TRUE(switchToEnglish());
    // The language stored elsewhere is selected again without running the
    // combo's handler (which would store it and announce it once more).
    int languageHandlerRuns = 0;
    QObject::connect(page->languageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged),
                     [&languageHandlerRuns] { ++languageHandlerRuns; });
    int announced = 0;
    QObject::connect(dataConfig(), &CDataConfig::envChangeLanguage, page, [&announced] { ++announced; });
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 2);
    emit dataConfig()->envChangeLanguage(LAN_ENGLISH);
    QApplication::processEvents();
    EXPECT_EQ(languageHandlerRuns, 0);
    // The one announcement is the test's own emit; a second would mean that the page had answered
    // by announcing the language again.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(page->languageCombo->currentIndex(), 2);
    EXPECT_EQ(page->displayLanguage(), 2);
    // An index out of range leaves the selection as it is.
    dataConfig()->setValue(QStringLiteral("settings/display_lan"), 7);
    emit dataConfig()->envChangeLanguage(LAN_ENGLISH);
    EXPECT_EQ(page->languageCombo->currentIndex(), 2);
    EXPECT_EQ(page->displayLanguage(), 2);
    EXPECT_EQ(languageHandlerRuns, 0);

    EXPECT_EQ(std::count(before.cbegin(), before.cend(), nullptr), 0);
    EXPECT_EQ(page->installUpdateButton->text(), QStringLiteral("Update to v9.8.7"));
    EXPECT_EQ(page->presetStatusLabel->text(), QStringLiteral("Downloading \"a%2b\"… 3/10"));
    const QStringList left = retranslateChineseLeft(dlg);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();

    dlg->navList->setCurrentRow(0);
    QTest::qWait(50);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-general-page-english")));
    dlg->navList->setCurrentRow(7);
    QTest::qWait(50);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, QStringLiteral("settings-about-page-english")));
}

} // namespace
