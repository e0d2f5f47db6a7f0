/*
 * Checks font sizes against the scale: 1.5 gives 13.5 points, so 9 at scale 1, and tiny results
 * are raised to 1.
 */
#include "dovrel/core/ui/IconTitleFont.h"

#include <QGuiApplication>
#include <gtest/gtest.h>


TEST(IconTitleFont, SizesFollowTheScale)
{
    EXPECT_DOUBLE_EQ(iconTitleFontPt(1.5).pointSizeF(), 13.5);
    EXPECT_DOUBLE_EQ(iconTitleFontPt(0.01).pointSizeF(), 1.0);
    EXPECT_EQ(iconTitleFontPx(1.25, 14).pixelSize(), 18); // 17.5 rounds away from zero
    EXPECT_EQ(iconTitleFontPx(0.0, 14).pixelSize(), 1);
    EXPECT_EQ(iconTitleFontPt(2.0).family(), QGuiApplication::font().family());

}
