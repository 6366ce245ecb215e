// The DOM document: answers of the server are loaded into it and read with XPath, and XML
// texts (the ribbon) are built in it and serialised.
//
// Loading is safe for text from outside: no network access, no DTD at all (a document type
// declaration fails the load, so neither external nor internal entities are ever expanded),
// and libxml2's size limits stay on. A failed load is not an exception: it leaves an empty
// document and describes the failure in ParseError().
//
// Nodes share the ownership of the document they belong to, so a node stays valid while it is
// referenced, even after its document object has loaded another text or gone away, or the node
// has been taken out of the tree (its parent's text set); every node goes once, with the last
// reference to its document.
// Texts set on a built document (attribute values, text nodes, SetText) leave out what XML 1.0
// cannot hold (control characters other than tab and line breaks, U+FFFE, U+FFFF, bytes that
// are no UTF-8); a comment's text also leaves out a hyphen after another and a final one, a
// processing instruction's the ">" of a "?>". Element and attribute names and namespace URIs
// that XML cannot hold are refused, and so is text at the top level. So what is built always
// serialises to a text that loads again.
// Errors (an XPath that cannot be compiled, an undeclared prefix, a bad property) raise
// com::Error 0x80004005 with a description, as the platform's document does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace xml {

enum NodeType : int32_t {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

struct ParseError {
    int32_t errorCode = 0;  // 0 after a successful load
    std::string reason;
    int32_t line = 0;
    int32_t linepos = 0;
};

struct DocumentData;
class NodeList;
class NamedNodeMap;

// A node of a document: element, attribute, text and so on. A default-constructed Node is
// "nothing" (what selectSingleNode answers when nothing matches).
class Node {
  public:
    Node() = default;
    explicit operator bool() const { return node_ != nullptr; }
    bool IsNothing() const { return node_ == nullptr; }

    int32_t NodeType() const;
    std::string NodeName() const;      // the qualified name ("z:row", "#text", "#document")
    std::string BaseName() const;      // the local name
    std::string NamespaceURI() const;  // empty when the node is in no namespace
    // The value of an attribute, text, comment or processing instruction; Null for elements
    // and documents.
    com::Variant NodeValue() const;
    // The text of the node and all its descendants.
    std::string Text() const;
    void SetText(const std::string& text);
    // The node serialised as XML text (a document: each top-level node followed by CR LF).
    std::string Xml() const;

    // Elements: the attribute's value as a String, or Null when the element has no such
    // attribute (a namespace declaration "xmlns:a" counts as an attribute).
    com::Variant GetAttribute(const std::string& name) const;
    // Elements: sets an attribute; "xmlns" and "xmlns:prefix" declare a namespace.
    void SetAttribute(const std::string& name, const std::string& value);
    NamedNodeMap Attributes() const;

    // Appends `child` (an element or text of the same document) as the last child and answers
    // it. A namespace declaration of the child that repeats one in scope at its new place is
    // dropped, so the serialised text declares each namespace once.
    Node AppendChild(const Node& child);
    NodeList ChildNodes() const;
    Node ParentNode() const;
    Node FirstChild() const;

    // XPath 1.0 from this node, with the prefixes of the document's "SelectionNamespaces".
    NodeList SelectNodes(const std::string& xpath) const;
    Node SelectSingleNode(const std::string& xpath) const;

    friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

  protected:
    Node(std::shared_ptr<DocumentData> doc, void* node) : doc_(std::move(doc)), node_(node) {}
    friend class Document;
    friend class NodeList;
    friend class NamedNodeMap;
    friend struct NodeAccess;

    std::shared_ptr<DocumentData> doc_;
    void* node_ = nullptr;  // the libxml2 node
};

class NodeList {
  public:
    int32_t Length() const { return static_cast<int32_t>(nodes_.size()); }
    // The node at `index` counted from 0; nothing outside the list.
    Node Item(int32_t index) const;
    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

  private:
    friend class Node;
    std::vector<Node> nodes_;
};

class NamedNodeMap {
  public:
    int32_t Length() const { return static_cast<int32_t>(attributes_.size()); }
    Node Item(int32_t index) const;
    // The attribute node of that qualified name, or nothing.
    Node GetNamedItem(const std::string& name) const;

  private:
    friend class Node;
    std::vector<Node> attributes_;
};

class Document : public Node {
  public:
    Document();

    // Synchronous or not makes no difference here: loading always completes before it returns.
    bool Async() const { return async_; }
    void SetAsync(bool value) { async_ = value; }

    // Replaces the content with the parsed `text` (UTF-8; an encoding declaration in the text
    // is ignored, as the text is already decoded). Answers false and leaves an empty document
    // when the text is not well-formed, declares a DTD or exceeds the parser's limits.
    bool LoadXML(const std::string& text);
    const ParseError& GetParseError() const { return parseError_; }

    // "SelectionNamespaces" ("xmlns:z='#RowsetSchema' xmlns:prj='...'") and
    // "SelectionLanguage" ("XPath"); other names raise.
    void SetProperty(const std::string& name, const std::string& value);
    std::string GetProperty(const std::string& name) const;

    Node DocumentElement() const;
    Node CreateElement(const std::string& name);
    // Creates a node of `type` (NODE_ELEMENT, NODE_TEXT) named `name` ("prefix:local" or
    // "local") in the namespace `namespaceURI` (empty: no namespace).
    Node CreateNode(int32_t type, const std::string& name, const std::string& namespaceURI);
    Node CreateTextNode(const std::string& text);

  private:
    bool async_ = true;
    ParseError parseError_;
};

}  // namespace xml
