/*
 * Checks named mutexes and events that programs of one session share, and the rules that turn a
 * Windows-style name into a lock file or semaphore name. The session is told by XDG_RUNTIME_DIR,
 * so changing that variable stands for moving to another session. Mutexes rest on a lock file in a
 * private folder; events keep their state under a name that several objects can open.
 */
#include "platform/process/NamedEvent.h"
#include "platform/process/NamedMutex.h"
#include "platform/process/NamedObjectName.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

class NamedObjects : public dvtest::TempEnvTest {
protected:
    // The event is removed before the base class tears down, while the variables that its name
    // depends on are still those of the test.
    void TearDown() override
    {
        NamedEvent::remove(kEvent);
        dvtest::TempEnvTest::TearDown();
    }
    const char *kEvent = "Local\\Dovrel.TestEvent";
};

TEST_F(NamedObjects, NamesKeepLocalPrefixAndRefuseOthers)
{
    // "Global\" gets an error of its own, as a valid form that is not supported; the others are
    // malformed. The prefix is cut off before the check, so "Local\" alone counts as an empty
    // name.
    const struct {
        const char *name;
        Error err;
        const char *bare;
    } cases[] = {
        {"Local\\Dovrel.SingleInstance", kOk, "Dovrel.SingleInstance"},
        {"Plain", kOk, "Plain"},
        {"Global\\Dovrel", kNotSupported, ""},
        {"Local\\", kInvalidParameter, ""},
        {"Local\\a/b", kInvalidParameter, ""},
        {"Local\\..", kInvalidParameter, ""},
        {"a\\b", kInvalidParameter, ""},
    };
    for (const auto &c : cases) {
        std::string bare;
        EXPECT_EQ(sessionObjectName(c.name, bare), c.err) << c.name;
        // A refused name must leave the output empty, so no caller goes on with half a name.
        EXPECT_EQ(bare, c.bare) << c.name;
    }
    std::string bare;
    EXPECT_EQ(sessionObjectName(std::string(201, 'x'), bare), kInvalidParameter);
}

TEST_F(NamedObjects, SemaphoreNamesDifferPerSession)
{
    std::string first, second;
    ASSERT_EQ(sessionSemaphoreName("Local\\E", first), kOk);
    env().setVar("XDG_RUNTIME_DIR", env().path("other-session"));
    ASSERT_EQ(sessionSemaphoreName("Local\\E", second), kOk);
    EXPECT_NE(first, second);
    // The search begins at index 1 because a POSIX semaphore name starts with a slash and should
    // hold no other.
    EXPECT_EQ(first.find('/', 1), std::string::npos);
}

TEST_F(NamedObjects, MutexIsHeldByOneOwnerUntilClosed)
{
    NamedMutex first;
    ASSERT_EQ(first.create("Local\\Dovrel.Test"), kOk);
    EXPECT_FALSE(first.alreadyExisted());
    EXPECT_TRUE(first.isHeld());

    NamedMutex second;
    // create succeeds although the mutex is taken, so callers must ask isHeld() or
    // alreadyExisted() to learn whether they own it. This holds even between two objects of one
    // process.
    ASSERT_EQ(second.create("Local\\Dovrel.Test"), kOk);
    EXPECT_TRUE(second.alreadyExisted());
    EXPECT_FALSE(second.isHeld());

    first.close();
    // The second object is still open but never held the mutex, so it does not stand in the third
    // one's way.
    NamedMutex third;
    ASSERT_EQ(third.create("Local\\Dovrel.Test"), kOk);
    EXPECT_FALSE(third.alreadyExisted());
}

TEST_F(NamedObjects, ManualResetEventStaysSetForEveryWaiterUntilReset)
{
    NamedEvent event;
    ASSERT_EQ(event.create(kEvent, true, false), kOk);
    EXPECT_FALSE(event.alreadyExisted());
    EXPECT_EQ(event.wait(30), kTimeout);

    NamedEvent opened;
    ASSERT_EQ(opened.open(kEvent), kOk);
    ASSERT_EQ(event.set(), kOk);
    ASSERT_EQ(event.set(), kOk); // setting twice keeps one state
    EXPECT_EQ(opened.wait(1000), kOk);
    EXPECT_EQ(event.wait(0), kOk);
    EXPECT_TRUE(opened.isSet());

    // One reset has to undo both calls to set() above, and it works from either object since they
    // share the state.
    ASSERT_EQ(opened.reset(), kOk);
    EXPECT_FALSE(event.isSet());
    EXPECT_EQ(event.wait(0), kTimeout);

    // Creating an existing event opens it without changing its state.
    NamedEvent again;
    ASSERT_EQ(again.create(kEvent, true, true), kOk);
    EXPECT_TRUE(again.alreadyExisted());
    EXPECT_FALSE(again.isSet());
}

TEST_F(NamedObjects, AutoResetEventLetsOneWaiterThrough)
{
    NamedEvent event;
    // Created as auto-reset and already set: the first wait succeeds and uses up the signal, so
    // the second finds it clear.
    ASSERT_EQ(event.create(kEvent, false, true), kOk);
    EXPECT_EQ(event.wait(0), kOk);
    EXPECT_EQ(event.wait(0), kTimeout);
}

TEST_F(NamedObjects, OpeningMissingEventFailsAndRemoveIsQuiet)
{
    NamedEvent event;
    EXPECT_EQ(event.open(kEvent), kFileNotFound);
    EXPECT_FALSE(event.isOpen());
    EXPECT_EQ(event.set(), kInvalidParameter);
    // Removing a name that does not exist counts as success, which lets TearDown call it after
    // every test.
    EXPECT_EQ(NamedEvent::remove(kEvent), kOk);
}

TEST_F(NamedObjects, LockFolderThatIsALinkIsRefusedAndLeftAlone)
{
    const std::string runtime = env().path("link-session");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string target = env().path("elsewhere");
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    // The link takes the place where the lock folder would be made, so following it would put
    // locks in a folder of someone else's choosing.
    ASSERT_EQ(::symlink(target.c_str(), (runtime + "/dovrel").c_str()), 0);
    env().setVar("XDG_RUNTIME_DIR", runtime);

    std::string path;
    EXPECT_EQ(sessionLockPath("Local\\Dovrel.Test", path), kAccessDenied);
    EXPECT_EQ(path, "");
    NamedMutex mutex;
    // Creating the mutex fails with the same error as the path lookup, rather than going on
    // without a lock.
    EXPECT_EQ(mutex.create("Local\\Dovrel.Test"), kAccessDenied);
    // The link's target kept its mode and got no lock file.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(::access((target + "/Dovrel.Test.lock").c_str(), F_OK), -1);

    // A real folder of ours that others could enter is closed and used.
    ASSERT_EQ(::unlink((runtime + "/dovrel").c_str()), 0);
    ASSERT_EQ(::mkdir((runtime + "/dovrel").c_str(), 0755), 0);
    // mkdir's mode is cut by the umask, so chmod makes sure the folder really starts out open to
    // others.
    ASSERT_EQ(::chmod((runtime + "/dovrel").c_str(), 0755), 0);
    ASSERT_EQ(sessionLockPath("Local\\Dovrel.Test", path), kOk);
    EXPECT_EQ(path, runtime + "/dovrel/Dovrel.Test.lock");
    ASSERT_EQ(::stat((runtime + "/dovrel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
