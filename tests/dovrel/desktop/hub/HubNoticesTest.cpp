// The to-do manager's due notices and the feedback notices reach the user
// through the hub's features, once each.
#include "HubTestFixture.h"

#include "dovrel/core/desktop/TodoManager.h"

#include <algorithm>

namespace {

// A to-do manager with the due-notice signal of the real one.
class NoticeTodos : public QObject, public ITodoManager {
    Q_OBJECT
public:
    // The factory hands the hub an ITodoManager pointer, which has no signal to emit, so the
    // object records itself here under its concrete type for the test to reach.
    NoticeTodos() { last = this; }
    // Cleared with the object, so that a later test cannot emit through a pointer to a deleted
    // manager.
    ~NoticeTodos() override { last = nullptr; }
    void SaveAll() override {}
    void ShowTodoWindow() override {}
    void KeepWindowOnScreen() override {}
    int AddFileTodos(const QStringList &, const std::string &) override { return 0; }
    int CountBoxTodos(const std::string &) const override { return 0; }
    bool IsWindowOpen() const override { return false; }
    static inline NoticeTodos *last = nullptr;
signals:
    void sigNotify(const QString &title, const QString &text);
};

using HubNoticesTest = HubTest;

// Counts log entries equal to "notify " plus the title. The notice's text takes no part in the
// match.
long noticeCount(const std::string &title)
{
    return std::count(hubLog().begin(), hubLog().end(), "notify " + title);
}

TEST_F(HubNoticesTest, ADueNoticeOfTheToDoManagerIsShownOnce)
{
    setTodoManagerFactory([](QObject *) -> ITodoManager * { return new NoticeTodos; });
    DVDesktopWindow &h = makeHub();
    setTodoManagerFactory(nullptr);
    ASSERT_NE(NoticeTodos::last, nullptr);
    EXPECT_EQ(h.todoManager(), static_cast<ITodoManager *>(NoticeTodos::last));
    // Whatever was logged while the hub was made is dropped, so the count of 1 below belongs to
    // this emit.
    hubLog().clear();
    emit NoticeTodos::last->sigNotify(QStringLiteral("待办清单"), QStringLiteral("有 1 个任务已到期：交房租"));
    EXPECT_EQ(noticeCount("待办清单"), 1);

    emit h.features()->featureSignals()->feedbackNotify(QStringLiteral("反馈已提交"), QStringLiteral("谢谢"));
    EXPECT_EQ(noticeCount("反馈已提交"), 1);
    // The first notice must still count 1: the second, arriving by another signal, did not bring
    // it up again.
    EXPECT_EQ(noticeCount("待办清单"), 1);
}

} // namespace

#include "HubNoticesTest.moc"
