/*
 * Checks how notes are taken over from a JSON file, first with the parser alone on byte arrays,
 * then with the whole import working on a real file and the note table. The parser tests need no
 * fixture; the import tests run on NotesEnvTest, write the file themselves and look at the
 * reported count as well as at what became of the file. One sample feeds both halves, so a change
 * to it shifts the expected values in each.
 */
#include "NotesTestEnv.h"

#include "dovrel/notes/NoteLegacyJson.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

using notestest::NotesEnvTest;

// Comparing the written size makes a short write count as a failure too. The destructor closes and
// flushes the file before the caller goes on to import it.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Of the five entries, the one without an id and the bare string are dropped, which leaves the
// three notes counted below. The comment line is not strict JSON and still has to be accepted.
const QByteArray kLegacy = R"({
  // written by an older version
  "notes": [
    {"id": "n1", "title": "一", "content": "a\r\nb<c", "color": 4, "geo": "10, 20, 300, 200",
     "top": true, "locked": false, "create": 1700000000, "update": 0},
    {"title": "no id"},
    "not an object",
    {"id": "n2", "color": "red", "top": {"x": 1}, "geo": "bad", "create": "soon", "update": 1700000500},
    {"id": "n3", "color": 12, "content": "x\ry & \"q\""}
  ]
})";

TEST(NoteLegacyParseTest, ReadsMembersAndToleratesWrongTypes)
{
    std::vector<NoteRecord> out;
    ASSERT_TRUE(parseLegacyNoteJson(kLegacy, &out));
    ASSERT_EQ(out.size(), 3u);

    EXPECT_EQ(out[0].note_id, "n1");
    EXPECT_EQ(out[0].title, QStringLiteral("一"));
    // CR LF gives one break, not two, and "<" is escaped because the content becomes HTML.
    EXPECT_EQ(out[0].content, QStringLiteral("a<br>b&lt;c"));
    EXPECT_EQ(out[0].color_index, 4);
    EXPECT_EQ(out[0].rect, QRect(10, 20, 300, 200));
    EXPECT_TRUE(out[0].is_top);
    EXPECT_EQ(out[0].update_time, 1700000000); // 0 takes the creation time
    EXPECT_FALSE(out[0].is_closed || out[0].is_collapsed);

    // Members of the wrong type take their defaults.
    EXPECT_EQ(out[1].note_id, "n2");
    EXPECT_EQ(out[1].color_index, 0);
    EXPECT_FALSE(out[1].is_top);
    EXPECT_TRUE(out[1].rect.isEmpty());
    EXPECT_EQ(out[1].create_time, 0);
    EXPECT_EQ(out[1].update_time, 1700000500);

    // 12 is out of range and falls back to 0.
    EXPECT_EQ(out[2].color_index, 0);
    EXPECT_EQ(out[2].content, QStringLiteral("x<br>y &amp; &quot;q&quot;"));
}

TEST(NoteLegacyParseTest, RefusesOtherShapes)
{
    std::vector<NoteRecord> out;
    for (const char *text : {"", "[{\"id\":\"a\"}]", "{\"notes\": {}}", "{\"notes\": [", "42"}) {
        EXPECT_FALSE(parseLegacyNoteJson(QByteArray(text), &out)) << text;
    }
    // The brackets balance, but 5000 levels deep; the parser has to return false and not exhaust
    // the stack.
    EXPECT_FALSE(parseLegacyNoteJson(QByteArray(5000, '[') + QByteArray(5000, ']'), &out));
    EXPECT_FALSE(parseLegacyNoteJson("{\"notes\": []}", nullptr));
    EXPECT_TRUE(legacyTextToHtml(QString()).isEmpty());
}

TEST_F(NotesEnvTest, LegacyJsonImportsOnceIntoAnEmptyTable)
{
    int count = -1;
    ASSERT_TRUE(importLegacyNoteJson(&count)); // no file
    EXPECT_EQ(count, 0);
    const QString path = legacyNoteJsonPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/data/user1-note.json")));

    ASSERT_TRUE(writeBytes(path, QByteArray()));
    ASSERT_TRUE(importLegacyNoteJson(&count)); // an empty file is no data
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(QFileInfo::exists(path));

    ASSERT_TRUE(writeBytes(path, kLegacy));
    QString error;
    ASSERT_TRUE(importLegacyNoteJson(&count, &error)) << error.toStdString();
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".migrated")));
    std::vector<NoteRecord> loaded;
    ASSERT_TRUE(loadAllNotes(loaded));
    EXPECT_EQ(loaded.size(), 3u);

    // With notes in the table a new legacy file is left alone.
    ASSERT_TRUE(writeBytes(path, kLegacy));
    ASSERT_TRUE(importLegacyNoteJson(&count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(NotesEnvTest, UnparseableLegacyJsonFailsAndIsKept)
{
    const QString path = legacyNoteJsonPath();
    // Valid JSON, but with an array at the root where an object with "notes" is needed.
    ASSERT_TRUE(writeBytes(path, "[{\"id\": \"a\"}]"));
    int count = -1;
    QString error;
    EXPECT_FALSE(importLegacyNoteJson(&count, &error));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, QStringLiteral("旧便签数据无法解析，本次未导入(文件已保留)"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".migrated")));
}

} // namespace
