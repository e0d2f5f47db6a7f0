// The text form of a list: golden export texts, an import table over small
// fixtures, and rebuilding tasks through a real manager.
#include "ManagerTestSupport.h"

#include "dovrel/todo/data/TodoTextFormat.h"

namespace {

using todotest::localTime;
using todotest::ManagerTest;

// Sets just the title and depth, so each other field keeps the JSTodoNode default. The golden
// texts lean on those defaults: a plain task prints as a bare "- [ ]" line with no attribute
// lines.
JSTodoNode textFormatTask(const char *title, int depth)
{
    JSTodoNode node;
    node.title = QString::fromUtf8(title);
    node.depth = depth;
    return node;
}

TEST(TodoTextExportTest, GoldenTextsOfATree)
{
    JSTodoList list;
    list.name = QStringLiteral("工作");
    // The tasks carry no parent links here. Their order in the vector and their depth values alone
    // describe the tree, so a child must directly follow its parent's branch.
    std::vector<JSTodoNode> tasks;
    JSTodoNode top = textFormatTask("Report", 0);
    top.due_time = localTime(2026, 3, 12, 18, 30);
    top.priority = 3;
    // The name function below returns an empty string for "missing", and the expected text has no
    // line for it. Tags with a name keep the order of their ids.
    top.tag_ids = {"t1", "missing", "t2"};
    tasks.push_back(top);
    JSTodoNode sub = textFormatTask("Draft", 1);
    sub.is_done = true;
    // A CRLF break splits the note into two @note lines, and the carriage return doesn't reach the
    // output.
    sub.note = QStringLiteral("line one\r\nline two");
    sub.file_path = "/home/u/a b.txt";
    sub.priority = 1;
    tasks.push_back(sub);
    JSTodoNode weekly = textFormatTask("Review", 2);
    // The closing newline counts as a break before an empty last line, so the export ends with a
    // bare "@note:". Without that line, the newline would be lost on the way back in.
    weekly.note = QStringLiteral("ends\n");
    weekly.priority = 2;
    weekly.repeat_rule = kRepeatWeekly;
    // An interval of 2 is appended to the rule as "weekly:2". The tasks that leave the interval at
    // its default print the rule name alone.
    weekly.repeat_interval = 2;
    weekly.repeat_end_type = kRepeatEndCount;
    weekly.repeat_end_value = 5;
    tasks.push_back(weekly);
    JSTodoNode daily = textFormatTask("Water", 0);
    daily.repeat_rule = kRepeatDaily;
    daily.repeat_end_type = kRepeatEndDate;
    // The end is stored as the last second of the day in local time but written as a date, so
    // 2026-04-01 23:59:59 becomes "2026-04-01".
    daily.repeat_end_value = localTime(2026, 4, 1, 23, 59, 59);
    tasks.push_back(daily);
    // An end date without a repeat rule means nothing, so neither @repeat nor @repeat-end is
    // expected for this task.
    JSTodoNode noRule = textFormatTask("Plain", 0);
    noRule.repeat_end_type = kRepeatEndDate;
    noRule.repeat_end_value = localTime(2026, 4, 1, 23, 59, 59);
    tasks.push_back(noRule);
    // Relies on the rule constants being consecutive, from weekdays through weekly and monthly to
    // yearly. A constant inserted or moved within that range changes the number or order of the
    // "R" blocks expected below.
    for (int rule = kRepeatWeekdays; rule <= kRepeatYearly; ++rule) {
        JSTodoNode r = textFormatTask("R", 0);
        r.repeat_rule = rule;
        tasks.push_back(r);
    }

    auto names = [](const std::string &id) {
        return id == "t1" ? QStringLiteral("紧急") : id == "t2" ? QStringLiteral("Home") : QString();
    };
    // Each depth step indents by two blanks, and attribute lines sit one step deeper than their
    // task: "Review" at depth 2 starts after four blanks, its attributes after six. Attributes
    // have a fixed order, with file before note before priority, and priority before tags or
    // repeat. Priorities 1, 2 and 3 print as low, medium and high.
    const QString expected = QStringLiteral("# 工作\n\n"
                                            "- [ ] Report (2026-03-12 18:30)\n"
                                            "  @priority:high\n"
                                            "  @tag:紧急\n"
                                            "  @tag:Home\n"
                                            "  - [x] Draft\n"
                                            "    @file:/home/u/a b.txt\n"
                                            "    @note:line one\n"
                                            "    @note:line two\n"
                                            "    @priority:low\n"
                                            "    - [ ] Review\n"
                                            "      @note:ends\n"
                                            "      @note:\n"
                                            "      @priority:medium\n"
                                            "      @repeat:weekly:2\n"
                                            "      @repeat-end:count:5\n"
                                            "- [ ] Water\n"
                                            "  @repeat:daily\n"
                                            "  @repeat-end:date:2026-04-01\n"
                                            "- [ ] Plain\n"
                                            "- [ ] R\n  @repeat:weekdays\n"
                                            "- [ ] R\n  @repeat:weekly\n"
                                            "- [ ] R\n  @repeat:monthly\n"
                                            "- [ ] R\n  @repeat:yearly\n");
    EXPECT_EQ(exportTodoList(list, tasks, names), expected);

    // Without a tag-name function no tag lines are written.
    const QString untagged = exportTodoList(list, {top}, nullptr);
    EXPECT_EQ(untagged, QStringLiteral("# 工作\n\n- [ ] Report (2026-03-12 18:30)\n  @priority:high\n"));
}

TEST(TodoTextImportTest, TableOfLines)
{
    // The short due form has no year, so its result depends on this date. Fixing it keeps the
    // expected years stable whenever the test runs.
    const QDate today(2026, 3, 10);
    struct Case {
        const char *name;
        const char *text;
        const char *title; // of the last record; "" for no record
        bool done;
        std::int64_t due;
        int depth;
    };
    // With today at 10 March 2026, "04-02" is still ahead and stays in 2026, while "01-05" has
    // passed and moves to 2027. "02-29" exists in neither year: 28 February 2026 has passed too,
    // so the result is 28 February 2027. Depth is the number of leading blanks halved and rounded
    // down, so three blanks give 1 and one blank gives 0.
    const Case cases[] = {
        {"plain task", "- [ ] Buy milk", "Buy milk", false, 0, 0},
        {"star marker and capital X", "* [X] Done thing", "Done thing", true, 0, 0},
        {"lower x", "- [x] a", "a", true, 0, 0},
        {"no marker, no box", "just text", "just text", false, 0, 0},
        {"full due form", "- [ ] Call (2026-05-01 09:15)", "Call", false, localTime(2026, 5, 1, 9, 15), 0},
        {"short due form this year", "- [ ] Call (04-02 08:00)", "Call", false, localTime(2026, 4, 2, 8, 0), 0},
        {"short due form rolls to next year", "- [ ] Call (01-05 08:00)", "Call", false,
         localTime(2027, 1, 5, 8, 0), 0},
        {"29 February in a common year", "- [ ] Leap (02-29 10:00)", "Leap", false, localTime(2027, 2, 28, 10, 0), 0},
        {"parenthesis that is no date", "- [ ] Fix (soon)", "Fix (soon)", false, 0, 0},
        {"parenthesis at the start", "- [ ] (2026-05-01 09:15)", "(2026-05-01 09:15)", false, 0, 0},
        {"three blanks give depth 1", "   - [ ] deep", "deep", false, 0, 1},
        {"one blank gives depth 0", " - [ ] flat", "flat", false, 0, 0},
        {"capitalised key is a title", "@Priority:high", "@Priority:high", false, 0, 0},
        {"unknown @ line is a title", "@due:tomorrow", "@due:tomorrow", false, 0, 0},
        {"empty title dropped", "- [x]", "", false, 0, 0},
        {"heading skipped", "# List", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = importTodoList(QString::fromUtf8(c.text), today);
        // An empty expected title stands for a line that yields no record, so there is nothing to
        // index and the field checks are skipped.
        if (!*c.title) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        // Must be an ASSERT: it leaves the test before records[0] is read from an empty result.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(records[0].is_done, c.done);
        EXPECT_EQ(records[0].due_time, c.due);
        EXPECT_EQ(records[0].depth, c.depth);
    }
}

// A file whose name starts with a byte-order mark is written and read back
// under that name.
TEST(TodoTextExportTest, AFileNameKeepsALeadingByteOrderMark)
{
    JSTodoList list;
    list.name = QStringLiteral("L");
    JSTodoNode task = textFormatTask("T", 0);
    // The name starts with two marks, so a reader that swallowed one would return a different path
    // and fail the comparison. The literal is split before "a.txt" because "a" is a hex digit and
    // would otherwise be read as part of the last escape.
    task.file_path = "\xEF\xBB\xBF\xEF\xBB\xBF" "a.txt";
    const auto back = importTodoList(exportTodoList(list, {task}, nullptr), QDate(2026, 3, 10));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].file_path, task.file_path);
}

