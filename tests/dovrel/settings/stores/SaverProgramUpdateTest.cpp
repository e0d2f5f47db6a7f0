// Screen-saver program update: version comparison, the version document, the
// checked replacement of the program (direct, moved aside, both moves
// failing) and the file version the build writes into every program.
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/stores/SaverProgramUpdate.h"

#include "CatalogueStoreTestSupport.h"
#include "support/AppLogForTest.h"
#include "support/ChildProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CompareVersionsTest, Table)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"1.2.0", "1.2.0.0", 0}, {"1.10", "1.9", 1},   {"1.9", "1.10", -1}, {"1.2a", "1.0", 0},
        {"1", "", 1},            {"", "0.0", 0},       {"2..1", "2.0.1", 0}, {"1.99999999999", "1.0", 0},
        {"1.2", "1.10", -1},     {"0.0.0.1", "0", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
    }
}

class SaverProgramUpdateTest : public storetest::CatalogueTest {
protected:
    void TearDown() override
    {
        saver_store::detail::setRenameHook(nullptr);
        storetest::CatalogueTest::TearDown();
    }

    // Whether a temporary file of the program's update is left beside it.
    static bool tempLeft(const QString &program)
    {
        const QFileInfo info(program);
        return !QDir(info.absolutePath())
                    .entryList({info.fileName() + QStringLiteral(".tmp*")}, QDir::AllEntries | QDir::System | QDir::Hidden)
                    .isEmpty();
    }

    // A fake installed program and an ELF offer on the server.
    QString installOldProgram()
    {
        const QString dir = QString::fromStdString(env().path("app"));
        QDir().mkpath(dir);
        const QString program = dir + "/Glimra";
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x7f" "ELF old program");
        file.close();
        ::chmod(QFile::encodeName(program).constData(), 0750);
        return program;
    }

    saver_store::ProgramVersion offer(const QByteArray &bytes)
    {
        answer("/glimra/Glimra", 200, bytes);
        saver_store::ProgramVersion v;
        v.version = QStringLiteral("1.1");
        v.size = bytes.size();
        v.sha256 = catalogue::sha256Hex(bytes);
        return v;
    }

    QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    const QByteArray newProgram_ = QByteArray("\x7f" "ELF new program");
};

TEST_F(SaverProgramUpdateTest, VersionDocumentTable)
{
    struct Case {
        const char *document;
        bool ok;
        const char *version;
        qint64 size;
        const char *sha;
        const char *messageStart;
    };
    const Case cases[] = {
        {R"({"version": " 1.2.3 ", "size": 12.7, "sha256": " ABCDEF "})", true, "1.2.3", 12, "abcdef", ""},
        {R"({"version": "2", "size": "12"})", true, "2", 0, "", ""},
        {R"({"version": 2})", false, "", 0, "", "版本清单里没有 version 字段"},
        {R"({"version": "   "})", false, "", 0, "", "版本清单里没有 version 字段"},
        // Parses, but is no object: it says so (the parser itself has no error to tell).
        {"[]", false, "unchanged", 0, "", "版本清单解析失败：文档不是 JSON 对象"},
        {R"([{"version": "9.9"}])", false, "unchanged", 0, "", "版本清单解析失败：文档不是 JSON 对象"},
        {"{", false, "unchanged", 0, "", "版本清单解析失败："},
    };
    for (const Case &c : cases) {
        answer("/glimra/version.json", 200, QByteArray(c.document));
        saver_store::ProgramVersion out;
        out.version = QStringLiteral("unchanged");
        QString error;
        EXPECT_EQ(saver_store::fetchProgramVersion(&out, &error), c.ok) << c.document;
        EXPECT_EQ(out.version, QString::fromLatin1(c.version)) << c.document;
        EXPECT_EQ(out.size, c.size) << c.document;
        EXPECT_EQ(out.sha256, QString::fromLatin1(c.sha)) << c.document;
        if (c.ok) {
            EXPECT_TRUE(error.isEmpty()) << c.document << " " << error.toStdString();
        } else {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.messageStart))) << c.document << " " << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1String("no error occurred"))) << c.document;
        }
    }
    answer("/glimra/version.json", 404, "");
    QString error;
    EXPECT_FALSE(saver_store::fetchProgramVersion(nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("服务器返回错误（HTTP 404），请稍后重试。"));
}

TEST_F(SaverProgramUpdateTest, ReplacesTheProgramKeepingItsMode)
{
    const QString program = installOldProgram();
    // A link at the old fixed temporary name leads nowhere the update writes.
    const std::string mine = env().path("home/mine.txt");
    ASSERT_TRUE(dvtest::writeFile(mine, "mine"));
    ASSERT_EQ(::symlink(mine.c_str(), QFile::encodeName(program + ".tmp").constData()), 0);
    QString error;
    ASSERT_TRUE(saver_store::updateProgram(program, offer(newProgram_), &error)) << error.toStdString();
    EXPECT_EQ(contentOf(program), newProgram_);
    EXPECT_EQ(dvtest::readFile(mine), "mine");
    ASSERT_EQ(::unlink(QFile::encodeName(program + ".tmp").constData()), 0);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(program).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_FALSE(tempLeft(program));
    EXPECT_FALSE(QFileInfo::exists(program + ".old"));
}

