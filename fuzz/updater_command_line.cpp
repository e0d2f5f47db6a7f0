// The updater's command line (words split at NUL bytes), as dvupdate reads
// it. What it promises: every --secret value it names is a word that
// followed "--secret", the last of them the secret read; and the arguments
// it hands to its own copy in the temporary folder (the writer of its
// command lines) read back as the options of this run with --from-temp and
// the folders set, whatever this run's last word was.
#include "FuzzSupport.h"

#include "updater/UpdaterOptions.h"
#include "updater/run/SelfCopy.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("updater_command_line", what);
    }
}

bool sameOptions(const updater::UpdaterOptions &a, const updater::UpdaterOptions &b)
{
    return a.command == b.command && a.manifest_url == b.manifest_url && a.install_dir == b.install_dir &&
           a.work_dir == b.work_dir && a.json == b.json && a.package == b.package && a.manifest == b.manifest &&
           a.package_id == b.package_id && a.channel == b.channel && a.cid == b.cid &&
           a.history_url == b.history_url && a.url == b.url && a.payload == b.payload && a.secret == b.secret &&
           a.feedback_result == b.feedback_result && a.answer == b.answer && a.pid == b.pid &&
           a.quiet == b.quiet && a.manual == b.manual && a.elevated == b.elevated &&
           a.no_service == b.no_service && a.restart == b.restart && a.from_temp == b.from_temp &&
           a.interactive == b.interactive;
}

std::vector<std::string> words(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> out{"dvupdate"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            out.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    out.push_back(word);
    return out;
}

// Words joined by NUL bytes, as an input holds them.
std::string joined(const std::vector<std::string> &list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += '\0';
        }
        out += list[i];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!dvfuzz::seedOutputFolder().empty()) {
        dvfuzz::writeSeed("update", joined({"--update", "--quiet", "--pid", "1234"}));
        dvfuzz::writeSeed("apply-last-value", joined({"--apply", "--manifest", "/m.json", "--json"}));
        dvfuzz::writeSeed("feedback", joined({"--feedback", "--url", "http://x", "--secret", "s1", "--secret", "s2"}));
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace updater;
    const std::vector<std::string> args = words(data, size);
    UpdaterOptions options;
    std::vector<int> secrets;
    if (parseCommandLine(args, options, &secrets) != ParseOutcome::Ok) {
        return 0;
    }
    for (const int i : secrets) {
        check(i >= 2 && std::size_t(i) < args.size() && args[std::size_t(i) - 1] == "--secret",
              "a secret index names no --secret value");
    }
    check(secrets.empty() || options.secret == args[std::size_t(secrets.back())],
          "the secret read is not the last --secret value");

    UpdaterOptions resolved = options;
    resolved.install_dir = "/opt/dovrel";
    resolved.work_dir = "/var/tmp/dovrel work";
    const std::vector<std::string> arguments(args.begin() + 1, args.end());
    std::vector<std::string> copy{"dvupdate"};
    for (const std::string &word : tempCopyArguments(resolved, arguments)) {
        copy.push_back(word);
    }
    UpdaterOptions again;
    check(parseCommandLine(copy, again) == ParseOutcome::Ok, "the copy's command line is not read whole");
    resolved.from_temp = true;
    check(sameOptions(resolved, again), "the copy reads other options than this run's");
    return 0;
}
