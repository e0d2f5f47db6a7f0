// A policy definitions pair as the policy writer reads the definitions
// folder: an ADMX file and the ADML string table of its language beside it
// (the ADMX as a chunk, see takeChunk, then the ADML). Both are read through
// the XML reader. What it promises: any bytes give a status, in time linear
// in their size; the policies read are those of the document in its order,
// and walking the children once reaches the same elements as selecting each
// by its position. And a pair Qt's XML writer makes of the fuzz bytes (the
// target's prefix, policies of every class with their keys, value names,
// enabled and disabled values and texts given directly or through the string
// table, other elements between them; the table's strings) reads as exactly
// those policies in their order, each text resolved as written.
#include "ByteSource.h"
#include "FuzzSupport.h"

#include "Universal/HResult.h"
#include "Universal/PolicyDefinitions.h"
#include "Universal/Xml.h"

#include <QXmlStreamWriter>

#include <strings.h>

#include <fstream>
#include <map>
#include <optional>

namespace policy_definitions_target {

namespace {

// Both paths are set once at start and the files behind them are overwritten for each input, first
// with the input's own bytes and then by checkGeneratedPair, so whatever judges the input's files
// has to run before that.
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
    // Two readers of the same file are needed because a reader holds one selected node: selecting
    // by path in the walking reader would lose the walk's place.
    Xml walk;
    Xml select;
    // The bytes may be no XML at all, or hold no such element; there is then nothing to compare.
    if (failed(walk.LoadFromFile(g_admx)) || failed(select.LoadFromFile(g_admx))
        || failed(walk.SelectSingleNode("/policyDefinitions/policies"))) {
        return;
    }
    std::int32_t count = 0;
    check(succeeded(walk.GetChildNodesCount(count)), "no child count of a selected node");
    // A position in a path counts only siblings of the same name, so there is one counter per
    // name: policy, category, policy are policy[1], category[1] and policy[2].
    std::map<std::string, int> seen;
    std::int32_t walked = 0;
    // Running out of siblings shows as a failed status, which ends the loop. The counter is raised
    // before any skip, so that the total can be held against the child count at the end.
    for (long hr = walk.SelectFirstChildNode(); succeeded(hr); hr = walk.SelectNextSiblingNode()) {
        ++walked;
        std::string name;
        check(succeeded(walk.GetNodeName(name)), "a walked node without a name");
        std::string xmlns;
        // Beyond 64 children the walk only counts, which bounds the number of path lookups for one
        // input. Names with ":" or "#" (a prefixed element, or a node such as "#text") cannot be
        // used as a plain step. The skip comes before the position is taken, so skipped children
        // do not shift the numbers of the others.
        if (walked > 64 || name.find_first_of(":#") != std::string::npos || name == "xml"
            || succeeded(walk.GetAttribute("xmlns", xmlns))) {
            continue; // a child of a namespace of its own is no step of the path
        }
        // The position is taken before the name attribute is looked at, since an element without
        // one still fills a place: after a nameless policy, the next policy is policy[2].
        const int position = ++seen[name];
        std::string id;
        if (failed(walk.GetAttribute("name", id))) {
            continue;
        }
        // The name attribute stands for the element's identity here: both readers must give the
        // same one.
        const std::string path = "/policyDefinitions/policies/" + name + "[" + std::to_string(position) + "]";
        std::string selected;
        check(succeeded(select.SelectSingleNode(path)) && succeeded(select.GetAttribute("name", selected))
                  && selected == id,
              "the walk and the path " + path + " reach different elements");
    }
    // Skipped children are in this total too, so the walk has to reach comments, texts and foreign
    // elements as well.
    check(walked == count, "the walk does not visit every child");
}

// The policies go in as they are, without escaping, so they must already be well-formed markup.
std::string admx(const std::string &policies)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitions "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" revision=\"1.0\" schemaVersion=\"1.0\" "
           "xmlns=\"http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions\">\n"
           "  <policyNamespaces><target prefix=\"fuzz\" namespace=\"Dovrel.Policies.Fuzz\"/></policyNamespaces>\n"
           "  <resources minRequiredRevision=\"1.0\"/>\n  <policies>\n" + policies + "  </policies>\n</policyDefinitions>\n";
}

