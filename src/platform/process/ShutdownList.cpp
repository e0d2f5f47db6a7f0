/*
 * Keeps two process-wide records, a list of stop steps and a count of worker threads by name, each
 * behind its own mutex. Owners add a step and get an id to take it out again; runShutdownSteps
 * empties the list phase by phase, calling the steps one at a time on its caller's thread. The
 * count is independent of the list: running steps changes it only if the steps or their threads
 * report to it, and workersRunning tells what is left.
 */
#include "platform/process/ShutdownList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Step {
    int id = 0;
    std::string name;
    ShutdownStep stop;
    ShutdownPhase phase = ShutdownPhase::Workers;
};

struct Steps {
    std::mutex mutex;
    std::vector<Step> steps; // oldest first
    int nextId = 1;
};

Steps &steps()
{
    // Never destroyed: an owner that adds its step late at exit still finds it.
    static auto *list = new Steps;
    return *list;
}

struct Census {
    std::mutex mutex;
    std::map<std::string, int> running;
};

Census &census()
{
    // Never destroyed: a worker joined by a static's end still counts itself out.
    static auto *book = new Census;
    return *book;
}

std::atomic<bool> g_outlived{false};

} // namespace

int addShutdownStep(const std::string &name, ShutdownStep step, ShutdownPhase phase)
{
    Steps &list = steps();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Ids count up from 1 under the lock and are not handed out again, so an id kept after its
    // step has run matches no later step.
    const int id = list.nextId++;
    list.steps.push_back(Step{id, name, std::move(step), phase});
    return id;
}

void removeShutdownStep(int id)
{
    Steps &list = steps();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.steps.erase(std::remove_if(list.steps.begin(), list.steps.end(), [id](const Step &s) { return s.id == id; }),
                     list.steps.end());
}

int shutdownStepCount()
{
    Steps &list = steps();
    std::lock_guard<std::mutex> lock(list.mutex);
    return int(list.steps.size());
}

bool runShutdownSteps(int boundMs, std::vector<std::string> *unfinished, ShutdownPhase last)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(boundMs, 0));
    bool allJoined = true;
    for (;;) {
        Step step;
        {
            // The newest step of the earliest phase left.
            Steps &list = steps();
            std::lock_guard<std::mutex> lock(list.mutex);
            auto pick = list.steps.end();
            for (auto it = list.steps.begin(); it != list.steps.end(); ++it) {
                // Steps are stored oldest first, so <= lets a later step of the same phase replace
                // the pick. With A (Workers), L (Log) and B (Workers) the calls go B, A, L.
                if (int(it->phase) <= int(last) && (pick == list.steps.end() || int(it->phase) <= int(pick->phase))) {
                    pick = it;
                }
            }
            if (pick == list.steps.end()) {
                break;
            }
            step = std::move(*pick);
            // Taken off before the call, so it runs once, and a step that removes its own id finds
            // nothing.
            list.steps.erase(pick);
        }
        // With a bound of 500 ms, a first step that takes 480 leaves about 20 for the next. Past
        // the deadline this is zero or negative, and the step still gets 1.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Called without the lock: a step may add or remove steps.
        if (step.stop && !step.stop(int(std::max<long long>(left, 1)))) {
            allJoined = false;
            if (unfinished) {
                unfinished->push_back(step.name);
            }
        }
    }
    return allJoined;
}

void workerStarted(const std::string &name)
{
    Census &book = census();
    std::lock_guard<std::mutex> lock(book.mutex);
    ++book.running[name];
}

void workerJoined(const std::string &name)
{
    Census &book = census();
    std::lock_guard<std::mutex> lock(book.mutex);
    const auto it = book.running.find(name);
    // A name with no count is ignored, and an entry goes at zero, so workersRunning does not list
    // idle names.
    if (it != book.running.end() && --it->second <= 0) {
        book.running.erase(it);
    }
}

int workersRunning(std::vector<std::string> *names)
{
    Census &book = census();
    std::lock_guard<std::mutex> lock(book.mutex);
    int total = 0;
    for (const auto &entry : book.running) {
        total += entry.second;
        if (names) {
            names->push_back(entry.first + " x" + std::to_string(entry.second));
        }
    }
    return total;
}

void noteWorkerOutlivedApplication()
{
    g_outlived.store(true);
}

bool workerOutlivedApplication()
{
    return g_outlived.load();
}

} // namespace platform