// Where the new program cannot take the name directly, the old one is set
// aside as ".old" first. An ".old" an earlier update set aside (noted in the
// copies journal) goes first; one the program did not put there stays, and
// the update fails naming it, the program as it was.
TEST_F(SaverProgramUpdateTest, RenameAsideWhenTheDirectMoveFails)
{
    const QString program = installOldProgram();
    const std::string stale = QFile::encodeName(program + ".old").toStdString();
    ASSERT_TRUE(dvtest::writeFile(stale, "stale"));
    // Each update's direct move fails; its moves aside and back work.
    auto tried = std::make_shared<std::set<QString>>();
    saver_store::detail::setRenameHook([tried](const QString &from, const QString &) {
        return from.contains(QLatin1String(".tmp.")) && tried->insert(from).second ? ETXTBSY : 0;
    });
    dvtest::AppLogForTest log(dataRoot());
    QString error;
    EXPECT_FALSE(saver_store::updateProgram(program, offer(newProgram_), &error));
    EXPECT_EQ(error, QStringLiteral("%1 已被占用：那里的内容不是本程序留下的，没有动它；请移走后重试。").arg(program + ".old"));
    EXPECT_EQ(contentOf(program), QByteArray("\x7f" "ELF old program"));
    EXPECT_EQ(dvtest::readFile(stale), "stale");
    EXPECT_FALSE(tempLeft(program));
    EXPECT_TRUE(log.has("[store] left alone " + stale + ": no update of this program's noted it in its journal"))
        << log.text();

    noteAsLeftByEarlierRun({stale});
    ASSERT_TRUE(saver_store::updateProgram(program, offer(newProgram_), &error)) << error.toStdString();
    EXPECT_EQ(contentOf(program), newProgram_);
    EXPECT_EQ(contentOf(program + ".old"), QByteArray("\x7f" "ELF old program"));
    EXPECT_TRUE(log.has("[store] removed " + stale + ": "));

    // The ".old" that update set aside is noted: the next one clears it.
    ASSERT_TRUE(saver_store::updateProgram(program, offer(QByteArray("\x7f" "ELF newer program")), &error))
        << error.toStdString();
    EXPECT_EQ(contentOf(program + ".old"), newProgram_);
}

TEST_F(SaverProgramUpdateTest, BothMovesFailingKeepTheOldProgram)
{
    const QString program = installOldProgram();
    // Direct move and the move of the new file fail; the old one comes back.
    saver_store::detail::setRenameHook([](const QString &from, const QString &) {
        return from.contains(QLatin1String(".tmp.")) ? EACCES : 0;
    });
    QString error;
    EXPECT_FALSE(saver_store::updateProgram(program, offer(newProgram_), &error));
    EXPECT_EQ(error, QStringLiteral("替换屏保程序失败：文件可能正在运行，请关闭屏保预览后重试（错误码 5）"));
    EXPECT_EQ(contentOf(program), QByteArray("\x7f" "ELF old program"));
    EXPECT_FALSE(tempLeft(program));

    // Moving the old program aside fails too.
    saver_store::detail::setRenameHook([](const QString &, const QString &) { return EBUSY; });
    EXPECT_FALSE(saver_store::updateProgram(program, offer(newProgram_), &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("（错误码 170）"))) << error.toStdString();
    EXPECT_EQ(contentOf(program), QByteArray("\x7f" "ELF old program"));
}

TEST_F(SaverProgramUpdateTest, RefusedDownloadsLeaveTheProgramUntouched)
{
    const QString program = installOldProgram();
    struct Case {
        QByteArray served;
        qint64 size;
        QString sha;
        const char *message;
    };
    const QByteArray notElf("MZ windows program");
    const Case cases[] = {
        {newProgram_, 3, catalogue::sha256Hex(newProgram_), "下载大小不对（16 != 3）"},
        {newProgram_, 0, QString(64, QLatin1Char('0')), "校验失败（屏保程序被改动过）"},
        {newProgram_, 0, QString(), "版本清单里的 sha256 无效"},
        {newProgram_, 0, QStringLiteral("abc"), "版本清单里的 sha256 无效"},
        {notElf, 0, catalogue::sha256Hex(notElf), "下载的文件不是屏保程序"},
    };
    for (const Case &c : cases) {
        answer("/glimra/Glimra", 200, c.served);
        saver_store::ProgramVersion v;
        v.version = QStringLiteral("9");
        v.size = c.size;
        v.sha256 = c.sha;
        QString error;
        EXPECT_FALSE(saver_store::updateProgram(program, v, &error)) << c.message;
        EXPECT_EQ(error, QString::fromUtf8(c.message));
        EXPECT_EQ(contentOf(program), QByteArray("\x7f" "ELF old program"));
        EXPECT_FALSE(tempLeft(program));
    }
}