// Puts the length in front, low byte first, in two bytes: 300 bytes of text start with 0x2c 0x01.
// The text must therefore be shorter than 65536 bytes.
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
    // Both shipped seeds depend on all three files being readable; run from another folder, the
    // function still writes the handmade seed below.
    if (readFile(shipped + "DovrelNetwork.admx", shippedAdmx) && readFile(shipped + "en-US/DovrelNetwork.adml", english)
        && readFile(shipped + "zh-CN/DovrelNetwork.adml", chinese)) {
        dvfuzz::writeSeed("shipped-en", chunk(shippedAdmx) + english);
        dvfuzz::writeSeed("shipped-zh", chunk(shippedAdmx) + chinese);
    }
    // One small document with the cases the reader has to tell apart: a comment, texts from the
    // table, a text given directly, an id the table lacks, a policy without value name or states,
    // and an element that is no policy.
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
    // The strings carry no length of their own: everything after the chunk is the ADML.
    dvfuzz::writeSeed("policies", chunk(admx(policies)) + strings);
    dvfuzz::seedsWritten();
}

// A text of letters, digits, marks and single blanks between words (none of
// the blanks an XML reader condenses or normalises, no U+FEFF, which the XML
// reader takes for a byte-order mark at a text's start), never empty.
std::string generatedText(dvfuzz::ByteSource &bytes)
{
    std::string out;
    std::string text = bytes.utf8Text(12);
    for (std::size_t at = text.find("\xEF\xBB\xBF"); at != std::string::npos; at = text.find("\xEF\xBB\xBF")) {
        text.erase(at, 3);
    }
    // This goes byte by byte. The cast keeps the bytes of multi-byte characters, which would be
    // negative, and so below 0x20, where char is signed.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != ' ' && c != '<' && c != '>' && c != '&') {
            // A blank is kept only after a character that is not one, which drops leading and
            // repeated blanks: "  a  b" becomes "a b", and "a bx" on return.
            out += c;
        } else if (c == ' ' && !out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    // The closing letter also keeps a blank from ending the text.
    return out + "x";
}

