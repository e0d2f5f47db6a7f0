#include "dovrel/core/diag/MainThreadSampler.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kMaxFrames = 64;

// One sample in flight. States: 0 idle, 1 requested, 2 being captured, 3 done.
struct SampleSlot {
    std::atomic<int> state{0};
    std::uint64_t pc = 0;
    std::uint64_t sp = 0;
    void *frames[kMaxFrames] = {};
    int frameCount = 0;
};

SampleSlot g_slot;
std::mutex g_sampleMutex; // one sample at a time
std::once_flag g_installOnce;
bool g_samplerInstalled = false;

int samplingSignal()
{
    return SIGRTMIN + 4;
}

void readRegisters(void *context, std::uint64_t &pc, std::uint64_t &sp)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    pc = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uc->uc_mcontext.pc;
    sp = uc->uc_mcontext.sp;
#else
    (void)uc;
    pc = 0;
    sp = 0;
#endif
}

void onSamplingSignal(int, siginfo_t *, void *context)
{
    const int savedErrno = errno;
    int expected = 1;
    if (g_slot.state.compare_exchange_strong(expected, 2)) {
        readRegisters(context, g_slot.pc, g_slot.sp);
        g_slot.frameCount = backtrace(g_slot.frames, kMaxFrames);
        g_slot.state.store(3);
    }
    errno = savedErrno;
}

} // namespace

bool prepareThreadSampling()
{
    std::call_once(g_installOnce, [] {
        // The first backtrace loads the unwinder; do it here, not in the handler.
        void *warm[4];
        backtrace(warm, 4);
        struct sigaction action {};
        action.sa_sigaction = onSamplingSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        g_samplerInstalled = sigaction(samplingSignal(), &action, nullptr) == 0;
    });
    return g_samplerInstalled;
}

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

ThreadSample sampleThread(long tid, int timeoutMs)
{
    ThreadSample sample;
    if (!prepareThreadSampling() || tid <= 0) {
        return sample;
    }
    std::lock_guard<std::mutex> lock(g_sampleMutex);
    // A handler of an earlier sample that is still copying keeps the slot:
    // no new sample until it is done.
    int idle = g_slot.state.load();
    if (idle == 2 || !g_slot.state.compare_exchange_strong(idle, 1)) {
        sample.status = ThreadSample::Status::NoContext;
        return sample;
    }
    if (syscall(SYS_tgkill, getpid(), tid, samplingSignal()) != 0) {
        g_slot.state.store(0);
        return sample;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_slot.state.load() != 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int expected = 1;
    if (g_slot.state.compare_exchange_strong(expected, 0)) {
        sample.status = ThreadSample::Status::NoContext; // never answered; a late signal is ignored
        return sample;
    }
    // The handler is copying right now; should it be held there (its thread
    // stopped inside the unwinder), the caller is not held with it.
    const auto copyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_slot.state.load() != 3) {
        if (std::chrono::steady_clock::now() >= copyDeadline) {
            sample.status = ThreadSample::Status::NoContext;
            return sample;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sample.status = ThreadSample::Status::Ok;
    sample.pc = g_slot.pc;
    sample.sp = g_slot.sp;
    // The stack starts in the handler and the signal trampoline; the
    // interrupted code begins at the frame of the program counter.
    int first = 0;
    for (int i = 0; i < g_slot.frameCount; ++i) {
        if (reinterpret_cast<std::uintptr_t>(g_slot.frames[i]) == sample.pc) {
            first = i;
            break;
        }
    }
    for (int i = first; i < g_slot.frameCount; ++i) {
        sample.frames.push_back(reinterpret_cast<std::uintptr_t>(g_slot.frames[i]));
    }
    g_slot.state.store(0);
    return sample;
}

std::string describeAddress(std::uint64_t address)
{
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void *>(static_cast<std::uintptr_t>(address)), &info) == 0) {
        return std::string();
    }
    std::string text;
    char buffer[64];
    if (info.dli_sname && info.dli_saddr) {
        std::snprintf(buffer, sizeof buffer, "+0x%llx",
                      static_cast<unsigned long long>(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
        text = std::string(info.dli_sname) + buffer;
    }
    if (info.dli_fname && *info.dli_fname) {
        text += (text.empty() ? "in " : " in ") + std::string(info.dli_fname);
    }
    return text;
}
