/*
 * Checks the Xml reader and the directory walk. Xml keeps one current node: a selection or a step
 * to a child or sibling moves it, the getters read from it, and a failed call has to leave both it
 * and the caller's output as they were. Most tests write a small document, load it and follow that
 * node through successes and failures. The rest feed in damaged documents that must not load, and
 * test file enumeration with its name patterns.
 */
#include "Universal/EnumerateDirectoryFile.h"
#include "Universal/HResult.h"
#include "Universal/Xml.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace universal;

namespace {

// The default namespace makes unprefixed paths miss in plain XPath, which is what the path
// rewriting is for. The x:policy between the two policies has the same local name but another
// namespace, so policy[2] has to find "Two" and not "Foreign".
const char *const kNamespaced = R"(<?xml version="1.0" encoding="utf-8"?>
<policyDefinitions xmlns="urn:test:defs" xmlns:x="urn:test:other" revision="1.0">
  <policyNamespaces><target prefix="alpha" namespace="Test.Alpha"/></policyNamespaces>
  <policies>
    <!-- first -->
    <policy name="One" key="K1"/>
    <x:policy name="Foreign"/>
    <policy name="Two" key="K2">two<b> bold </b></policy>
  </policies>
  <strings><string id="a">A</string></strings>
</policyDefinitions>
)";

const char *const kPlain = R"(<root><a><b id="1"/><b id="2"/></a><c>text &amp; more</c></root>)";

class XmlTest : public dvtest::TempEnvTest {
protected:
    // Writes the text and returns its path, ready for LoadFromFile. Reusing a name, as the loops
    // do, replaces the previous document.
    std::string file(const std::string &name, const std::string &text)
    {
        const std::string path = env().path("xml/" + name);
        dvtest::writeFile(path, text);
        return path;
    }

    std::string nameOfCurrent(Xml &xml)
    {
        std::string name;
        EXPECT_EQ(xml.GetNodeName(name), kSOk);
        return name;
    }
};

} // namespace

