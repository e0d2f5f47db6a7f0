// A policy definitions pair as the policy writer reads the definitions
// folder: an ADMX file and the ADML string table of its language beside it
// (the ADMX as a chunk, see takeChunk, then the ADML). Both are read through
// the XML reader. What it promises: any bytes give a status, in time linear
// in their size; the policies read are those of the document in its order,
// and walking the children once reaches the same elements as selecting each
// by its position.
#include "FuzzSupport.h"

#include "Universal/HResult.h"
#include "Universal/PolicyDefinitions.h"
#include "Universal/Xml.h"

#include <strings.h>

#include <fstream>
#include <map>

namespace {

std::string g_admx;
std::string g_adml;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("policy_definitions", what);
    }
}

// The first children of <policies>, reached by one walk and each again by its
// own path "/policyDefinitions/policies/<name>[n]": the same element.
void checkWalkAgainstSelect()
{
    using namespace universal;
    Xml walk;
    Xml select;
    if (failed(walk.LoadFromFile(g_admx)) || failed(select.LoadFromFile(g_admx))
        || failed(walk.SelectSingleNode("/policyDefinitions/policies"))) {
        return;
    }
    std::int32_t count = 0;
    check(succeeded(walk.GetChildNodesCount(count)), "no child count of a selected node");
    std::map<std::string, int> seen;
    std::int32_t walked = 0;
    for (long hr = walk.SelectFirstChildNode(); succeeded(hr); hr = walk.SelectNextSiblingNode()) {
        ++walked;
        std::string name;
        check(succeeded(walk.GetNodeName(name)), "a walked node without a name");
        std::string xmlns;
        if (walked > 64 || name.find_first_of(":#") != std::string::npos || name == "xml"
            || succeeded(walk.GetAttribute("xmlns", xmlns))) {
            continue; // a child of a namespace of its own is no step of the path
        }
        const int position = ++seen[name];
        std::string id;
        if (failed(walk.GetAttribute("name", id))) {
            continue;
        }
        const std::string path = "/policyDefinitions/policies/" + name + "[" + std::to_string(position) + "]";
        std::string selected;
        check(succeeded(select.SelectSingleNode(path)) && succeeded(select.GetAttribute("name", selected))
                  && selected == id,
              "the walk and the path " + path + " reach different elements");
    }
    check(walked == count, "the walk does not visit every child");
}

std::string admx(const std::string &policies)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitions "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" revision=\"1.0\" schemaVersion=\"1.0\" "
           "xmlns=\"http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions\">\n"
           "  <policyNamespaces><target prefix=\"fuzz\" namespace=\"Dovrel.Policies.Fuzz\"/></policyNamespaces>\n"
           "  <resources minRequiredRevision=\"1.0\"/>\n  <policies>\n" + policies + "  </policies>\n</policyDefinitions>\n";
}

std::string chunk(const std::string &text)
{
    std::string out;
    out += char(text.size() & 0xff);
    out += char(text.size() >> 8);
    return out + text;
}

bool readFile(const std::string &path, std::string &out)
{
    return dvfuzz::readFileText(path, out);
}

void writeSeeds()
{
    // The definitions the program ships, as they are.
    const std::string shipped = "resources/PolicyDefinitions/"; // run from the source tree
    std::string shippedAdmx, english, chinese;
    if (readFile(shipped + "DovrelNetwork.admx", shippedAdmx) && readFile(shipped + "en-US/DovrelNetwork.adml", english)
        && readFile(shipped + "zh-CN/DovrelNetwork.adml", chinese)) {
        dvfuzz::writeSeed("shipped-en", chunk(shippedAdmx) + english);
        dvfuzz::writeSeed("shipped-zh", chunk(shippedAdmx) + chinese);
    }
    const std::string policies =
        "    <!-- network -->\n"
        "    <policy name=\"Guest\" class=\"Machine\" displayName=\"$(string.Guest)\" "
        "explainText=\"$(string.Guest_Help)\" key=\"Software\\Policies\\Fuzz\" valueName=\"AllowGuest\">\n"
        "      <enabledValue><decimal value=\"1\"/></enabledValue><disabledValue><decimal value=\"0\"/></disabledValue>\n"
        "    </policy>\n"
        "    <policy name=\"Both\" class=\"Both\" displayName=\"plain text\" explainText=\"$(string.Missing)\" "
        "key=\"Software\\Policies\\Fuzz\\Both\"/>\n"
        "    <unknownElement name=\"x\"/>\n";
    const std::string strings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitionResources "
                                "xmlns=\"http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions\">"
                                "<resources><stringTable>\n<string id=\"Guest\">来宾访问</string>\n"
                                "<string id=\"Guest_Help\">允许不安全的来宾登录 &amp; more</string>\n"
                                "</stringTable></resources></policyDefinitionResources>\n";
    dvfuzz::writeSeed("policies", chunk(admx(policies)) + strings);
    dvfuzz::seedsWritten();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_admx = dvfuzz::privatePath("PolicyDefinitions/Fuzz.admx");
    g_adml = dvfuzz::privatePath("PolicyDefinitions/en-US/Fuzz.adml");
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace universal;
    const std::string definitions = dvfuzz::takeChunk(data, size);
    if (!dvfuzz::writeFile(g_admx, definitions) || !dvfuzz::writeFile(g_adml, data, size)) {
        return 0;
    }
    std::string prefix;
    std::vector<std::pair<std::string, Policy>> list;
    const long hr = readPolicyDefinitions(g_admx, "en-US", "zh-CN", prefix, list);
    check(succeeded(hr) || list.empty(), "a failed file left policies");
    for (const auto &entry : list) {
        check(entry.first == entry.second.displayName && entry.second.prefix == prefix, "a policy listed otherwise");
    }
    std::map<std::string, std::string> table;
    readPolicyStrings(g_admx, "en-US", table);
    checkWalkAgainstSelect();
    return 0;
}
