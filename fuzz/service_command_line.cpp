// The service program's command line (words split at NUL bytes): the verb,
// then its options. What it promises: the client path is the word after the
// last "--client" that has one (judged here by a scan from the end), and the
// words the install verb hands to its elevated copy read back, after the
// verb, as the same client path.
#include "FuzzSupport.h"

#include "service/host/SvcCommands.h"

namespace service_command_line_target {

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("service_command_line", what);
    }
}

std::string lastClient(const std::vector<std::string> &args)
{
    for (std::size_t i = args.size(); i >= 2; --i) {
        if (args[i - 2] == "--client") {
            return args[i - 1];
        }
    }
    return std::string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!dvfuzz::seedOutputFolder().empty()) {
        dvfuzz::writeSeed("install", std::string("install\0--client\0/opt/dovrel/dovrel64", 37));
        dvfuzz::writeSeed("install-twice", std::string("install\0--client\0/a\0--client\0/b c\0--client", 42));
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += char(data[i]);
        }
    }
    const std::vector<std::string> args(words.begin() + 1, words.end());
    const std::string client = ClientPathArgument(args);
    check(client == lastClient(args), "the client path is not the word after the last --client");
    VerbOnlyReads(words.front());
    const std::vector<std::string> params = InstallRelaunchParams(client);
    check(!params.empty() && params.front() == "install", "the elevated copy gets another verb");
    check(ClientPathArgument(std::vector<std::string>(params.begin() + 1, params.end())) == client,
          "the elevated copy reads another client path");
    return 0;
}

} // namespace service_command_line_target
