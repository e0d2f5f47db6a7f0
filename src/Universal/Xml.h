#pragma once
// A small reader of one XML file: load it, select a node by a path, read the
// node's name, attributes and text. Every call returns a status code (HResult.h).
//
// When the root element has a namespace, paths written without prefixes are
// rewritten to the prefix "ns" bound to that namespace, so
// "/policyDefinitions/policies" finds the elements of a namespaced document;
// a path that holds a colon is taken as written.
//
// Paths: child steps from the document ("/a/b", or "a/b" which is the same
// from the document node), descendant steps ("//a", "/a//b"), names with a
// prefix ("ns:a"), and a 1-based position among the matching children
// ("/a/b[2]"). Other path syntax selects nothing.
//
// Documents with a document type declaration are refused (no DTD, so no
// entity of the file's own is ever expanded and no outside file is read), as
// are files over 16 MiB and elements nested deeper than 256 levels.
#include <cstdint>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlNode;

namespace universal {

// The deepest element nesting of an XML text, by a scan that skips comments,
// CDATA sections, declarations and quoted attribute values (a stray end tag
// never lowers it below 0). Readers refuse a text nested deeper than their
// limit before the recursive parser sees it.
int xmlNestingDepth(const std::string &text);

// Parses `text` into `doc` as UTF-8, the way every reader of ours hands a
// text to the XML parser. The parser steps over a multi-byte character by its
// first byte alone, so a text that ends inside one (or a NUL inside one) would
// be read past its end: the text goes over with NUL bytes behind it.
void parseXmlText(TiXmlDocument &doc, const std::string &text);

class Xml {
public:
    Xml();
    ~Xml();
    Xml(const Xml &) = delete;
    Xml &operator=(const Xml &) = delete;

    // kEInvalidArg for an empty path; kEFail when the file is missing,
    // unreadable or not a well-formed document.
    long LoadFromFile(const std::string &path);
    // Makes the first node the path selects the current node; kEFail (and
    // the current node unchanged) when it selects nothing.
    long SelectSingleNode(const std::string &path);
    // The number of child nodes of the current node, comments included.
    long GetChildNodesCount(std::int32_t &count);
    // Walks the current node's children once, in document order: the first
    // makes the current node's first child current, the next its next
    // sibling. kEFail (the current node unchanged) when there is none, so
    //   for (hr = xml.SelectFirstChildNode(); succeeded(hr); hr = xml.SelectNextSiblingNode())
    // visits every child in time linear in their number.
    long SelectFirstChildNode();
    long SelectNextSiblingNode();
    // An attribute of the first element that `path` selects below the
    // current node ("enabledValue/decimal": child steps as in the paths
    // above, taken from the current node, the namespace rewrite included);
    // the current node stays. kEFail (value untouched) when the path selects
    // nothing or the element lacks the attribute.
    long GetAttributeBelow(const std::string &path, const std::string &name, std::string &value);
    // The current node's name ("#comment", "#text" for non-elements).
    long GetNodeName(std::string &name);
    // An attribute of the current element; kEFail (value untouched) when the
    // node is no element or has no such attribute.
    long GetAttribute(const std::string &name, std::string &value);
    // The current node's text: an element's text is that of all text below it.
    long GetText(std::string &text);

    // The path as it is evaluated (the default-namespace rewrite).
    std::string rewritePath(const std::string &path) const;

private:
    // The first node `path` selects from `from` (the document for a path of
    // SelectSingleNode).
    const TiXmlNode *select(const std::string &path, const TiXmlNode *from) const;

    bool namespaced_ = false;
    std::string namespaceUri_;
    std::unique_ptr<TiXmlDocument> document_;
    const TiXmlNode *current_ = nullptr;
};

} // namespace universal