// Each expected policy is filled in while its element is written, so the comparison at the end
// needs no second parser.
void checkGeneratedPair(const std::uint8_t *data, std::size_t size)
{
    static const char *const classes[] = {"User", "Machine", "Both"};
    dvfuzz::ByteSource bytes(data, size);
    const std::string prefix = "p" + std::to_string(bytes.below(100));
    std::map<std::string, std::string> table;
    std::vector<universal::Policy> expected;
    QByteArray admx;
    QXmlStreamWriter xml(&admx);
    xml.setAutoFormatting(bytes.flag());
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("policyDefinitions"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"));
    xml.writeAttribute(QStringLiteral("revision"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("policyNamespaces"));
    xml.writeEmptyElement(QStringLiteral("target"));
    xml.writeAttribute(QStringLiteral("prefix"), QString::fromStdString(prefix));
    xml.writeAttribute(QStringLiteral("namespace"), QStringLiteral("Dovrel.Policies.Generated"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("policies"));
    // Gives a pair: first what the attribute holds, second what the reader must make of it. For
    // the id "S2_name" and the text "abx" that is "$(string.S2_name)" and "abx" through the table,
    // or "abx" twice when given directly.
    const auto text = [&](const char *id) {
        const std::string written = generatedText(bytes);
        if (!bytes.flag()) {
            return std::make_pair(written, written);
        }
        table[id] = written;
        return std::make_pair("$(string." + std::string(id) + ")", written);
    };
    // The number counts down and differs for each policy, so no two share a string id and no table
    // entry is overwritten.
    for (unsigned i = bytes.below(5); i > 0; --i) {
        // This element is left out of the expected list, so a reader that took it for a policy
        // would fail the count.
        if (bytes.below(4) == 0) {
            xml.writeEmptyElement(QStringLiteral("category"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("c"));
        }
        universal::Policy policy;
        policy.prefix = prefix;
        policy.name = "P" + std::to_string(i) + generatedText(bytes);
        policy.policyClass = bytes.pick(classes);
        policy.key = "Software\\Policies\\" + generatedText(bytes);
        const std::string id = "S" + std::to_string(i);
        const auto display = text((id + "_name").c_str());
        const auto explain = text((id + "_help").c_str());
        policy.displayName = display.second;
        policy.explainText = explain.second;
        xml.writeStartElement(QStringLiteral("policy"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromStdString(policy.name));
        xml.writeAttribute(QStringLiteral("class"), QString::fromStdString(policy.policyClass));
        xml.writeAttribute(QStringLiteral("displayName"), QString::fromStdString(display.first));
        xml.writeAttribute(QStringLiteral("explainText"), QString::fromStdString(explain.first));
        xml.writeAttribute(QStringLiteral("key"), QString::fromStdString(policy.key));
        if (bytes.flag()) {
            policy.valueName = generatedText(bytes);
            xml.writeAttribute(QStringLiteral("valueName"), QString::fromStdString(*policy.valueName));
        }
        // Each pair ties an element's name to the field it fills, so one loop writes both states.
        // A state not written stays unset, which is not the same as 0.
        for (const std::pair<const char *, std::optional<std::uint32_t> *> &state :
             {std::make_pair("enabledValue", &policy.enabledValue), std::make_pair("disabledValue", &policy.disabledValue)}) {
            if (bytes.flag()) {
                *state.second = bytes.u32();
                xml.writeStartElement(QLatin1String(state.first));
                xml.writeEmptyElement(QStringLiteral("decimal"));
                xml.writeAttribute(QStringLiteral("value"), QString::number(**state.second));
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
        expected.push_back(policy);
    }
    // This also closes the elements still open, policies and the root.
    xml.writeEndDocument();
    QByteArray adml;
    QXmlStreamWriter strings(&adml);
    strings.writeStartDocument();
    strings.writeStartElement(QStringLiteral("policyDefinitionResources"));
    strings.writeDefaultNamespace(QStringLiteral("http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"));
    strings.writeStartElement(QStringLiteral("resources"));
    strings.writeStartElement(QStringLiteral("stringTable"));
    for (const auto &entry : table) {
        strings.writeStartElement(QStringLiteral("string"));
        strings.writeAttribute(QStringLiteral("id"), QString::fromStdString(entry.first));
        strings.writeCharacters(QString::fromStdString(entry.second));
        strings.writeEndElement();
    }
    strings.writeEndDocument();
    // Without both files written, the reader would see leftovers of the input, so nothing is
    // judged.
    if (!dvfuzz::writeFile(g_admx, admx.toStdString()) || !dvfuzz::writeFile(g_adml, adml.toStdString())) {
        return;
    }
    std::string readPrefix;
    std::vector<std::pair<std::string, universal::Policy>> list;
    // The counts are compared before the loop below uses the list's positions to index the
    // expected policies.
    check(universal::succeeded(universal::readPolicyDefinitions(g_admx, "en-US", "zh-CN", readPrefix, list)) &&
              readPrefix == prefix && list.size() == expected.size(),
          "a pair Qt wrote is not read whole:\n" + admx.toStdString() + "\n" + adml.toStdString());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const universal::Policy &a = list[i].second;
        const universal::Policy &b = expected[i];
        // Every label starts with "the ", four characters that the message cuts off again: "the
        // key" is reported as "key".
        const std::pair<const char *, bool> fields[] = {
            {"the listed name", list[i].first == b.displayName}, {"the prefix", a.prefix == b.prefix},
            {"the class", a.policyClass == b.policyClass},       {"the display name", a.displayName == b.displayName},
            {"the explanation", a.explainText == b.explainText}, {"the key", a.key == b.key},
            {"the name", a.name == b.name},                      {"the value name", a.valueName == b.valueName},
            {"the enabled value", a.enabledValue == b.enabledValue},
            {"the disabled value", a.disabledValue == b.disabledValue}};
        for (const auto &field : fields) {
            check(field.second, "policy " + std::to_string(i) + " of a pair Qt wrote reads with another " +
                                    std::string(field.first).substr(4) + ":\n" + admx.toStdString() + "\n" +
                                    adml.toStdString());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The ADML's folder has to match the language "en-US" that the reads ask for.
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
    // Taking the chunk moves data and size forward, so the whole input is kept for the generated
    // pair.
    const std::uint8_t *const input = data;
    const std::size_t inputSize = size;
    const std::string definitions = dvfuzz::takeChunk(data, size);
    // What is left after the chunk is the string table. If a write fails, the input is dropped, as
    // the files could still be those of an earlier one.
    if (!dvfuzz::writeFile(g_admx, definitions) || !dvfuzz::writeFile(g_adml, data, size)) {
        return 0;
    }
    std::string prefix;
    std::vector<std::pair<std::string, Policy>> list;
    const long hr = readPolicyDefinitions(g_admx, "en-US", "zh-CN", prefix, list);
    // Arbitrary bytes may well be refused, so failure is allowed, but not together with a partly
    // filled list.
    check(succeeded(hr) || list.empty(), "a failed file left policies");
    for (const auto &entry : list) {
        check(entry.first == entry.second.displayName && entry.second.prefix == prefix, "a policy listed otherwise");
    }
    std::map<std::string, std::string> table;
    // The status is not judged, since the input may hold any bytes as its table.
    readPolicyStrings(g_admx, "en-US", table);
    // This reads the input's ADMX from disk, so it must come before the next call, which replaces
    // both files.
    checkWalkAgainstSelect();
    checkGeneratedPair(input, inputSize);
    return 0;
}

} // namespace policy_definitions_target
