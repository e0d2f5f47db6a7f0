// Reading one policy definitions file grows with its size, not its square:
//   - an ADMX file of 16,000 policies (each with its enabled and disabled
//     values, beside an ADML table of their texts) against one of 2,000: the
//     time per policy at most 3x the small file's;
//   - a file of 256,000 empty children of <policies> (1 MiB) against one of
//     32,000: the time per child at most 3x.
// A reader that walks the children again for each one takes 8x per policy or
// child here. The best of three reads counts; the files live in a private
// temporary folder.
//   bench_policy_definitions
#include "BenchResult.h"
#include "Universal/HResult.h"
#include "Universal/PolicyDefinitions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

void writeText(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string admx(const std::string &policies)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitions xmlns=\"urn:bench:defs\">"
           "<policyNamespaces><target prefix=\"bench\" namespace=\"Bench\"/></policyNamespaces>\n<policies>\n"
           + policies + "</policies>\n</policyDefinitions>\n";
}

// `count` full policies in the ADMX file and their texts in the ADML file.
void writePolicies(const fs::path &folder, int count)
{
    std::string policies;
    std::string strings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitionResources "
                          "xmlns=\"urn:bench:defs\"><resources><stringTable>\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = "P" + std::to_string(i);
        policies += "<policy name=\"" + n + "\" class=\"Machine\" displayName=\"$(string." + n
                    + ")\" explainText=\"$(string." + n + "_Help)\" key=\"Software\\Policies\\Bench\" valueName=\""
                    + n + "\"><enabledValue><decimal value=\"1\"/></enabledValue><disabledValue><decimal "
                    "value=\"0\"/></disabledValue></policy>\n";
        strings += "<string id=\"" + n + "\">Policy " + n + "</string><string id=\"" + n + "_Help\">Help</string>\n";
    }
    writeText(folder / "bench.admx", admx(policies));
    writeText(folder / "en-US" / "bench.adml", strings + "</stringTable></resources></policyDefinitionResources>\n");
}

void writeEmptyChildren(const fs::path &folder, int count)
{
    std::string children;
    children.reserve(std::size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        children += "<a/>";
    }
    writeText(folder / "bench.admx", admx(children));
}

// The best of kRuns reads of the folder's file in ms; -1 when a read fails.
double readMs(const fs::path &folder, std::size_t expected)
{
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        std::string prefix;
        std::vector<std::pair<std::string, universal::Policy>> list;
        const auto start = std::chrono::steady_clock::now();
        const long hr = universal::readPolicyDefinitions((folder / "bench.admx").string(), "en-US", "en-US", prefix, list);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (universal::failed(hr) || list.size() != expected) {
            return -1;
        }
        best = best < 0 || ms < best ? ms : best;
    }
    return best;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/bench-policy.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path root = pattern;
    bool ok = true;

    writePolicies(root / "small", 2000);
    writePolicies(root / "large", 16000);
    const double small = readMs(root / "small", 2000);
    const double large = readMs(root / "large", 16000);
    ok = small > 0 && large > 0 && ok;
    ok = dvbench::reportMs("ADMX of 16,000 policies per policy vs 2,000", large / 8, small, 3.0) && ok;

    writeEmptyChildren(root / "few", 32000);
    writeEmptyChildren(root / "many", 256000);
    const double few = readMs(root / "few", 0);
    const double many = readMs(root / "many", 0);
    ok = few > 0 && many > 0 && ok;
    ok = dvbench::reportMs("256,000 empty children per child vs 32,000", many / 8, few, 3.0) && ok;

    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