TEST(TodoTextImportTest, AttributesFollowTheirTask)
{
    // The text opens with a byte-order mark and mixes CRLF with LF endings, and neither may leak
    // into titles or values. The @priority line ahead of the first task has no owner and must not
    // become a task itself, which the count of three records confirms.
    const QString text = QStringLiteral("\xFEFF# L\r\n"
                                        "@priority:high\r\n"
                                        "- [ ] First\r\n"
                                        "  @priority:HIGH\r\n"
                                        "  @note:\r\n"
                                        "  @note:  kept lead\r\n"
                                        "  @note:\r\n"
                                        "  @note:end\r\n"
                                        "  @file: /tmp/x.txt \r\n"
                                        "  @repeat:Weekly:3\r\n"
                                        "  @repeat-end:count:0\r\n"
                                        "  @tag: a \r\n"
                                        "  @tag:a\r\n"
                                        "  @tag:\r\n"
                                        "- [x]\r\n"
                                        "  @note:after empty\r\n"
                                        "- [ ] Second\n"
                                        "  @repeat:monthly: 0\n"
                                        "  @repeat-end:DATE:2026-05-01\n"
                                        "  @repeat-end:count\n"
                                        "  @repeat-end:date:2026-02-30\n"
                                        "  @priority:urgent\n"
                                        "- [ ] Third\n"
                                        "  @repeat:yearly:4\n"
                                        "  @repeat-end:date: 2026-05-01 \n");
    const auto r = importTodoList(text, QDate(2026, 3, 10));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].title, QStringLiteral("First"));
    // The value "HIGH" is matched without regard to case, unlike the attribute key and the rule
    // name.
    EXPECT_EQ(r[0].priority, 3);
    // A newline joins a further @note line only once the note has text, so the first empty line
    // leaves no trace while the later one gives the blank line before "end". Leading blanks are
    // kept. The untitled "- [x]" makes no record, so the note below it goes to the last real task,
    // "First".
    EXPECT_EQ(r[0].note, QStringLiteral("  kept lead\n\nend\nafter empty"));
    EXPECT_EQ(r[0].file_path, "/tmp/x.txt");
    EXPECT_EQ(r[0].repeat_rule, kRepeatNone); // the rule name is case-sensitive
    // The interval is taken over even though the rule name beside it was not recognised.
    EXPECT_EQ(r[0].repeat_interval, 3);
    EXPECT_EQ(r[0].repeat_end_type, kRepeatEndCount);
    // A count of 0 is raised to 1, the smallest count that makes sense.
    EXPECT_EQ(r[0].repeat_end_value, 1);
    // Names are trimmed and an empty one is dropped, but a repeated name stays in the parsed
    // record.
    EXPECT_EQ(r[0].tag_names, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(r[1].repeat_rule, kRepeatMonthly);
    // The blank in ": 0" is tolerated, and the interval 0 is raised to 1.
    EXPECT_EQ(r[1].repeat_interval, 1);
    // None of the three end lines is usable: "DATE" has the wrong case, "count" lacks a number and
    // 30 February doesn't exist. Each is ignored, so the end stays at never.
    EXPECT_EQ(r[1].repeat_end_type, kRepeatEndNever);
    EXPECT_EQ(r[1].priority, 0);
    EXPECT_EQ(r[2].repeat_rule, kRepeatYearly);
    EXPECT_EQ(r[2].repeat_interval, 4);
    EXPECT_EQ(r[2].repeat_end_type, kRepeatEndDate);
    // An end date covers its whole day, so it is stored as 23:59:59 local time, matching what the
    // export test writes out.
    EXPECT_EQ(r[2].repeat_end_value, localTime(2026, 5, 1, 23, 59, 59));
}

