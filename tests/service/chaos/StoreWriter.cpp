// A root program that writes the machine's stores through the platform
// library beside the service, as the desktop program, the updater or a root
// verb of the service do, and tells on standard output what each call
// answered, one line each:
//   ack KIND NAME DATA      the store said the change was made
//   fail KIND NAME DATA ERR the store said it was not (ERR: its error)
//   read KIND NAME ERR DATA a read of a name acknowledged before
//   refused KIND NOTICE     a call the store refused with a notice
// KIND is "hklm" (a value of the policy key of the machine hive) or "fw" (a
// firewall rule, DATA its description). Every name is written once.
//
// usage: dv_store_writer SEED SECONDS [--own-files]
//   --own-files: the stores keep to their own files and note the temporary
//   file of each write in the machine stores' journal, as in the service's
//   own verbs run as root.
#include "platform/Clock.h"
#include "platform/Firewall.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/registry/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

struct Written {
    std::string kind;
    std::string name;
    std::string data;
};

void tellRefusal(const std::string &kind)
{
    const std::string notice = platform::takeStoreRefusal();
    if (!notice.empty()) {
        std::printf("refused %s %s\n", kind.c_str(), notice.c_str());
    }
}

platform::Error write(const Written &w)
{
    if (w.kind == "hklm") {
        return platform::Registry::setString(platform::Hive::LocalMachine, kKey, w.name, w.data);
    }
    platform::FirewallRule rule;
    rule.name = w.name;
    rule.description = w.data;
    return platform::Firewall::addRule(rule);
}

platform::Error read(const Written &w, std::string &data)
{
    if (w.kind == "hklm") {
        return platform::Registry::getString(platform::Hive::LocalMachine, kKey, w.name, data);
    }
    platform::FirewallRule rule;
    const platform::Error err = platform::Firewall::findRule(w.name, rule);
    data = rule.description;
    return err;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dv_store_writer SEED SECONDS [--own-files]\n");
        return 2;
    }
    const unsigned seed = unsigned(std::strtoul(argv[1], nullptr, 10));
    const std::int64_t end = platform::monotonicMs() + std::int64_t(std::strtod(argv[2], nullptr) * 1000);
    const bool ownFiles = argc > 3 && std::strcmp(argv[3], "--own-files") == 0;
    platform::setStoresKeepToOwnFiles(ownFiles);
    if (ownFiles) {
        // As the service's own verbs: every write's temporary file is noted.
        platform::noteStoreTempsIn(platform::Registry::machineStoresJournalPath());
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::mt19937 rng(seed);
    std::vector<Written> acknowledged;
    for (int n = 1; platform::monotonicMs() < end; ++n) {
        const int pick = int(rng() % 10);
        if (pick < 3 && !acknowledged.empty()) {
            // A read beside the writes: a name acknowledged before has its data.
            const Written &w = acknowledged[rng() % acknowledged.size()];
            std::string data;
            const platform::Error err = read(w, data);
            std::printf("read %s %s %u %s\n", w.kind.c_str(), w.name.c_str(), unsigned(err), data.c_str());
            tellRefusal(w.kind);
        } else {
            const std::string kind = pick < 7 ? "hklm" : "fw";
            const std::string tag = "w" + std::to_string(seed) + "-" + std::to_string(n);
            const Written w {kind, kind == "hklm" ? tag : "chaos-" + tag, tag};
            const platform::Error err = write(w);
            if (err == platform::kOk) {
                std::printf("ack %s %s %s\n", kind.c_str(), w.name.c_str(), w.data.c_str());
                acknowledged.push_back(w);
            } else {
                std::printf("fail %s %s %s %u\n", kind.c_str(), w.name.c_str(), w.data.c_str(), unsigned(err));
            }
            tellRefusal(kind);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
    }
    return 0;
}
