/*
 * Tests which package of a manifest is chosen for an installed version. A delta whose from list
 * names that version is preferred, and the first full package is the fallback. Manifests are built
 * in memory by the helper package, and chosenId turns the result into an id that is easy to
 * compare.
 */
#include "shared/update/PackageChoice.h"

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

ManifestPackage package(const std::string &id, const std::string &kind, std::vector<std::string> from = {})
{
    ManifestPackage p;
    p.id = id;
    p.kind = kind;
    p.from = std::move(from);
    return p;
}

std::string chosenId(const UpdateManifest &m, const std::string &installed)
{
    Version v;
    EXPECT_TRUE(parseVersion(installed, v));
    const ManifestPackage *p = choosePackage(m, v);
    return p ? p->id : std::string("<none>");
}

TEST(PackageChoiceTest, DeltaMatchingInstalledVersionElseFirstFull)
{
    UpdateManifest m;
    // Order matters here: d-15 stands before d-15-again and both match 1.5.0.0. The last entry's
    // kind is Delta, which counts as full, but it comes after full and so is not chosen.
    m.packages = {package("d-old", "delta", {"1.4.0.0"}), package("full", "full"),
                  package("d-two-part", "delta", {"1.5"}), package("d-15", "delta", {"1.3.0.0", "1.5.0.0"}),
                  package("d-15-again", "delta", {"1.5.0.0"}), package("d-any", "delta", {"*"}),
                  package("full-2", "Delta")};
    struct Case {
        const char *installed;
        const char *expected;
    };
    const Case cases[] = {
        {"1.4", "d-old"},       // four-part text of the installed version
        {"1.5.0.0", "d-15"},    // "1.5" never matches; the first match in document order wins
        {"1.9.0.0", "d-any"},   // "*" matches every version
        {"0.0.0.0", "d-any"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chosenId(m, c.installed), c.expected) << c.installed;

    // Index 5 is d-any; adding or moving entries above means changing this number.
    m.packages.erase(m.packages.begin() + 5); // no "*" any more
    EXPECT_EQ(chosenId(m, "1.9.0.0"), "full");
    EXPECT_EQ(firstFullPackage(m)->id, "full");

    UpdateManifest deltasOnly;
    deltasOnly.packages = {package("d", "delta", {"1.0.0.0"})};
    EXPECT_EQ(chosenId(deltasOnly, "2.0"), "<none>");
    EXPECT_EQ(firstFullPackage(deltasOnly), nullptr);
    // "Delta" in other letter case is not a delta.
    UpdateManifest oddCase;
    oddCase.packages = {package("x", "Delta")};
    EXPECT_EQ(chosenId(oddCase, "2.0"), "x");
}

} // namespace