// Runs parsed records through a real manager, so the manager's own limits and rules shape the
// outcome. Each test calls start() before it touches the manager.
class TodoTextRebuildTest : public ManagerTest {
protected:
    TodoImportResult importInto(const std::string &listId, const QString &text)
    {
        return rebuildTodosFromImport(*manager, listId, importTodoList(text, QDate(2026, 3, 10)));
    }
    // Reads depths back from the manager instead of the parsed records, so it shows where tasks
    // really ended up. Titles come in tree order.
    std::vector<QString> titlesAtDepth(const std::string &listId, int depth) const
    {
        std::vector<QString> out;
        for (const JSTodoNode &n : manager->GetTodosInTreeOrder(listId))
            if (n.depth == depth)
                out.push_back(n.title);
        return out;
    }
};

TEST_F(TodoTextRebuildTest, DeepTreeAndRefusedRepeat)
{
    start();
    const std::string list = firstList();
    // D sits at depth 3, one level too deep, and is skipped. E would have been its child and
    // becomes a top-level task instead of being lost. C2 follows E in the text but still has to
    // land under B.
    const TodoImportResult result = importInto(list, QStringLiteral("- [ ] A\n"
                                                                    "  @repeat:daily\n"
                                                                    "  - [ ] B\n"
                                                                    "    - [ ] C\n"
                                                                    "      - [ ] D\n"
                                                                    "        - [ ] E\n"
                                                                    "    - [ ] C2\n"));
    EXPECT_EQ(result.made, 5);
    EXPECT_EQ(result.skipped, 1);
    // A asks for a daily repeat but has a child, so the task is made and its rule is dropped.
    EXPECT_EQ(result.refused, 1);
    EXPECT_EQ(result.summary, QStringLiteral("已导入 5 条任务。其中 1 条因为超出子任务数量/层级上限被跳过。"
                                             "另外 1 条的重复规则没生效（有子任务的任务不能设重复）。"));
    EXPECT_EQ(titlesAtDepth(list, 0), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("E")}));
    EXPECT_EQ(titlesAtDepth(list, 2), (std::vector<QString>{QStringLiteral("C"), QStringLiteral("C2")}));
}

