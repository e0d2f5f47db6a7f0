// The English translation file: the built .qm loads and switches real texts
// to English, and every entry of the .ts source is translated, finished, keeps
// its placeholders and made it into the .qm.
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/startup/LanguageSwitcher.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/theme/ThemeData.h"

#include "platform/ErrorMessage.h"
#include "support/ChildProcess.h"
#include "support/QtTestPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <vector>

namespace {

QString englishQm()
{
    return QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"));
}

QString englishTs()
{
    return dvtest::qSourceDir() + QStringLiteral("/resources/translations/dovrel_en.ts");
}

struct TsEntry {
    QString context;
    QString source;
    QString comment; // disambiguation, part of the lookup key
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty when finished
    bool numerus = false;
    QStringList numerusForms;
};

// Reads every message of a .ts file; false with a reason when it is not well-formed.
bool readTs(const QString &path, std::vector<TsEntry> &out, QString &why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TsEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            out.push_back(entry);
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entry = TsEntry();
            entry.context = context;
            entry.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            if (!entry.numerus) {
                entry.translation = xml.readElementText();
            }
        } else if (name == QLatin1String("numerusform")) {
            entry.numerusForms << xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            entry.comment = xml.readElementText();
        } else if (name == QLatin1String("extracomment") ||
                   name == QLatin1String("translatorcomment") || name == QLatin1String("location")) {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        why = xml.errorString();
        return false;
    }
    return true;
}

// The %1…%99 markers of a text, sorted and without repeats ("%1 %2").
std::string placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    QStringList found;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        found << it.next().captured(0);
    }
    found.sort();
    found.removeDuplicates();
    return found.join(QLatin1Char(' ')).toStdString();
}

TEST(TranslationsTest, EveryEntryIsTranslatedAndCompiled)
{
    std::vector<TsEntry> entries;
    QString why;
    ASSERT_TRUE(readTs(englishTs(), entries, why)) << why.toStdString();
    ASSERT_FALSE(entries.empty());

    QTranslator qm;
    ASSERT_TRUE(qm.load(englishQm())) << englishQm().toStdString();

    for (const TsEntry &e : entries) {
        const std::string where = e.context.toStdString() + " / " + e.source.toStdString();
        EXPECT_TRUE(e.type.isEmpty()) << where << ": marked " << e.type.toStdString();
        if (e.numerus) {
            EXPECT_FALSE(e.numerusForms.isEmpty()) << where;
            for (const QString &form : e.numerusForms) {
                EXPECT_FALSE(form.trimmed().isEmpty()) << where;
                EXPECT_EQ(placeholders(form), placeholders(e.source)) << where;
            }
            continue;
        }
        EXPECT_FALSE(e.translation.trimmed().isEmpty()) << where;
        EXPECT_EQ(placeholders(e.translation), placeholders(e.source)) << where;
        const QByteArray comment = e.comment.toUtf8();
        const QString compiled = qm.translate(e.context.toUtf8().constData(), e.source.toUtf8().constData(),
                                              e.comment.isEmpty() ? nullptr : comment.constData());
        EXPECT_EQ(compiled.toStdString(), e.translation.toStdString())
            << where << ": the built .qm is stale";
    }
}

TEST(TranslationsTest, RepresentativeEntries)
{
    QTranslator qm;
    ASSERT_TRUE(qm.load(englishQm())) << englishQm().toStdString();
    EXPECT_FALSE(qm.isEmpty());

    const struct {
        const char *context;
        const char *source;
        const char *english;
    } cases[] = {
        {"FileClassify", "压缩包", "Archives"},
        {"FileClassify", "文档", "Documents"},
        {"FileClassify", "图片", "Images"},
        {"GlobalStrings", "字节", "bytes"},
        {"ShellIntegration", "写注册表失败（err=%1）", "Failed to write the registry (err=%1)"},
        {"DesktopShortcut", "取程序路径失败", "Cannot get the program path"},
        {"ShellItemMenu", "打开方式...", "Open with..."},
        {"DefaultItemShell", "回收站", "Recycle Bin"},
        {"BaseGridItem", "%1：%2", "%1: %2"},
        // The first sentence of a notice that goes on with another one.
        {"UserDatabase", "用户数据数据库由更新版本的程序创建，请升级后再打开",
         "The user data database was created by a newer version of the program; please upgrade before opening it."},
        // The same sentence as the notice shows it, with its own full stop in both languages.
        {"UserDatabase", "用户数据数据库由更新版本的程序创建，请升级后再打开。",
         "The user data database was created by a newer version of the program; please upgrade before opening it."},
        // What the online catalogues tell the user instead of the transfer library's words.
        {"SaverStore", "无法连接服务器，请检查网络连接后重试。",
         "Cannot reach the server. Please check the network connection and try again."},
        {"ThemeStore", "服务器返回错误（HTTP %1），请稍后重试。",
         "The server answered with an error (HTTP %1). Please try again later."},
        {"SaverStore", "文档不是 JSON 对象", "the document is not a JSON object"},
        {"CleanWindow", "尚未扫描", "Not scanned yet"},
        {"UpdateDialogs", "下载完成，正在校验更新包…", "Download finished, verifying the update package…"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qm.translate(c.context, c.source).toStdString(), c.english) << c.context << " / " << c.source;
    }
    // A text that is not in the file stays untranslated.
    EXPECT_TRUE(qm.translate("FileClassify", "没有这条").isEmpty());
}

// Through the program's own language switch, the real texts come out in English.
TEST(TranslationsTest, EnglishSwitchTranslatesProgramTexts)
{
    const QString chineseMenu = desktopMenuText();
    const QString chineseProblem = RenameDlg::nameProblem(QStringLiteral("a/b"));
    const QString chineseTheme = ThemeData().name;
    {
        LanguageSwitcher switcher(QStringLiteral("/nonexistent/dovrel_zh_CN.qm"), englishQm(),
                                  QStringLiteral("/nonexistent"));
        switcher.apply(2);
        ASSERT_TRUE(switcher.appTranslatorInstalled());
        EXPECT_EQ(desktopMenuText().toStdString(), "On Dovrel");
        EXPECT_EQ(RenameDlg::nameProblem(QStringLiteral("a/b")).toStdString(),
                  "A name cannot contain \"/\" or be \".\" or \"..\"");
        EXPECT_EQ(ThemeData().name.toStdString(), "Default theme");
        // The system's errors read in the same language, from the one table.
        EXPECT_EQ(fileErrorReason(platform::kDiskFull).toStdString(), "There is not enough space on the disk.");
        EXPECT_EQ(platform::errorMessage(platform::kWriteProtect), "The media is write protected.");
    }
    // Removing the switcher takes the translator away again.
    EXPECT_EQ(fileErrorReason(platform::kDiskFull).toStdString(), "磁盘空间不足。");
    EXPECT_EQ(desktopMenuText().toStdString(), chineseMenu.toStdString());
    EXPECT_EQ(RenameDlg::nameProblem(QStringLiteral("a/b")).toStdString(), chineseProblem.toStdString());
    EXPECT_EQ(ThemeData().name.toStdString(), chineseTheme.toStdString());
}

} // namespace
