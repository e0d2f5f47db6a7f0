#pragma once
// Reads another thread's program counter, stack pointer and call stack of the
// own process: the thread is sent a signal whose handler copies its register
// context and a backtrace. Used by the start-up watchdog. No Qt.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct ThreadSample {
    enum class Status {
        Ok,
        NoThread,     // the thread could not be signalled
        NoContext,    // it did not answer in time (signal blocked, stuck in the kernel)
    };
    Status status = Status::NoThread;
    std::uint64_t pc = 0; // program counter ("rip")
    std::uint64_t sp = 0; // stack pointer ("rsp")
    std::vector<std::uint64_t> frames; // return addresses, innermost first
};

// Installs the signal handler (once per process); false when it cannot.
bool prepareThreadSampling();

// The calling thread's kernel id.
long currentThreadId();

// Samples thread `tid` of this process, waiting at most `timeoutMs` (real time).
ThreadSample sampleThread(long tid, int timeoutMs = 1000);

// "function+0xOFF in file" for an address through dladdr, "" when unknown.
std::string describeAddress(std::uint64_t address);
