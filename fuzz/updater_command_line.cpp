// The updater's command line (words split at NUL bytes), as dvupdate reads
// it. What it promises: every --secret value it names is a word that
// followed "--secret", the last of them the secret read; and the arguments
// it hands to its own copy in the temporary folder (the writer of its
// command lines) read back as the options of this run with --from-temp and
// the folders set, whatever this run's last word was. And a command line
// the fuzz bytes make of the documented options (a command, options with
// values of any text, "--" ones included, switches, a process number) reads
// whole as those options, the last of each winning.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "updater/UpdaterOptions.h"
#include "updater/run/SelfCopy.h"

namespace updater_command_line_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("updater_command_line", what);
    }
}

// Compares field by field, so a field added to UpdaterOptions goes unnoticed by both checks below
// until it is added here as well.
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

// The program name takes index 0, so positions in the result are the indices parseCommandLine
// reports. Empty words are kept: the bytes "a", NUL, NUL, "b" give "dvupdate", "a", "", "b".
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
    // The last word has no NUL after it and is added even when empty, so empty input still gives
    // two words.
    out.push_back(word);
    return out;
}

// Words joined by NUL bytes, as an input holds them.
std::string joined(const std::vector<std::string> &list)
{
    // The inverse of words() apart from the program name. NUL goes only between words, since one
    // at the end would read back as an extra empty word.
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += '\0';
        }
        out += list[i];
    }
    return out;
}