TEST_F(XmlTest, SelectsInNamespacedAndPlainDocuments)
{
    struct Case {
        const char *document;
        const char *path;
        long result;
        const char *nameAttr; // the "name" or "id" attribute of what it finds
    };
    // With a namespace, unprefixed steps and steps written with "ns:" find the same node.
    // Positions count from 1, so policy[3] and b[0] find nothing. An empty path is an argument
    // error, which is kept apart from a path that matches nothing.
    const Case cases[] = {
        {kNamespaced, "/policyDefinitions/policies/policy", kSOk, "One"},
        {kNamespaced, "/ns:policyDefinitions/ns:policies/ns:policy", kSOk, "One"},
        {kNamespaced, "/policyDefinitions/policies/policy[2]", kSOk, "Two"},
        {kNamespaced, "//policy", kSOk, "One"},
        {kNamespaced, "//string", kSOk, nullptr},
        {kNamespaced, "/policyDefinitions//target", kSOk, nullptr},
        {kNamespaced, "policy", kEFail, nullptr},          // relative: from the document, no rewrite
        {kNamespaced, "/x:policyDefinitions", kEFail, nullptr}, // prefix not bound for selection
        {kNamespaced, "/policyDefinitions/missing", kEFail, nullptr},
        {kNamespaced, "/policyDefinitions/policies/policy[3]", kEFail, nullptr},
        {kPlain, "/root/a/b", kSOk, nullptr},
        {kPlain, "/root/a/b[2]", kSOk, nullptr},
        {kPlain, "root/a", kSOk, nullptr},
        {kPlain, "//b", kSOk, nullptr},
        {kPlain, "/ns:root", kEFail, nullptr}, // no namespace: "ns" is not bound
        {kPlain, "/root/a/b[0]", kEFail, nullptr},
        {kPlain, "/root/@id", kEFail, nullptr},
        {kPlain, "", kEInvalidArg, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A new object for each row, so a node selected by an earlier row cannot make a failing
        // one look right.
        Xml xml;
        ASSERT_EQ(xml.LoadFromFile(file("doc.xml", c.document)), kSOk);
        EXPECT_EQ(xml.SelectSingleNode(c.path), c.result);
        if (c.nameAttr) {
            std::string value;
            EXPECT_EQ(xml.GetAttribute("name", value), kSOk);
            EXPECT_EQ(value, c.nameAttr);
        }
    }
    Xml plain;
    ASSERT_EQ(plain.LoadFromFile(file("plain.xml", kPlain)), kSOk);
    // The two b elements differ only in their id, so reading "2" confirms that the position was
    // respected.
    ASSERT_EQ(plain.SelectSingleNode("/root/a/b[2]"), kSOk);
    std::string id;
    EXPECT_EQ(plain.GetAttribute("id", id), kSOk);
    EXPECT_EQ(id, "2");
}

TEST_F(XmlTest, RewritesPathsOnlyForNamespacedDocuments)
{
    Xml xml;
    ASSERT_EQ(xml.LoadFromFile(file("ns.xml", kNamespaced)), kSOk);
    // Steps without a prefix get "ns:" when the path starts with a slash. A relative path stays as
    // it is, and so does a path that already uses "ns:", including its unprefixed step b.
    EXPECT_EQ(xml.rewritePath("/policyDefinitions/policies"), "/ns:policyDefinitions/ns:policies");
    EXPECT_EQ(xml.rewritePath("//string"), "//ns:string");
    EXPECT_EQ(xml.rewritePath("policy"), "policy");
    EXPECT_EQ(xml.rewritePath("/ns:a/b"), "/ns:a/b");
    // Loading a plain document into the same object must also clear what it knew about the
    // namespace, or the next path would still be rewritten.
    ASSERT_EQ(xml.LoadFromFile(file("plain.xml", kPlain)), kSOk);
    EXPECT_EQ(xml.rewritePath("/root/a"), "/root/a");
}

TEST_F(XmlTest, ChildrenAreWalkedOnceAndTheLastKeepsItsPlace)
{
    Xml xml;
    ASSERT_EQ(xml.LoadFromFile(file("ns.xml", kNamespaced)), kSOk);
    std::int32_t count = -1;
    EXPECT_EQ(xml.GetChildNodesCount(count), kEFail); // nothing selected yet
    EXPECT_EQ(xml.SelectFirstChildNode(), kEFail);
    ASSERT_EQ(xml.SelectSingleNode("/policyDefinitions/policies"), kSOk);
    ASSERT_EQ(xml.GetChildNodesCount(count), kSOk);
    // The line breaks and indentation between the elements are not counted as nodes; otherwise the
    // number would be higher than 4.
    EXPECT_EQ(count, 4); // comment, policy, x:policy, policy

    ASSERT_EQ(xml.SelectFirstChildNode(), kSOk);
    EXPECT_EQ(nameOfCurrent(xml), "#comment");
    // A marker value: the failing reads below must leave the caller's string alone.
    std::string value = "untouched";
    EXPECT_EQ(xml.GetAttribute("name", value), kEFail);
    EXPECT_EQ(value, "untouched");
    std::string text;
    EXPECT_EQ(xml.GetText(text), kSOk);
    EXPECT_EQ(text, " first ");
    EXPECT_EQ(xml.SelectFirstChildNode(), kEFail); // a comment has no children: it stays current
    EXPECT_EQ(nameOfCurrent(xml), "#comment");

    ASSERT_EQ(xml.SelectNextSiblingNode(), kSOk);
    EXPECT_EQ(nameOfCurrent(xml), "policy");
    ASSERT_EQ(xml.SelectNextSiblingNode(), kSOk);
    EXPECT_EQ(nameOfCurrent(xml), "x:policy");
    ASSERT_EQ(xml.SelectNextSiblingNode(), kSOk);
    EXPECT_EQ(xml.GetText(text), kSOk);
    // The text "two" and the nested " bold " are joined after trimming, so no space remains
    // between them.
    EXPECT_EQ(text, "twobold"); // text of all levels; runs of white space at the ends of a text are dropped
    EXPECT_EQ(xml.GetAttribute("missing", value), kEFail);
    EXPECT_EQ(value, "untouched");

    EXPECT_EQ(xml.SelectNextSiblingNode(), kEFail); // past the last child: the last stays current
    EXPECT_EQ(xml.GetAttribute("name", value), kSOk);
    EXPECT_EQ(value, "Two");
    EXPECT_EQ(xml.SelectSingleNode("/policyDefinitions/nothing"), kEFail);
    EXPECT_EQ(xml.GetAttribute("name", value), kSOk); // a failed selection changes nothing
    EXPECT_EQ(value, "Two");
}

// A file that ends inside a multi-byte character (cut off while written) is
// no document; the parser is never let past its end (the fuzz target's
// sanitizers watch that).
TEST_F(XmlTest, AFileEndingInsideACharacterIsNoDocument)
{
    // The first three tails are incomplete UTF-8 sequences: two bytes of three, one of four and
    // three of four. The last two stop inside an entity and a character reference.
    for (const char *tail : {"\xe6\x9d", "\xf0", "\xf0\x9f\x98", "&am", "&#x"}) {
        Xml xml;
        EXPECT_EQ(xml.LoadFromFile(file("cut.xml", std::string("<a><b>text ") + tail)), kEFail) << tail;
    }
}

TEST_F(XmlTest, AttributesBelowTheCurrentNodeKeepItCurrent)
{
    const std::string doc = R"(<d xmlns="urn:t"><p n="1"><e><v x="a"/></e></p><p n="2"><e><v x="b"/><v x="c"/></e></p></d>)";
    Xml xml;
    ASSERT_EQ(xml.LoadFromFile(file("below.xml", doc)), kSOk);
    std::string value = "untouched";
    // The path is searched from the current node, so this needs a selection first, as the other
    // getters do.
    EXPECT_EQ(xml.GetAttributeBelow("e/v", "x", value), kEFail); // nothing selected yet
    ASSERT_EQ(xml.SelectSingleNode("/d/p[2]"), kSOk);
    EXPECT_EQ(xml.GetAttributeBelow("e/v", "x", value), kSOk);
    // The first p also has an e/v, with x="a". Getting "b" shows that the search did not start
    // from the document.
    EXPECT_EQ(value, "b"); // only below the current node, the first match
    EXPECT_EQ(xml.GetAttributeBelow("e/v[2]", "x", value), kSOk);
    EXPECT_EQ(value, "c");
    value = "untouched";
    EXPECT_EQ(xml.GetAttributeBelow("e/w", "x", value), kEFail);
    EXPECT_EQ(xml.GetAttributeBelow("e/v", "y", value), kEFail);
    EXPECT_EQ(xml.GetAttributeBelow("/d/p", "n", value), kEInvalidArg); // not a path from the node
    EXPECT_EQ(xml.GetAttributeBelow("", "n", value), kEInvalidArg);
    // Covers all four failures above: no match, no such attribute, an absolute path and an empty
    // path. Reading n afterwards gives 2, so the second p is still current.
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(xml.GetAttribute("n", value), kSOk);
    EXPECT_EQ(value, "2");
}

TEST_F(XmlTest, RefusesBadAndHostileFiles)
{
    const std::string outside = env().path("secret.txt");
    dvtest::writeFile(outside, "secret");
    std::string deep;
    // Nesting this deep would exhaust the stack of a parser that recurses for each level without a
    // limit; the load has to fail in an orderly way.
    for (int i = 0; i < 200000; ++i) {
        deep += "<a>";
    }
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Ten times ten references make 100 copies of "lol", just 300 characters. The refusal
    // therefore cannot depend on the expanded text growing huge.
    laughs += "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    laughs += "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"unclosed.xml", "<root><a></root>"},
        {"empty.xml", ""},
        {"text.xml", "just text"},
        {"doctype.xml", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"},
        {"deep.xml", deep},
        {"laughs.xml", laughs},
        {"external.xml", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + outside + "\">]><r>&x;</r>"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.first);
        Xml xml;
        EXPECT_EQ(xml.LoadFromFile(file(b.first, b.second)), kEFail);
        // After a failed load there is no document to select from, not even a partly parsed one.
        EXPECT_EQ(xml.SelectSingleNode("/r"), kEFail);
    }
    Xml xml;
    EXPECT_EQ(xml.LoadFromFile(env().path("xml/missing.xml")), kEFail);
    EXPECT_EQ(xml.LoadFromFile(""), kEInvalidArg);

    // An entity the document does not declare is never expanded.
    ASSERT_EQ(xml.LoadFromFile(file("undeclared.xml", "<r>&x;</r>")), kSOk);
    ASSERT_EQ(xml.SelectSingleNode("/r"), kSOk);
    std::string text;
    ASSERT_EQ(xml.GetText(text), kSOk);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(XmlTest, EnumeratesMatchingFilesInNameOrder)
{
    // The set mixes upper and lower case, other extensions, a folder that does not match the
    // pattern and a folder "x.admx" that does.
    for (const char *name : {"b.admx", "A.ADMX", "c.adml", "notes.txt", "sub/inner.admx", "x.admx/file.admx"}) {
        dvtest::writeFile(env().path(std::string("defs/") + name), "x");
    }
    const std::string folder = env().path("defs");
    std::vector<std::string> seen;
    // Cuts off the folder and the slash after it, so the expected lists hold relative names.
    const auto collect = [&](const std::string &path) -> long {
        seen.push_back(path.substr(folder.size() + 1));
        return kSOk;
    };
    EXPECT_EQ(EnumerateDirectoryFile(folder, false, collect, "*.admx"), kSOk);
    // The pattern ignores case, and the folder x.admx is not reported as a file although its name
    // matches.
    EXPECT_EQ(seen, (std::vector<std::string> {"A.ADMX", "b.admx"}));

    // Recursive: only folders whose names match the pattern are entered.
    seen.clear();
    EXPECT_EQ(EnumerateDirectoryFile(folder, true, collect, "*.admx"), kSOk);
    EXPECT_EQ(seen, (std::vector<std::string> {"A.ADMX", "b.admx", "x.admx/file.admx"}));

    seen.clear();
    // A callback that returns a failure ends the walk after the first file. The caller gets
    // kEAbort and not the callback's own code.
    EXPECT_EQ(EnumerateDirectoryFile(folder, false, [&](const std::string &p) -> long { collect(p); return kEFail; },
                                     "*"),
              kEAbort);
    EXPECT_EQ(seen.size(), 1u);

    // An empty folder name or a null callback is an argument error, while a folder that does not
    // exist is a plain failure.
    EXPECT_EQ(EnumerateDirectoryFile("", false, collect, "*"), kEInvalidArg);
    EXPECT_EQ(EnumerateDirectoryFile(folder, false, nullptr, "*"), kEInvalidArg);
    EXPECT_EQ(EnumerateDirectoryFile(env().path("nowhere"), false, collect, "*"), kEFail);

    // "?" stands for one character and "*" for a run of them, ignoring case. The pattern must
    // cover the whole name, so a trailing ".bak" is no match.
    EXPECT_TRUE(matchFilePattern("?oo*.TXT", "foobar.txt"));
    EXPECT_FALSE(matchFilePattern("*.admx", "a.admx.bak"));
    EXPECT_TRUE(matchFilePattern("[a].x", "[A].X")); // brackets stand for themselves
}
