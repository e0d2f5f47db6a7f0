// The desk layout across a change of the interface language, read back by
// fresh starts of the desktop program: the trash stays one item at its place,
// also when an older layout stored it under the name it showed in Chinese.
#include "RunningProgram.h"

#include "dovrel/core/data/SettingsFileFormat.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <csignal>

namespace {

using dvtest::RunningProgram;

const char kTrashStored[] = "::{645FF040-5081-101B-9F08-00AA002F954E}";

struct StoredItem {
    QString name;
    QString path;
    QString pos;
};

class DeskLayoutLanguageProcessTest : public dvtest::TempEnvTest {
protected:
    QString configFile() { return QString::fromStdString(env().dataHome() + "/Dovrel/dvconfig.dat"); }
    QString dataDir() { return QString::fromStdString(env().dataHome() + "/Dovrel/data"); }

    // 1 Chinese, 2 English.
    void setLanguage(int language)
    {
        QSettings config(configFile(), settingsFileFormat());
        config.setValue(QStringLiteral("settings/display_lan"), language);
        config.sync();
        ASSERT_EQ(config.status(), QSettings::NoError);
    }

    // The desk layout document the program wrote ("" while there is none).
    QString layoutFile()
    {
        const QStringList found =
            QDir(dataDir()).entryList({QStringLiteral("user*-desk-*.json")}, QDir::Files, QDir::Name);
        return found.isEmpty() ? QString() : dataDir() + QLatin1Char('/') + found.first();
    }

    static std::vector<StoredItem> itemsOf(const std::string &text)
    {
        std::vector<StoredItem> out;
        const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object()["data"].toObject();
        for (const QJsonValue &screen : data["screens"].toArray()) {
            for (const QJsonValue &item : screen.toObject()["items"].toArray()) {
                const QJsonObject o = item.toObject();
                out.push_back({o["name"].toString(), o["path"].toString(), o["pos"].toString()});
            }
        }
        return out;
    }

    static std::vector<StoredItem> namespaceItemsOf(const std::string &text)
    {
        std::vector<StoredItem> out;
        for (const StoredItem &item : itemsOf(text)) {
            if (item.path.isEmpty()) {
                out.push_back(item);
            }
        }
        return out;
    }

    // One start until its grid is loaded, then SIGTERM (the end writes the
    // desk layout); answers the layout's text.
    std::string runOnce(const std::string &out)
    {
        RunningProgram program;
        EXPECT_TRUE(program.start({}, env().path(out)));
        const bool loaded = dvtest::waitSleeping(
            [&] {
                const std::vector<std::string> phases = dvtest::tracePhases(dvtest::liveTrace(program.pid()));
                return std::find(phases.begin(), phases.end(), "ready") != phases.end() &&
                       dvtest::readFile(env().path(out)).find("grid_mgr->LoadData") != std::string::npos;
            },
            90000);
        EXPECT_TRUE(loaded) << out << ": " << dvtest::readFile(env().path(out));
        EXPECT_TRUE(program.signal(SIGTERM));
        EXPECT_EQ(program.waitExit(60000), 0);
        const QString path = layoutFile();
        return path.isEmpty() ? std::string() : dvtest::readFile(path.toStdString());
    }
};

TEST_F(DeskLayoutLanguageProcessTest, TheTrashIsOneItemAtItsPlaceAfterTheLanguageChanges)
{
    const QString desktop = QString::fromStdString(env().home() + "/Desktop");
    ASSERT_TRUE(QDir().mkpath(desktop));
    const QString file = desktop + QStringLiteral("/a.txt");
    ASSERT_TRUE(dvtest::writeFile(file.toStdString(), "a"));

    ASSERT_NO_FATAL_FAILURE(setLanguage(1));
    const std::string chinese = runOnce("chinese.out");
    std::vector<StoredItem> trash = namespaceItemsOf(chinese);
    ASSERT_EQ(trash.size(), 1u) << chinese;
    EXPECT_EQ(trash[0].name, QString::fromLatin1(kTrashStored)) << "stored the same in every language";

    // As an older version wrote it: the trash under its Chinese name, and at
    // the file's place (the file at the trash's), so the place is its own.
    std::vector<StoredItem> all = itemsOf(chinese);
    QString trashPos, filePos;
    for (const StoredItem &item : all) {
        if (item.path.isEmpty()) {
            trashPos = item.pos;
        } else if (item.path == file) {
            filePos = item.pos;
        }
    }
    ASSERT_FALSE(trashPos.isEmpty());
    ASSERT_FALSE(filePos.isEmpty());
    std::string old = chinese;
    const auto replace = [&old](const std::string &from, const std::string &to) {
        const std::size_t at = old.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        old.replace(at, from.size(), to);
    };
    const std::string trashEntry =
        "{\"name\":\"" + std::string(kTrashStored) + "\",\"path\":\"\",\"pos\":\"" + trashPos.toStdString() + "\"}";
    const std::string fileEntry = "\"path\":\"" + file.toStdString() + "\",\"pos\":\"" + filePos.toStdString() + "\"";
    replace(trashEntry, "{\"name\":\"回收站\",\"path\":\"\",\"pos\":\"" + filePos.toStdString() + "\"}");
    replace(fileEntry, "\"path\":\"" + file.toStdString() + "\",\"pos\":\"" + trashPos.toStdString() + "\"");
    ASSERT_TRUE(dvtest::writeFile(layoutFile().toStdString(), old));

    ASSERT_NO_FATAL_FAILURE(setLanguage(2));
    const std::string english = runOnce("english.out");
    trash = namespaceItemsOf(english);
    ASSERT_EQ(trash.size(), 1u) << english;
    EXPECT_EQ(trash[0].name, QString::fromLatin1(kTrashStored));
    EXPECT_EQ(trash[0].pos, filePos) << "the trash kept the place the layout gave it";

    // And back to Chinese: the same one trash, still there.
    ASSERT_NO_FATAL_FAILURE(setLanguage(1));
    const std::string again = runOnce("again.out");
    trash = namespaceItemsOf(again);
    ASSERT_EQ(trash.size(), 1u) << again;
    EXPECT_EQ(trash[0].pos, filePos);
}

} // namespace
