// The toolkit's stock texts (dialog buttons, message box answers, the file
// dialog) speak the interface language, from the toolkit translations the
// system installs, and switch with it while the widgets stay open.
#include "dovrel/core/startup/LanguageSwitcher.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QString toolkitFolder()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

std::string buttonText(const QDialogButtonBox &box, QDialogButtonBox::StandardButton which)
{
    QApplication::processEvents(); // language-change events reach the widgets
    return box.button(which)->text().toStdString();
}

std::string messageButtonText(QMessageBox::StandardButton which)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
    return box.button(which)->text().toStdString();
}

// The label beside the file dialog's folder list ("Look in:").
std::string fileDialogLookIn()
{
    QFileDialog dialog(nullptr, QStringLiteral("t"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    return label ? label->text().toStdString() : std::string("(no label)");
}

bool systemIsChinese()
{
    return true;
}

bool systemIsNotChinese()
{
    return false;
}

// Each language the interface can be set to, with the stock texts it shows.
TEST(ToolkitTranslationTest, StockTextsFollowTheInterfaceLanguage)
{
    struct Row {
        const char *why;
        int language;
        LanguageSwitcher::ChineseProbe probe;
        const char *ok, *cancel, *yes, *no, *lookIn;
    };
    const Row rows[] = {
        {"Chinese chosen", 1, &systemIsNotChinese, "确定", "取消", "是(&Y)", "否(&N)", "查找范围："},
        {"English chosen", 2, &systemIsChinese, "OK", "Cancel", "&Yes", "&No", "Look in:"},
        {"follows a Chinese system", 0, &systemIsChinese, "确定", "取消", "是(&Y)", "否(&N)", "查找范围："},
        {"follows a non-Chinese system", 0, &systemIsNotChinese, "OK", "Cancel", "&Yes", "&No", "Look in:"},
    };
    for (const Row &row : rows) {
        LanguageSwitcher switcher(QStringLiteral("/nonexistent/dovrel_zh_CN.qm"), QStringLiteral("/nonexistent/dovrel_en.qm"),
                                  toolkitFolder());
        switcher.setChineseProbe(row.probe);
        switcher.apply(row.language);
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttonText(box, QDialogButtonBox::Ok), row.ok) << row.why;
        EXPECT_EQ(buttonText(box, QDialogButtonBox::Cancel), row.cancel) << row.why;
        EXPECT_EQ(messageButtonText(QMessageBox::Yes), row.yes) << row.why;
        EXPECT_EQ(messageButtonText(QMessageBox::No), row.no) << row.why;
        EXPECT_EQ(fileDialogLookIn(), row.lookIn) << row.why;
    }
}

// Switching the language relabels buttons that are already on screen, both ways.
TEST(ToolkitTranslationTest, OpenButtonsSwitchWithTheLanguage)
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    {
        LanguageSwitcher switcher(QStringLiteral("/nonexistent/dovrel_zh_CN.qm"), QStringLiteral("/nonexistent/dovrel_en.qm"),
                                  toolkitFolder());
        switcher.apply(1);
        ASSERT_TRUE(switcher.toolkitTranslatorInstalled()) << "qttranslations5-l10n is not installed";
        EXPECT_EQ(buttonText(box, QDialogButtonBox::Ok), "确定");
        switcher.apply(2);
        EXPECT_EQ(buttonText(box, QDialogButtonBox::Ok), "OK");
        switcher.apply(1);
        EXPECT_EQ(buttonText(box, QDialogButtonBox::Cancel), "取消");
    }
    // Without the switcher the toolkit's own English is back.
    EXPECT_EQ(buttonText(box, QDialogButtonBox::Cancel), "Cancel");
}

} // namespace