TEST_F(SaverProgramUpdateTest, FileVersionOfTheBuiltProgram)
{
    const QString glimra = QString::fromStdString(dvtest::builtProgram("Glimra"));
    QStringList parts = QString::fromLatin1(DV_TEST_PROJECT_VERSION).split('.');
    while (parts.size() < 4) {
        parts << QStringLiteral("0");
    }
    EXPECT_EQ(saver_store::programFileVersion(glimra), parts.join('.'));

    const QString dir = QString::fromStdString(env().path("files"));
    QDir().mkpath(dir);
    QFile original(glimra);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    for (int cut : {0, 3, 40, 64, bytes.size() / 2, bytes.size() - 1}) {
        QFile truncated(dir + "/cut");
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly | QIODevice::Truncate));
        truncated.write(bytes.left(cut));
        truncated.close();
        EXPECT_TRUE(saver_store::programFileVersion(dir + "/cut").isEmpty()) << cut;
    }
    QFile script(dir + "/script.sh");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho hi\n");
    script.close();
    EXPECT_TRUE(saver_store::programFileVersion(dir + "/script.sh").isEmpty());
    EXPECT_TRUE(saver_store::programFileVersion(QString()).isEmpty());
    EXPECT_TRUE(saver_store::programFileVersion(dir + "/none").isEmpty());
}

} // namespace

namespace {

class SaverUpdateLeftoversTest : public storetest::LeftoversTest {
};

} // namespace

// An update cut off between the two renames of its replace leaves only the
// old program: the next start puts it back. New programs an earlier run left
// half-written go. What no update of the program noted (an ".old" or a new
// program's name put there by hand or restored), this run's own new program,
// other names and other users' files stay; the log tells each.
TEST_F(SaverUpdateLeftoversTest, StartPutsTheOldProgramBackAndClearsEarlierRunsNewPrograms)
{
    const std::string dir = env().root() + "/Glimra";
    const std::string program = dir + "/Glimra";
    ASSERT_TRUE(dvtest::writeFile(program + ".old", "old program"));
    ASSERT_TRUE(dvtest::writeFile(program + ".tmp.Ab12Cd", "half a new program"));
    ASSERT_TRUE(dvtest::writeFile(program + ".tmp.Xy34Zw", "restored from a backup"));
    ASSERT_TRUE(dvtest::writeFile(program + ".tmp.longer1", "not a name of ours"));
    ASSERT_TRUE(dvtest::writeFile(dir + "/Other.tmp.Ab12Cd", "another program's"));
    dvtest::noteAsLeftByCutOffRun(journal_, {program + ".old", program + ".tmp.Ab12Cd"});
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(dvtest::writeFile(program + ".tmp.Zz99Yy", "another user's"));
        ASSERT_EQ(::chown((program + ".tmp.Zz99Yy").c_str(), 65534, 65534), 0);
    }
    dvtest::AppLogForTest log(dataRoot());
    const QString path = QString::fromStdString(program);
    EXPECT_EQ(saver_store::removeProgramUpdateLeftovers(path), 2);
    EXPECT_EQ(dvtest::readFile(program), "old program");
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".old")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp.Ab12Cd")));
    EXPECT_EQ(dvtest::readFile(program + ".tmp.Xy34Zw"), "restored from a backup");
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".tmp.longer1")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir + "/Other.tmp.Ab12Cd")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".tmp.Zz99Yy")) || !root);
    const std::string text = log.text();
    for (const std::string &line :
         {"[saver] gave " + program + ".old its name " + program + " back",
          "[saver] removed " + program + ".tmp.Ab12Cd: the new program an update cut off in an earlier run",
          "[saver] left alone " + program + ".tmp.Xy34Zw: no update of this program's noted it in its journal"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    if (root) {
        EXPECT_NE(text.find("[saver] left alone " + program + ".tmp.Zz99Yy: not a file or folder of this user's"),
                  std::string::npos);
    }

    // The program there: its ".old" stays as a replace leaves it; a new
    // program this run noted belongs to an update of this run. With the
    // program missing, an ".old" no update set aside is not put back.
    ASSERT_TRUE(dvtest::writeFile(program + ".old", "older"));
    ASSERT_TRUE(dvtest::writeFile(program + ".tmp.Ef34Gh", "this run's"));
    const int mine = ::open((program + ".tmp.Ef34Gh").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    platform::noteMadeEntry(mine, program + ".tmp.Ef34Gh");
    ::close(mine);
    EXPECT_EQ(saver_store::removeProgramUpdateLeftovers(path), 0);
    EXPECT_EQ(dvtest::readFile(program), "old program");
    EXPECT_EQ(dvtest::readFile(program + ".old"), "older");
    EXPECT_EQ(dvtest::readFile(program + ".tmp.Ef34Gh"), "this run's");
    ASSERT_EQ(::rename(program.c_str(), (dir + "/elsewhere").c_str()), 0);
    EXPECT_EQ(saver_store::removeProgramUpdateLeftovers(path), 0);
    EXPECT_EQ(dvtest::readFile(program + ".old"), "older");
    EXPECT_TRUE(log.has("[saver] left alone " + program +
                        ".old: another entry than the one an update of an earlier run made there"))
        << log.text();
}
