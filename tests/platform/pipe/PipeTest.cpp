/*
 * Runs both ends of the named pipes over local sockets in a temporary pipe folder. A name is first
 * mapped to a socket path, a server listens there, a client connects, and the accepted connection
 * then carries whole messages until one end closes. Most cases keep both ends in this process; the
 * one about another user's view forks a child that gives up root. Error codes are compared
 * exactly, since they tell a missing server, a taken name, a timeout and a closed peer apart.
 */
#include "platform/pipe/PipeClient.h"
#include "platform/pipe/PipeErrors.h"
#include "platform/pipe/PipePath.h"
#include "platform/pipe/PipeServer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class PipeTest : public dvtest::TempEnvTest {};

std::string selfExe()
{
    // readlink adds no terminating zero, so the string is built from the returned length. A failed
    // call gives an empty string.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

TEST_F(PipeTest, NamesMapIntoThePipeFolder)
{
    std::string path;
    ASSERT_EQ(platform::pipeSocketPath("\\\\.\\pipe\\dovrel.svc.v1", path), platform::kOk);
    EXPECT_EQ(path, env().pipeDir() + "/dovrel.svc.v1");
    ASSERT_EQ(platform::pipeSocketPath("plain", path), platform::kOk);
    EXPECT_EQ(path, env().pipeDir() + "/plain");
    // Each is refused for its own form: no name, a folder reference, a separator inside, a pipe
    // prefix with nothing after it, a control character, and a name of 101 characters.
    const std::string bads[] = {"", ".", "..", "a/b", "..\\x", "\\\\.\\pipe\\", "a\nb", std::string(101, 'n')};
    for (const std::string &bad : bads) {
        EXPECT_EQ(platform::pipeSocketPath(bad, path), platform::kInvalidParameter) << bad;
        // The path still held "/plain" from the call above, so a refused name has to clear it as
        // well.
        EXPECT_TRUE(path.empty());
    }
}

// What an ordinary user's client finds: the machine-wide service's pipe when
// it exists, else the user's own pipe folder. Runs in a child under uid 65534.
TEST_F(PipeTest, UserClientsLookForTheMachineWideServiceFirst)
{
    // Only a privileged process may switch to another uid, so the test is skipped for an ordinary
    // user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    const std::string machine = env().root() + "/machine-pipe";
    const std::string userRuntime = env().root() + "/user-runtime";
    ASSERT_EQ(::mkdir(machine.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(userRuntime.c_str(), 0777), 0);
    ::chmod(env().root().c_str(), 0711);
    // An ordinary file is enough here: the lookup only has to find the name, and nothing connects
    // to it.
    dvtest::writeFile(machine + "/dovrel.svc.v1", "");
    // With the explicit pipe folder unset, the lookup must choose between the machine-wide folder
    // and the one under XDG_RUNTIME_DIR.
    env().unsetVar("DOVREL_PIPE_DIR");
    env().setVar("XDG_RUNTIME_DIR", userRuntime);

    // The child's answers come back through this pipe, because checks made in a forked copy would
    // not reach this process's test results. The child leaves with _exit, so it runs none of the
    // exit handlers copied from its parent.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // The group ids go first: once the uid is dropped, the process no longer has the right to
        // change them.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        std::string present, absent;
        platform::clientPipeSocketPath("\\\\.\\pipe\\dovrel.svc.v1", present);
        platform::clientPipeSocketPath("other.pipe", absent);
        const std::string answer = present + "\n" + absent;
        const ssize_t n = ::write(fds[1], answer.data(), answer.size());
        ::_exit(n == ssize_t(answer.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[512];
    ssize_t n;
    // The loop ends when the child's write end closes. The parent has to close its own copy before
    // it, or read would never report the end.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
        answer.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(answer, machine + "/dovrel.svc.v1\n" + userRuntime + "/dovrel/other.pipe");
}

TEST_F(PipeTest, ServerMakesFolderAndSocketReachableForEveryone)
{
    // Neither "fresh" nor "pipes" exists yet, so listen has to make both levels.
    const std::string folder = env().root() + "/fresh/pipes";
    env().setVar("DOVREL_PIPE_DIR", folder);
    platform::PipeServer server;
    ASSERT_EQ(server.listen("p"), platform::kOk);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // lstat looks at the entry itself, so a link to a socket would not pass.
    ASSERT_EQ(::lstat((folder + "/p").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // On Linux, connecting to a socket file needs write permission on it, hence the write bit for
    // everyone.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    server.close();
    EXPECT_NE(::lstat((folder + "/p").c_str(), &st), 0); // its socket is gone
}

TEST_F(PipeTest, LiveServerKeepsItsNameStaleSocketIsReplaced)
{
    platform::PipeServer first;
    ASSERT_EQ(first.listen("p"), platform::kOk);
    platform::PipeServer second;
    EXPECT_EQ(second.listen("p"), platform::kAlreadyExists);
    platform::PipeConnection conn;
    EXPECT_EQ(platform::PipeClient::connect("p", 200, conn), platform::kOk); // still the first one's
    conn.close();
    first.close();

    // A socket left behind by a server that died: nobody answers, so it goes.
    const std::string path = env().pipeDir() + "/p";
    // Closing a bound socket does not remove its name from the file system. That leaves a socket
    // entry with no listener, just as a dead server would.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    EXPECT_EQ(second.listen("p"), platform::kOk);
    second.close();

    // Anything that is not a socket stays where it is.
    ASSERT_TRUE(dvtest::writeFile(path, "keep"));
    EXPECT_EQ(first.listen("p"), platform::kAlreadyExists);
    EXPECT_EQ(dvtest::readFile(path), "keep");
}

TEST_F(PipeTest, ConnectWithoutServer)
{
    platform::PipeConnection conn;
    EXPECT_EQ(platform::PipeClient::connect("nobody", 50, conn), platform::kFileNotFound);
    EXPECT_FALSE(conn.isValid());
}

TEST_F(PipeTest, PeersComeFromTheKernelAndMessagesKeepTheirBounds)
{
    platform::PipeServer server;
    ASSERT_EQ(server.listen("p"), platform::kOk);
    platform::PipeConnection client;
    ASSERT_EQ(platform::PipeClient::connect("p", 200, client), platform::kOk);
    platform::PipeConnection served;
    // The client connected before accept was called: the connection waits in the listening
    // socket's queue, so one thread can play both ends.
    ASSERT_EQ(server.accept(served, 1000), platform::kOk);
    // Both ends belong to this process, so each must name the same pid, uid and program for the
    // other.
    for (const platform::PeerIdentity *peer : {&served.peer(), &client.peer()}) {
        EXPECT_TRUE(peer->known);
        EXPECT_EQ(peer->pid, std::uint32_t(::getpid()));
        EXPECT_EQ(peer->uid, std::uint32_t(::geteuid()));
        EXPECT_EQ(peer->programPath, selfExe());
    }

    std::size_t n = 0;
    ASSERT_EQ(client.writeMessage("one", 3, n), platform::kOk);
    ASSERT_EQ(client.writeMessage("second", 6, n), platform::kOk);
    char buf[16];
    // A limit of zero is enough, as both messages are already queued.
    ASSERT_EQ(served.waitForMessage(0, n), platform::kOk);
    ASSERT_EQ(served.readMessage(buf, sizeof(buf), n), platform::kOk);
    EXPECT_EQ(std::string(buf, n), "one");
    // Three bytes are asked of the six in "second": "sec" arrives, "ond" is lost, and so the next
    // wait finds nothing.
    EXPECT_EQ(served.readMessage(buf, 3, n), platform::kMoreData); // the rest of a long message is dropped
    EXPECT_EQ(std::string(buf, n), "sec");
    EXPECT_EQ(served.waitForMessage(20, n), platform::kTimeout);

    client.close();
    EXPECT_EQ(served.waitForMessage(1000, n), platform::kErrorBrokenPipe);
    // The write must come back with an error too; a SIGPIPE left at its default would end the
    // whole test program.
    EXPECT_EQ(served.writeMessage("x", 1, n), platform::kErrorBrokenPipe);
}

TEST_F(PipeTest, AcceptEndsOnInterruptEvenWhenItComesFirst)
{
    platform::PipeServer server;
    ASSERT_EQ(server.listen("p"), platform::kOk);
    platform::PipeConnection conn;
    EXPECT_EQ(server.accept(conn, 10), platform::kTimeout);

    // The pause lets accept begin its wait first. If the interrupt wins the race the result is the
    // same, because the request stays set.
    std::thread stopper([&server] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.interrupt();
    });
    EXPECT_EQ(server.accept(conn), platform::kErrorOperationAborted);
    stopper.join();
    // The request stays: a later wait ends at once too.
    EXPECT_EQ(server.accept(conn), platform::kErrorOperationAborted);
}

} // namespace
