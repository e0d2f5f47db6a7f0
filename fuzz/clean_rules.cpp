// A cleaning rule document, as the cleaning window and the cleaning report
// load the one the user names (any file). What it promises: a document gives
// rules or an error, never both; each rule has an id and a root it may walk
// from (an absolute root is a plain "/" path, one below a base folder is
// relative) or a special handler.
#include "FuzzSupport.h"

#include "dovrel/clean/CleanRules.h"

namespace {

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("clean_rules", what);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    if (!dvfuzz::seedOutputFolder().empty()) {
        // The document compiled into the program, as it is.
        std::string builtin;
        check(dvfuzz::readFileText("resources/clean/clean_rules.json", builtin), "run from the source tree");
        dvfuzz::writeSeed("builtin", builtin);
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace dvclean;
    const CleanRuleSet set =
        parseRules(QByteArray(reinterpret_cast<const char *>(data), int(size)), QStringLiteral("fuzz"));
    check(set.rules.isEmpty() != set.error.isEmpty(), "rules and an error together, or neither");
    for (const CleanRule &rule : set.rules) {
        check(!rule.id.isEmpty() && rule.id == rule.id.trimmed(), "a rule without a trimmed id");
        check(!rule.roots.isEmpty() || !rule.special.isEmpty(), "a rule with nowhere to start");
        for (const CleanRuleRoot &root : rule.roots) {
            const bool absolute = root.base.compare(QLatin1String("ABS"), Qt::CaseInsensitive) == 0;
            check(!root.base.isEmpty(), "a root without a base");
            check(absolute ? root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1String("//"))
                                 && !root.path.contains(QLatin1Char('\\'))
                           : !root.path.startsWith(QLatin1Char('/')) && !root.path.startsWith(QLatin1Char('\\')),
                  "a root that leaves its base");
        }
    }
    return 0;
}
