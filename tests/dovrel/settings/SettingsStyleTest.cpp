/*
 * Checks the style sheet template and the scaling of its size tokens. The tests look for whole
 * rule texts in the scaled sheet, so a change to a rule's wording or sizes in the template must be
 * followed here.
 */
#include "dovrel/settings/SettingsStyle.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(SettingsStyleTest, TemplateHoldsOneRulePerLineAfterTwoEmptyLines)
{
    const QString &sheet = settingsStyleTemplate();
    ASSERT_TRUE(sheet.startsWith(QStringLiteral("\n\n")));
    const QStringList lines = sheet.mid(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per rule of the table (selectors joined by commas count once).
    EXPECT_EQ(lines.size(), 59);
    for (const QString &line : lines) {
        EXPECT_TRUE(line.endsWith(QLatin1Char('}'))) << line.toStdString();
    }
}

TEST(SettingsStyleTest, SizeTokensAreScaledAndRounded)
{
    struct Case {
        double scale;
        const char *expected;
    };
    // Halves round up: at 1.5 the radius is 9 * 1.5 = 13.5, so 14, and the padding 10.5, so 11. At
    // 0.5 they are 4.5 and 3.5, so 5 and 4.
    const Case cases[] = {
        {1.0, "QListWidget#navList::item { height: 40px; border-radius: 9px; padding-left: 7px;"},
        {1.25, "QListWidget#navList::item { height: 50px; border-radius: 11px; padding-left: 9px;"},
        {1.5, "QListWidget#navList::item { height: 60px; border-radius: 14px; padding-left: 11px;"},
        {2.0, "QListWidget#navList::item { height: 80px; border-radius: 18px; padding-left: 14px;"},
        {0.5, "QListWidget#navList::item { height: 20px; border-radius: 5px; padding-left: 4px;"},
    };
    for (const Case &c : cases) {
        const QString sheet = scaleStyleSheet(c.scale);
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(c.expected))) << c.scale;
        // An "@" left in the result would be a token that was not replaced.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << c.scale;
        // Sizes without "@" stay as written.
        EXPECT_TRUE(sheet.contains(QStringLiteral("border: 1px solid #C9CED6;"))) << c.scale;
    }
}

TEST(SettingsStyleTest, MinusSignStaysInFrontOfTheScaledNumber)
{
    EXPECT_TRUE(scaleStyleSheet(1.0).contains(QStringLiteral("margin: -6px 0;")));
    EXPECT_TRUE(scaleStyleSheet(1.5).contains(QStringLiteral("margin: -9px 0;")));
    EXPECT_TRUE(scaleStyleSheet(1.75).contains(QStringLiteral("margin: -11px 0;"))); // 10.5 rounds up
    // No scale bound: a tiny scale gives zero sizes.
    EXPECT_TRUE(scaleStyleSheet(0.01).contains(QStringLiteral("margin: -0px 0;")));
}

} // namespace