// Builds the words and the options they stand for side by side, then holds the parser to both.
// Each step must change args and expected together, or the check fails on a correct parser.
void checkGeneratedLine(const std::uint8_t *data, std::size_t size)
{
    using namespace updater;
    static const std::pair<const char *, const char *> commands[] = {
        {"--check", "check"},       {"--ui", "ui"},           {"--download", "download"},
        {"--update", "update"},     {"--apply", "apply"},     {"--rollback", "rollback"},
        {"--service-rollback", "service-rollback"},           {"--history", "history"},
        {"--feedback", "feedback"}, {"--status", "status"},   {"--version", "version"}};
    // Pairs each option with a pointer to its member, so one assignment below serves them all.
    static const std::pair<const char *, std::string UpdaterOptions::*> values[] = {
        {"--manifest-url", &UpdaterOptions::manifest_url}, {"--install-dir", &UpdaterOptions::install_dir},
        {"--work-dir", &UpdaterOptions::work_dir},         {"--json", &UpdaterOptions::json},
        {"--package", &UpdaterOptions::package},           {"--manifest", &UpdaterOptions::manifest},
        {"--package-id", &UpdaterOptions::package_id},     {"--channel", &UpdaterOptions::channel},
        {"--cid", &UpdaterOptions::cid},                   {"--history-url", &UpdaterOptions::history_url},
        {"--url", &UpdaterOptions::url},                   {"--payload", &UpdaterOptions::payload},
        {"--secret", &UpdaterOptions::secret},             {"--feedback-result", &UpdaterOptions::feedback_result},
        {"--answer", &UpdaterOptions::answer}};
    // Values that look like options, such as "--check", must be taken as the value of the option
    // before them and not start an option of their own.
    static const char *const valueTexts[] = {"", "--check", "--quiet", "-h", "/opt/dovrel", "a b", "1.2.3.4"};
    dvfuzz::ByteSource bytes(data, size);
    UpdaterOptions expected;
    std::vector<std::string> args{"dvupdate"};
    for (unsigned i = 1 + bytes.below(8); i > 0; --i) {
        switch (bytes.below(4)) {
        case 0: {
            const auto &command = bytes.pick(commands);
            args.push_back(command.first);
            // Overwrites an earlier command: "--check" followed by "--update" leaves "update".
            expected.command = command.second;
            break;
        }
        case 1: {
            const auto &value = bytes.pick(values);
            const std::string text = bytes.flag() ? bytes.pick(valueTexts) : bytes.utf8Text(12);
            args.push_back(value.first);
            args.push_back(text);
            expected.*(value.second) = text;
            break;
        }
        case 2: {
            // One index serves both arrays, so their order must match.
            const unsigned which = bytes.below(8);
            const char *const switches[] = {"--quiet", "--manual", "--auto", "--elevated", "--no-service",
                                            "--no-restart", "--from-temp", "--interactive"};
            args.push_back(switches[which]);
            // "--manual" and "--auto" share one field. Indices 2 ("--auto") and 5 ("--no-restart")
            // store false, the others true, so "--manual --auto" ends with manual false.
            bool *const flags[] = {&expected.quiet, &expected.manual, &expected.manual, &expected.elevated,
                                   &expected.no_service, &expected.restart, &expected.from_temp,
                                   &expected.interactive};
            *flags[which] = which != 2 && which != 5;
            break;
        }
        default:
            expected.pid = std::int32_t(bytes.below(1000000));
            args.push_back("--pid");
            args.push_back(std::to_string(expected.pid));
            break;
        }
    }
    // No entry in the table has an empty command, so empty means none was drawn. The command is
    // added only then, so it cannot override a drawn one.
    if (expected.command.empty()) {
        args.push_back("--status");
        expected.command = "status";
    }
    UpdaterOptions read;
    // Brackets keep empty words and words with blanks apart in the failure message.
    std::string shown;
    for (const std::string &arg : args) {
        shown += " [" + arg + "]";
    }
    check(parseCommandLine(args, read) == ParseOutcome::Ok, "a command line of the documented options is refused:" + shown);
    check(sameOptions(read, expected), "a command line of the documented options reads otherwise:" + shown);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!dvfuzz::seedOutputFolder().empty()) {
        dvfuzz::writeSeed("update", joined({"--update", "--quiet", "--pid", "1234"}));
        // Ends in an option that takes a value, with no word left to be that value.
        dvfuzz::writeSeed("apply-last-value", joined({"--apply", "--manifest", "/m.json", "--json"}));
        // With the program name at 0, "s1" is word 5 and "s2" word 7, so the secret read must be
        // "s2".
        dvfuzz::writeSeed("feedback", joined({"--feedback", "--url", "http://x", "--secret", "s1", "--secret", "s2"}));
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace updater;
    checkGeneratedLine(data, size);
    const std::vector<std::string> args = words(data, size);
    UpdaterOptions options;
    std::vector<int> secrets;
    // Raw bytes may well be refused, which is no failure here, unlike for the generated line.
    if (parseCommandLine(args, options, &secrets) != ParseOutcome::Ok) {
        return 0;
    }
    for (const int i : secrets) {
        // Index 0 is the program name and 1 the earliest place for "--secret", so a value starts
        // at 2. The bounds are tested first because the lookup of the word before relies on them.
        check(i >= 2 && std::size_t(i) < args.size() && args[std::size_t(i) - 1] == "--secret",
              "a secret index names no --secret value");
    }
    // Without a reported index nothing is asked of the secret, and back() is not called on an
    // empty list.
    check(secrets.empty() || options.secret == args[std::size_t(secrets.back())],
          "the secret read is not the last --secret value");

    UpdaterOptions resolved = options;
    resolved.install_dir = "/opt/dovrel";
    // The blank in the folder name shows whether the path stays one word in the copy's command
    // line.
    resolved.work_dir = "/var/tmp/dovrel work";
    // The program name is left out here and put back at the front of the copy's words.
    const std::vector<std::string> arguments(args.begin() + 1, args.end());
    std::vector<std::string> copy{"dvupdate"};
    for (const std::string &word : tempCopyArguments(resolved, arguments)) {
        copy.push_back(word);
    }
    UpdaterOptions again;
    check(parseCommandLine(copy, again) == ParseOutcome::Ok, "the copy's command line is not read whole");
    // Set only after the arguments were made, so they cannot owe "--from-temp" to this line. The
    // copy's own words have to carry it.
    resolved.from_temp = true;
    check(sameOptions(resolved, again), "the copy reads other options than this run's");
    return 0;
}

} // namespace updater_command_line_target
