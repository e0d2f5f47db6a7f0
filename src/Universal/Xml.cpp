/*
 * Reads an XML file into a TinyXML tree and moves a cursor, current_, over it. LoadFromFile limits
 * size and nesting before parsing and notes the root's namespace; until it succeeds the other
 * calls fail. Paths go through rewritePath, parsePath and select, which add the namespace handling
 * that TinyXML lacks and evaluate a small part of XPath. The Select methods move the cursor only
 * on success, and the Get methods read at or below it without moving it.
 */
#include "Universal/Xml.h"

#include "Universal/HResult.h"
#include "platform/fs/AtomicFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace universal {

namespace {

constexpr std::size_t kMaxXmlBytes = 16u * 1024u * 1024u;
// Bounds the recursion over the tree, here in addDescendantsOrSelf, indexDocumentOrder and
// appendText as well as in the parser, so that deep input cannot exhaust the stack.
constexpr int kMaxDepth = 256;
const char *const kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Skips from `i` past the end marker; npos when it never comes.
std::size_t skipPast(const std::string &body, std::size_t i, const char *end)
{
    const std::size_t found = body.find(end, i);
    return found == std::string::npos ? std::string::npos : found + std::char_traits<char>::length(end);
}

} // namespace

// Scans the raw text with a loop instead of recursion, so it can run before the parser does.
// Self-closing elements are not counted: "<a><b/><c></c></a>" gives 2, from a and c.
int xmlNestingDepth(const std::string &body)
{
    int depth = 0;
    int deepest = 0;
    std::size_t i = 0;
    while (i < body.size()) {
        const std::size_t open = body.find('<', i);
        if (open == std::string::npos) {
            break;
        }
        // Comments and CDATA must be tested before the general "<!", which would end them at the
        // first ">" inside.
        if (body.compare(open, 4, "<!--") == 0) {
            i = skipPast(body, open + 4, "-->");
        } else if (body.compare(open, 9, "<![CDATA[") == 0) {
            i = skipPast(body, open + 9, "]]>");
        } else if (body.compare(open, 2, "<?") == 0 || body.compare(open, 2, "<!") == 0) {
            i = skipPast(body, open + 2, ">");
        } else if (body.compare(open, 2, "</") == 0) {
            // A stray closing tag must not push the depth below zero, or later opening tags would
            // be counted too low.
            depth = std::max(depth - 1, 0);
            i = skipPast(body, open + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            std::size_t j = open + 1;
            char quote = 0;
            for (; j < body.size(); ++j) {
                const char c = body[j];
                // Inside quotes only the same quote character ends the value, so the first ">" in
                // <a b="x>y"> does not close the tag.
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool selfClosing = j < body.size() && j > open + 1 && body[j - 1] == '/';
            if (!selfClosing) {
                deepest = std::max(deepest, ++depth);
            }
            // A tag that never closes has been counted, and the scan stops there.
            i = j < body.size() ? j + 1 : std::string::npos;
        }
        if (i == std::string::npos) {
            break;
        }
    }
    return deepest;
}

namespace {

bool hasDoctype(const TiXmlDocument &doc)
{
    for (const TiXmlNode *n = doc.FirstChild(); n; n = n->NextSibling()) {
        // TinyXML keeps a document type declaration as an unknown node whose value is the text
        // between the angle brackets; rfind from position 0 tests just the beginning.
        if (n->Type() == TiXmlNode::TINYXML_UNKNOWN && std::string(n->Value()).rfind("!DOCTYPE", 0) == 0) {
            return true;
        }
    }
    return false;
}

void splitQName(const std::string &qname, std::string &prefix, std::string &local)
{
    // Splits at the first colon: "ns:policy" gives "ns" and "policy", while "policy" gives an
    // empty prefix.
    const std::size_t colon = qname.find(':');
    prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    local = colon == std::string::npos ? qname : qname.substr(colon + 1);
}

// The namespace an element's prefix is bound to, from the declarations on
// it and its ancestors; false for a prefix that nothing declares.
bool namespaceOf(const TiXmlElement *element, std::string &uri)
{
    std::string prefix, local;
    splitQName(element->ValueStr(), prefix, local);
    // The xml prefix is bound by the XML namespaces standard and needs no declaration.
    if (prefix == "xml") {
        uri = kXmlNamespace;
        return true;
    }
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // Walks from the element upwards, so the nearest declaration wins over those further out.
    for (const TiXmlNode *n = element; n; n = n->Parent()) {
        const TiXmlElement *e = n->ToElement();
        if (const char *value = e ? e->Attribute(attr.c_str()) : nullptr) {
            uri = value;
            // xmlns="" takes the default namespace away again, so an unprefixed name is then in no
            // namespace; a prefix bound to nothing counts as undeclared.
            return prefix.empty() || !uri.empty();
        }
    }
    uri.clear();
    return prefix.empty();
}

// One step of a parsed path. An empty uri asks for an element in no namespace, not for one in any
// namespace.
struct Step {
    bool descendant = false; // "//" before it
    std::string uri;         // the namespace the name test asks for
    std::string local;
    long position = 0;       // 1-based, 0 for none
};

// Splits a path into steps; false for syntax this reader does not evaluate
// or a prefix that is not bound.
bool parsePath(const std::string &path, bool namespaced, const std::string &nsUri, std::vector<Step> &steps)
{
    std::size_t i = 0;
    bool first = true;
    while (i < path.size()) {
        Step step;
        // The double slash is tested first, since the single-slash test would match it too and
        // leave an empty step.
        if (path.compare(i, 2, "//") == 0) {
            step.descendant = true;
            i += 2;
        } else if (path[i] == '/') {
            i += 1;
        } else if (!first) {
            return false;
        }
        first = false;
        const std::size_t end = std::min(path.find('/', i), path.size());
        std::string text = path.substr(i, end - i);
        i = end;
        const std::size_t open = text.find('[');
        if (open != std::string::npos) {
            // Asks for a closing bracket at the end and at least one character between the two:
            // "a[]" is refused, "a[2]" passes and gives the number "2".
            if (text.back() != ']' || open + 2 >= text.size()) {
                return false;
            }
            const std::string number = text.substr(open + 1, text.size() - open - 2);
            // Nine digits fit a long even where it has 32 bits, so strtol cannot overflow.
            if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) {
                return false;
            }
            step.position = std::strtol(number.c_str(), nullptr, 10);
            if (step.position < 1) {
                return false;
            }
            text.resize(open);
        }
        std::string prefix;
        splitQName(text, prefix, step.local);
        // Also refuses an empty step, as a trailing slash leaves, and wildcards, attribute tests
        // and functions.
        if (step.local.empty() || step.local.find_first_of(":[]*()@=\"' ") != std::string::npos) {
            return false;
        }
        // "ns" is the only prefix a path may use, and stands for the root element's namespace
        // whatever prefix the document itself uses.
        if (prefix == "ns" && namespaced) {
            step.uri = nsUri;
        } else if (!prefix.empty()) {
            return false;
        }
        steps.push_back(step);
    }
    return !steps.empty();
}

// Compares the namespace and the local name, not the prefix, so two prefixes bound to one
// namespace match alike.
bool matches(const TiXmlNode *node, const Step &step)
{
    const TiXmlElement *e = node->ToElement();
    if (!e) {
        return false;
    }
    std::string prefix, local, uri;
    splitQName(e->ValueStr(), prefix, local);
    return local == step.local && namespaceOf(e, uri) && uri == step.uri;
}

// Includes the node itself because select then looks at the children of every collected node;
// "//x" must also find an x directly below the start.
void addDescendantsOrSelf(const TiXmlNode *node, std::vector<const TiXmlNode *> &out)
{
    out.push_back(node);
    for (const TiXmlNode *c = node->FirstChild(); c; c = c->NextSibling()) {
        addDescendantsOrSelf(c, out);
    }
}

void indexDocumentOrder(const TiXmlNode *node, std::unordered_map<const TiXmlNode *, std::size_t> &order)
{
    // The map's size before the insertion is the next number, so the document gets 0 and each node
    // a lower number than its descendants.
    order.emplace(node, order.size());
    for (const TiXmlNode *c = node->FirstChild(); c; c = c->NextSibling()) {
        indexDocumentOrder(c, order);
    }
}

// Collects text in document order and skips comments: <a>x<b>y</b>z</a> gives "xyz".
void appendText(const TiXmlNode *node, std::string &out)
{
    for (const TiXmlNode *c = node->FirstChild(); c; c = c->NextSibling()) {
        if (c->Type() == TiXmlNode::TINYXML_TEXT) {
            out += c->ValueStr();
        } else if (c->Type() == TiXmlNode::TINYXML_ELEMENT) {
            appendText(c, out);
        }
    }
}

} // namespace

void parseXmlText(TiXmlDocument &doc, const std::string &text)
{
    // The longest step over a character is four bytes; its end lies within
    // the padding at worst.
    std::string padded = text;
    padded.append(8, '\0');
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
}

Xml::Xml() = default;

Xml::~Xml()
{
    // current_ points into the tree that document_ owns, so it is cleared before the tree goes.
    current_ = nullptr;
    document_.reset();
}

long Xml::LoadFromFile(const std::string &path)
{
    if (path.empty()) {
        return kEInvalidArg;
    }
    // The old state is dropped before reading, so after a failed load the cursor calls fail
    // instead of answering from the previous file.
    current_ = nullptr;
    document_.reset();
    namespaced_ = false;
    namespaceUri_.clear();

    std::string text;
    // The order matters: the read fills `text` within the size limit, and the depth is checked
    // before the parser sees it.
    if (platform::readWholeFile(path, text, kMaxXmlBytes) != platform::kOk || xmlNestingDepth(text) > kMaxDepth) {
        return kEFail;
    }
    auto doc = std::make_unique<TiXmlDocument>();
    parseXmlText(*doc, text);
    if (doc->Error() || !doc->RootElement() || hasDoctype(*doc)) {
        return kEFail;
    }
    std::string uri;
    // Only the root's namespace is kept; rewritePath adds "ns:" to plain paths when there is one.
    if (namespaceOf(doc->RootElement(), uri) && !uri.empty()) {
        namespaced_ = true;
        namespaceUri_ = uri;
    }
    document_ = std::move(doc);
    return kSOk;
}

// Lets callers write plain paths for a namespaced document: "/a/b" becomes "/ns:a/ns:b". A path
// that already has a colon is left as it is.
std::string Xml::rewritePath(const std::string &path) const
{
    if (!namespaced_ || path.find(':') != std::string::npos) {
        return path;
    }
    std::string out;
    for (char c : path) {
        out += c;
        if (c == '/') {
            out += "ns:";
        }
    }
    // The loop above turns "//a" into "/ns:/ns:a"; this puts the double slash back, giving
    // "//ns:a". The pattern is 8 characters long.
    for (std::size_t at = 0; (at = out.find("/ns:/ns:", at)) != std::string::npos;) {
        out.replace(at, 8, "//ns:");
    }
    return out;
}

// Works step by step: the nodes matched by one step are the starting points of the next, and the
// first node of the last step is the answer.
const TiXmlNode *Xml::select(const std::string &path, const TiXmlNode *from) const
{
    std::vector<Step> steps;
    if (!document_ || !from || !parsePath(rewritePath(path), namespaced_, namespaceUri_, steps)) {
        return nullptr;
    }
    std::unordered_map<const TiXmlNode *, std::size_t> order;
    std::vector<const TiXmlNode *> context {from};
    for (const Step &step : steps) {
        std::vector<const TiXmlNode *> parents;
        for (const TiXmlNode *c : context) {
            if (step.descendant) {
                addDescendantsOrSelf(c, parents);
            } else {
                parents.push_back(c);
            }
        }
        std::vector<const TiXmlNode *> next;
        for (const TiXmlNode *p : parents) {
            // Positions count per parent and among matching children only, so "b[2]" is the second
            // b below each parent, whatever stands between them.
            long seen = 0;
            for (const TiXmlNode *c = p->FirstChild(); c; c = c->NextSibling()) {
                if (matches(c, step) && (step.position == 0 || ++seen == step.position)) {
                    next.push_back(c);
                }
            }
        }
        // Nodes come grouped by parent, so in <p><q><x/></q><x/></p> the outer x is found before
        // the inner one, though it stands later. Nested starting points can also find a node
        // twice. Sorting restores document order and brings duplicates together, which std::unique
        // needs.
        if (step.descendant && next.size() > 1) {
            // The index covers the whole document, so it is built once per call and only when a
            // sort needs it.
            if (order.empty()) {
                indexDocumentOrder(document_.get(), order);
            }
            std::sort(next.begin(), next.end(), [&](const TiXmlNode *a, const TiXmlNode *b) {
                return order[a] < order[b];
            });
            next.erase(std::unique(next.begin(), next.end()), next.end());
        }
        context.swap(next);
        if (context.empty()) {
            return nullptr;
        }
    }
    return context.front();
}

long Xml::SelectSingleNode(const std::string &path)
{
    if (path.empty()) {
        return kEInvalidArg;
    }
    // Starts at the document and not at the cursor, so calls do not depend on earlier ones.
    const TiXmlNode *node = select(path, document_.get());
    if (!node) {
        return kEFail;
    }
    current_ = node;
    return kSOk;
}

// Counts children of every kind, comments and text included; `count` is not touched on failure.
long Xml::GetChildNodesCount(std::int32_t &count)
{
    if (!document_ || !current_) {
        return kEFail;
    }
    std::int32_t n = 0;
    for (const TiXmlNode *c = current_->FirstChild(); c; c = c->NextSibling()) {
        ++n;
    }
    count = n;
    return kSOk;
}

// The child may be a comment or text, so callers check GetNodeName. On failure the cursor stays on
// the parent.
long Xml::SelectFirstChildNode()
{
    const TiXmlNode *child = document_ && current_ ? current_->FirstChild() : nullptr;
    if (!child) {
        return kEFail;
    }
    current_ = child;
    return kSOk;
}

long Xml::SelectNextSiblingNode()
{
    // On the last sibling the cursor stays put, and the failure is what ends a caller's loop.
    const TiXmlNode *next = document_ && current_ ? current_->NextSibling() : nullptr;
    if (!next) {
        return kEFail;
    }
    current_ = next;
    return kSOk;
}

long Xml::GetAttributeBelow(const std::string &path, const std::string &name, std::string &value)
{
    // The path must be relative, because a slash is put before it below; "/x" would turn into
    // "//x" and search all descendants.
    if (path.empty() || path[0] == '/') {
        return kEInvalidArg;
    }
    // A leading "/" makes the first step a child step the namespace rewrite
    // also prefixes; from the current node it selects among its children.
    const TiXmlNode *node = document_ && current_ ? select("/" + path, current_) : nullptr;
    const TiXmlElement *e = node ? node->ToElement() : nullptr;
    const char *found = e ? e->Attribute(name.c_str()) : nullptr;
    if (!found) {
        return kEFail;
    }
    value = found;
    return kSOk;
}

long Xml::GetNodeName(std::string &name)
{
    if (!document_ || !current_) {
        return kEFail;
    }
    switch (current_->Type()) {
    case TiXmlNode::TINYXML_ELEMENT:
        // The name comes as written, with any prefix.
        name = current_->ValueStr();
        break;
    case TiXmlNode::TINYXML_TEXT:
        // TinyXML keeps CDATA sections as text nodes with a flag, so the flag decides the name.
        name = current_->ToText()->CDATA() ? "#cdata-section" : "#text";
        break;
    case TiXmlNode::TINYXML_COMMENT:
        name = "#comment";
        break;
    case TiXmlNode::TINYXML_DOCUMENT:
        name = "#document";
        break;
    case TiXmlNode::TINYXML_DECLARATION:
        name = "xml";
        break;
    default:
        name = "#unknown";
        break;
    }
    return kSOk;
}

long Xml::GetAttribute(const std::string &name, std::string &value)
{
    if (!document_ || !current_) {
        return kEFail;
    }
    // ToElement is null for text, comments and other kinds, which thus fail like an absent
    // attribute; `value` then keeps its content.
    const TiXmlElement *e = current_->ToElement();
    const char *found = e ? e->Attribute(name.c_str()) : nullptr;
    if (!found) {
        return kEFail;
    }
    value = found;
    return kSOk;
}

long Xml::GetText(std::string &text)
{
    if (!document_ || !current_) {
        return kEFail;
    }
    const int type = current_->Type();
    // These two kinds hold their text in child nodes; for the others the node's own value is
    // given, such as the content of a comment.
    if (type == TiXmlNode::TINYXML_ELEMENT || type == TiXmlNode::TINYXML_DOCUMENT) {
        std::string out;
        appendText(current_, out);
        text = out;
    } else {
        text = current_->ValueStr();
    }
    return kSOk;
}

} // namespace universal
