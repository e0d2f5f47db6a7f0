// Runs the service's clean.scan once, through its dispatcher, over one folder
// named by a rule file, and prints the reply's file count and byte total.
// Usage: bench_service_clean RULE_FOLDER TREE   (RULE_FOLDER must be root's)
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"
#include "service/clean/SvcCleanRules.h"
#include "service/ipc/Dispatch.h"
#include "shared/pipe/PipeEnvelope.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RULE_FOLDER TREE\n", argv[0]);
        return 2;
    }
    const std::string rules = R"({"rules":[{"id":"bench.all","paths":[")" + std::string(argv[2]) + R"("]}]})";
    if (platform::writeFileAtomic(platform::joinPath(argv[1], "clean_rules.json"), rules) != platform::kOk) {
        std::fprintf(stderr, "cannot write the rule file\n");
        return 1;
    }
    ResetCleanRules(argv[1]);
    Json::Value reply;
    ParseJsonText(DispatchRequest(R"({"id":1,"op":"clean.scan","args":{"rules":["bench.all"],"budget_ms":60000}})", 0),
                  reply);
    if (!reply["ok"].asBool()) {
        std::fprintf(stderr, "clean.scan failed: %s\n", WriteJsonCompact(reply).c_str());
        return 1;
    }
    std::printf("%llu %llu\n", static_cast<unsigned long long>(reply["data"]["total_files"].asUInt64()),
                static_cast<unsigned long long>(reply["data"]["total_bytes"].asUInt64()));
    return 0;
}