TEST_F(TodoTextRebuildTest, ChildLimitAndDoneStatesFollowTheTree)
{
    start();
    const std::string list = firstList();
    QString text = QStringLiteral("- [ ] Many\n");
    // One child more than the limit of 50, so the last one is skipped.
    for (int i = 0; i < 51; ++i)
        text += QStringLiteral("  - [ ] c%1\n").arg(i);
    text += QStringLiteral("- [x] DoneParent\n  - [ ] openChild\n- [ ] OpenParent\n  - [x] d1\n  - [x] d2\n");
    const TodoImportResult result = importInto(list, text);
    // Many with its 50 accepted children makes 51, and the two smaller trees add 2 and 3, which
    // gives 56.
    EXPECT_EQ(result.made, 56);
    EXPECT_EQ(result.summary, QStringLiteral("已导入 56 条任务。其中 1 条因为超出子任务数量/层级上限被跳过。"));
    std::map<QString, bool> done;
    for (const JSTodoNode &n : manager->GetTodosOfList(list))
        done[n.title] = n.is_done;
    // Done states are settled across the tree: a done parent completes its open child, and a
    // parent whose children are both done becomes done. Many has open children and stays open.
    EXPECT_TRUE(done[QStringLiteral("openChild")]);
    EXPECT_TRUE(done[QStringLiteral("OpenParent")]);
    EXPECT_FALSE(done[QStringLiteral("Many")]);
}

TEST_F(TodoTextRebuildTest, ExportImportExportGivesTheSameText)
{
    start();
    const std::string source = firstList();
    // Already in the exporter's own form, with full dates, two-blank indents and its attribute
    // order, so the first export can be compared with the input itself. "Open child" keeps Top
    // open although Child is done, and the repeating task has no children, so its rule is
    // accepted.
    const QString text = QStringLiteral("# Source\n\n"
                                        "- [ ] Top (2026-04-02 08:00)\n"
                                        "  @file:/tmp/a.txt\n"
                                        "  @note:two\n"
                                        "  @note:lines\n"
                                        "  @priority:medium\n"
                                        "  @tag:Work\n"
                                        "  - [x] Child\n"
                                        "    @priority:low\n"
                                        "  - [ ] Open child\n"
                                        "- [ ] Repeating (2026-03-24 10:00)\n"
                                        "  @repeat:weekly:2\n"
                                        "  @repeat-end:count:4\n");
    const TodoImportResult first = importInto(source, text);
    EXPECT_EQ(first.summary, QStringLiteral("已导入 4 条任务。"));
    // Imported tags are held by id, so the export needs this way back to the name. An unknown id
    // gives an empty string, which the exporter leaves out.
    auto tagName = [this](const std::string &id) {
        JSTodoTag tag;
        return manager->FindTag(id, &tag) ? tag.name : QString();
    };
    JSTodoList sourceList = manager->Lists().front();
    // Renames the local copy for the heading line; the manager's list isn't touched.
    sourceList.name = QStringLiteral("Source");
    const QString once = exportTodoList(sourceList, manager->GetTodosInTreeOrder(source), tagName);
    EXPECT_EQ(once.toStdString(), text.toStdString());
    const std::string copy = manager->AddList(QStringLiteral("Copy"));
    // By now the manager already knows the tag "Work", so this import also covers a tag name that
    // exists.
    importInto(copy, once);
    // The name stays "Source", so the heading matches while the tasks come from the copied list.
    sourceList.list_id = copy;
    EXPECT_EQ(exportTodoList(sourceList, manager->GetTodosInTreeOrder(copy), tagName).toStdString(), text.toStdString());
}

} // namespace
