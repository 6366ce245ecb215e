#include "platform/xml/dom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/com/error.h"
#include "platform/sys/utf8.h"

namespace xml {

// One libxml2 document with every node that may stand outside its tree; nodes hold it through
// shared_ptr, so it lives as long as any of them.
//
// No node and no namespace declaration is freed while the document lives, since a node object
// may still refer to it: what leaves the tree (a child replaced by a text, a declaration that
// repeats one in scope) is kept here and goes with the document.
struct DocumentData {
    xmlDocPtr doc = nullptr;
    // The nodes created in the document and those taken out of the tree, each the top of its
    // subtree when it was put here; some may have joined the tree since.
    std::vector<xmlNodePtr> outside;
    std::vector<xmlNsPtr> droppedNamespaces;  // may still be used by nodes outside the tree
    std::vector<std::pair<std::string, std::string>> selectionNamespaces;  // prefix, URI
    std::string selectionNamespacesText;

    DocumentData() : doc(xmlNewDoc(BAD_CAST "1.0")) {}
    explicit DocumentData(xmlDocPtr d) : doc(d) {}
    ~DocumentData() {
        // The subtrees outside the tree are those whose top has no parent. All are found before
        // any is freed (a freed subtree may hold other nodes listed here, which are then never
        // read again), each is freed once, and all before the document whose strings they may
        // share.
        std::vector<xmlNodePtr> tops;
        for (xmlNodePtr n : outside)
            if (n->parent == nullptr)
                tops.push_back(n);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        for (xmlNodePtr n : tops)
            xmlFreeNode(n);
        for (xmlNsPtr ns : droppedNamespaces)
            xmlFreeNs(ns);
        xmlFreeDoc(doc);
    }
    DocumentData(const DocumentData&) = delete;
    DocumentData& operator=(const DocumentData&) = delete;
};

struct NodeAccess {
    static Node Make(const std::shared_ptr<DocumentData>& doc, xmlNodePtr n) {
        return n ? Node(doc, n) : Node();
    }
};

namespace {

[[noreturn]] void Fail(const std::string& description) {
    throw com::Error(static_cast<int32_t>(0x80004005), "xml", description);
}

void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

xmlNodePtr N(void* p) {
    return static_cast<xmlNodePtr>(p);
}

std::string Str(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

// The text without what XML 1.0 cannot hold: control characters other than tab and line breaks,
// U+FFFE, U+FFFF and bytes that are no UTF-8. Such a character would make the serialised
// document one that no parser reads, and the whole document would be lost to its reader (a
// server's name holding ESC would take the add-ins' ribbon with it).
std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = sys::utf8::NextChar(text, i);
        const bool allowed = c == '\t' || c == '\n' || c == '\r' ||
                             (c >= 0x20 && c != sys::utf8::kInvalid && c != 0xFFFE && c != 0xFFFF);
        if (allowed)
            out.append(text, start, i - start);
    }
    return out;
}

// XmlText(text) without each `c` that would follow `before` in it.
std::string XmlTextWithout(const std::string& text, char before, char c) {
    std::string out;
    for (char ch : XmlText(text))
        if (ch != c || out.empty() || out.back() != before)
            out += ch;
    return out;
}

// A comment's text without what a comment cannot hold: besides what XmlText leaves out, a hyphen
// that follows another (no "--" may stand in a comment) and a hyphen at the end (it would run
// into the closing "-->").
std::string CommentText(const std::string& text) {
    std::string out = XmlTextWithout(text, '-', '-');
    if (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

// A processing instruction's text without what it cannot hold: besides what XmlText leaves out,
// the ">" of a "?>", which would end the instruction.
std::string InstructionText(const std::string& text) {
    return XmlTextWithout(text, '?', '>');
}

// Whether `name` can stand in XML as a name without a colon.
bool IsNCName(const std::string& name) {
    // libxml2 reads a byte that is no UTF-8 as a Latin-1 letter and stops at a NUL, so what
    // XML cannot hold is looked for first.
    return !name.empty() && XmlText(name) == name &&
           xmlValidateNCName(BAD_CAST name.c_str(), 0) == 0;
}

[[noreturn]] void FailName(const std::string& name) {
    Fail("This name may not contain the '" + name + "' character.");
}

// Raises unless `name` can stand in XML as an element's or an attribute's name: "local" or
// "prefix:local".
void RequireQName(const std::string& name) {
    const size_t colon = name.find(':');
    const bool valid = colon == std::string::npos
                           ? IsNCName(name)
                           : IsNCName(name.substr(0, colon)) && IsNCName(name.substr(colon + 1));
    if (!valid)
        FailName(name);
}

// Raises unless `uri` can be a namespace declaration's value. libxml2 writes a declaration as it
// stands, without escapes, so a "<" or "&" would make the text one that does not load again, and
// a tab or line break would read back as a blank; what XML cannot hold at all is refused too,
// since leaving it out would name another namespace.
void RequireNamespaceURI(const std::string& uri) {
    if (XmlText(uri) != uri || uri.find_first_of("<&\t\r\n") != std::string::npos)
        Fail(
            "A namespace URI may not hold '<', '&', control characters or bytes that are no "
            "UTF-8.");
}

std::string TakeStr(xmlChar* s) {
    std::string out = Str(s);
    xmlFree(s);
    return out;
}

std::string QualifiedName(xmlNodePtr n) {
    std::string name = Str(n->name);
    if (n->ns && n->ns->prefix)
        return Str(n->ns->prefix) + ":" + name;
    return name;
}

void RequireElement(xmlNodePtr n, const char* what) {
    if (!n || n->type != XML_ELEMENT_NODE)
        Fail(std::string(what) + " is only allowed on elements.");
}

void SplitQName(const std::string& name, std::string& prefix, std::string& local) {
    auto colon = name.find(':');
    if (colon == std::string::npos) {
        prefix.clear();
        local = name;
    } else {
        prefix = name.substr(0, colon);
        local = name.substr(colon + 1);
    }
}

// Parses "xmlns:z='#RowsetSchema' xmlns:prj=\"urn:...\"" into prefix and URI pairs.
bool ParseSelectionNamespaces(const std::string& text,
                              std::vector<std::pair<std::string, std::string>>& out) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        if (text.compare(i, 5, "xmlns") != 0)
            return false;
        i += 5;
        std::string prefix;
        if (i < text.size() && text[i] == ':') {
            size_t start = ++i;
            while (i < text.size() && text[i] != '=' && text[i] != ' ')
                ++i;
            prefix = text.substr(start, i - start);
            if (prefix.empty())
                return false;
        }
        skipBlanks();
        if (i >= text.size() || text[i] != '=')
            return false;
        ++i;
        skipBlanks();
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"'))
            return false;
        char quote = text[i++];
        size_t end = text.find(quote, i);
        if (end == std::string::npos)
            return false;
        std::string uri = text.substr(i, end - i);
        i = end + 1;
        // A default namespace cannot be named in XPath 1.0; it is accepted and has no effect.
        if (!prefix.empty())
            out.emplace_back(prefix, uri);
    }
    return true;
}

// Stops the parser at a document type declaration: answers carry none, and refusing it keeps
// every entity (internal or external) from being expanded.
void RefuseInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    parser->wellFormed = 0;
    parser->errNo = XML_ERR_USER_STOP;
    xmlStopParser(parser);
}

// Drops, in the subtree of `n`, the namespace declarations that repeat one already in scope
// at `n`'s place, pointing the nodes that used them at the declaration in scope. A node that
// left this subtree earlier may still use a dropped declaration: the document keeps it.
void DropRepeatedNamespaces(DocumentData& data, xmlNodePtr n) {
    xmlDocPtr doc = data.doc;
    if (n->type != XML_ELEMENT_NODE)
        return;
    xmlNsPtr* link = &n->nsDef;
    while (*link) {
        xmlNsPtr ns = *link;
        xmlNsPtr inScope = n->parent ? xmlSearchNs(doc, n->parent, ns->prefix) : nullptr;
        if (inScope && xmlStrEqual(inScope->href, ns->href)) {
            // Re-point every user of `ns` in this subtree.
            std::vector<xmlNodePtr> stack{n};
            while (!stack.empty()) {
                xmlNodePtr cur = stack.back();
                stack.pop_back();
                if (cur->type != XML_ELEMENT_NODE)
                    continue;
                if (cur->ns == ns)
                    cur->ns = inScope;
                for (xmlAttrPtr a = cur->properties; a; a = a->next)
                    if (a->ns == ns)
                        a->ns = inScope;
                for (xmlNodePtr c = cur->children; c; c = c->next)
                    stack.push_back(c);
            }
            data.droppedNamespaces.push_back(ns);
            *link = ns->next;
            ns->next = nullptr;
        } else {
            link = &ns->next;
        }
    }
    for (xmlNodePtr c = n->children; c; c = c->next)
        DropRepeatedNamespaces(data, c);
}

std::string DumpNode(xmlDocPtr doc, xmlNodePtr n) {
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    xmlNodeDump(buf, doc, n, 0, 0);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                    static_cast<size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return out;
}

}  // namespace

// ---- Node ---------------------------------------------------------------------------------

int32_t Node::NodeType() const {
    if (!node_)
        return NODE_INVALID;
    switch (N(node_)->type) {
        case XML_ELEMENT_NODE:
            return NODE_ELEMENT;
        case XML_ATTRIBUTE_NODE:
            return NODE_ATTRIBUTE;
        case XML_TEXT_NODE:
            return NODE_TEXT;
        case XML_CDATA_SECTION_NODE:
            return NODE_CDATA_SECTION;
        case XML_PI_NODE:
            return NODE_PROCESSING_INSTRUCTION;
        case XML_COMMENT_NODE:
            return NODE_COMMENT;
        case XML_DOCUMENT_NODE:
            return NODE_DOCUMENT;
        default:
            return NODE_INVALID;
    }
}

std::string Node::NodeName() const {
    if (!node_)
        return {};
    xmlNodePtr n = N(node_);
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return QualifiedName(n);
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        default:
            return Str(n->name);
    }
}

std::string Node::BaseName() const {
    if (!node_)
        return {};
    xmlNodePtr n = N(node_);
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE)
        return Str(n->name);
    return {};
}

std::string Node::NamespaceURI() const {
    if (!node_)
        return {};
    xmlNodePtr n = N(node_);
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns)
        return Str(n->ns->href);
    return {};
}

com::Variant Node::NodeValue() const {
    if (!node_)
        return com::Variant::Null();
    xmlNodePtr n = N(node_);
    switch (n->type) {
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return com::Variant(TakeStr(xmlNodeGetContent(n)));
        default:
            return com::Variant::Null();
    }
}

std::string Node::Text() const {
    if (!node_)
        return {};
    return TakeStr(xmlNodeGetContent(N(node_)));
}

void Node::SetText(const std::string& text) {
    if (!node_)
        Fail("Object required.");
    xmlNodePtr n = N(node_);
    if (n->type == XML_DOCUMENT_NODE)
        Fail("This operation cannot be performed on a document.");
    if (n->type == XML_ELEMENT_NODE) {
        // The text replaces the children. They are taken out of the tree, not freed: a node
        // object may still refer to them.
        const std::string content = XmlText(text);
        xmlNodePtr textNode =
            content.empty() ? nullptr : xmlNewDocText(doc_->doc, BAD_CAST content.c_str());
        if (!content.empty() && !textNode)
            throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
        while (xmlNodePtr c = n->children) {
            doc_->outside.push_back(c);
            xmlUnlinkNode(c);
        }
        if (textNode)
            xmlAddChild(n, textNode);
    } else if (n->type == XML_ATTRIBUTE_NODE) {
        // An attribute's content is read as markup by libxml2: escape it first. The text nodes
        // it replaces are never node objects.
        xmlChar* escaped = xmlEncodeSpecialChars(doc_->doc, BAD_CAST XmlText(text).c_str());
        xmlNodeSetContent(n, escaped);
        xmlFree(escaped);
    } else if (n->type == XML_COMMENT_NODE) {
        xmlNodeSetContent(n, BAD_CAST CommentText(text).c_str());
    } else if (n->type == XML_PI_NODE) {
        xmlNodeSetContent(n, BAD_CAST InstructionText(text).c_str());
    } else {
        xmlNodeSetContent(n, BAD_CAST XmlText(text).c_str());
    }
}

std::string Node::Xml() const {
    if (!node_)
        return {};
    xmlNodePtr n = N(node_);
    if (n->type == XML_DOCUMENT_NODE) {
        std::string out;
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_DTD_NODE)
                continue;
            out += DumpNode(doc_->doc, c);
            out += "\r\n";
        }
        return out;
    }
    return DumpNode(doc_->doc, n);
}

com::Variant Node::GetAttribute(const std::string& name) const {
    RequireElement(N(node_), "getAttribute");
    xmlNodePtr n = N(node_);
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name)
            return com::Variant(TakeStr(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
    }
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) {
        std::string prefix = name == "xmlns" ? "" : name.substr(6);
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            if (Str(ns->prefix) == prefix)
                return com::Variant(Str(ns->href));
        }
    }
    return com::Variant::Null();
}

void Node::SetAttribute(const std::string& name, const std::string& value) {
    RequireElement(N(node_), "setAttribute");
    xmlNodePtr n = N(node_);
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) {
        std::string prefix = name == "xmlns" ? "" : name.substr(6);
        if (name != "xmlns" && !IsNCName(prefix))
            FailName(name);
        RequireNamespaceURI(value);
        const xmlChar* p = prefix.empty() ? nullptr : BAD_CAST prefix.c_str();
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
            if (xmlStrEqual(ns->prefix, p)) {
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = xmlStrdup(BAD_CAST value.c_str());
                return;
            }
        }
        if (!xmlNewNs(n, BAD_CAST value.c_str(), p))
            Fail("Invalid namespace declaration.");
        return;
    }
    RequireQName(name);
    std::string prefix, local;
    SplitQName(name, prefix, local);
    xmlNsPtr ns = prefix.empty() ? nullptr : xmlSearchNs(doc_->doc, n, BAD_CAST prefix.c_str());
    const std::string text = XmlText(value);
    xmlAttrPtr a = ns ? xmlSetNsProp(n, ns, BAD_CAST local.c_str(), BAD_CAST text.c_str())
                      : xmlSetProp(n, BAD_CAST name.c_str(), BAD_CAST text.c_str());
    if (!a)
        Fail("Invalid attribute.");
}

NamedNodeMap Node::Attributes() const {
    NamedNodeMap map;
    if (!node_ || N(node_)->type != XML_ELEMENT_NODE)
        return map;
    for (xmlAttrPtr a = N(node_)->properties; a; a = a->next)
        map.attributes_.push_back(NodeAccess::Make(doc_, reinterpret_cast<xmlNodePtr>(a)));
    return map;
}

Node Node::AppendChild(const Node& child) {
    if (!node_ || !child.node_)
        Fail("Object required.");
    xmlNodePtr parent = N(node_);
    xmlNodePtr c = N(child.node_);
    if (child.doc_ != doc_)
        Fail("The node belongs to another document.");
    if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE)
        Fail("This node cannot have children.");
    if (c->type == XML_DOCUMENT_NODE || c->type == XML_ATTRIBUTE_NODE)
        Fail("This node cannot be inserted.");
    for (xmlNodePtr p = parent; p; p = p->parent)
        if (p == c)
            Fail("A node cannot be inserted below itself.");
    if (parent->type == XML_DOCUMENT_NODE && c->type == XML_ELEMENT_NODE &&
        xmlDocGetRootElement(doc_->doc))
        Fail("Only one top level element is allowed in an XML document.");
    // Text outside the top level element would make a text that does not load again.
    if (parent->type == XML_DOCUMENT_NODE && c->type == XML_TEXT_NODE)
        Fail("Text is not allowed at the top level of an XML document.");
    xmlUnlinkNode(c);
    // xmlAddChild merges adjacent text nodes and may free `c`; the DOM keeps them apart.
    c->parent = parent;
    c->prev = parent->last;
    c->next = nullptr;
    if (parent->last)
        parent->last->next = c;
    else
        parent->children = c;
    parent->last = c;
    DropRepeatedNamespaces(*doc_, c);
    return child;
}

NodeList Node::ChildNodes() const {
    NodeList list;
    if (!node_)
        return list;
    xmlNodePtr n = N(node_);
    if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE)
        return list;
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_DTD_NODE)
            continue;
        list.nodes_.push_back(NodeAccess::Make(doc_, c));
    }
    return list;
}

Node Node::ParentNode() const {
    if (!node_ || N(node_)->type == XML_ATTRIBUTE_NODE)
        return {};
    return NodeAccess::Make(doc_, N(node_)->parent);
}

Node Node::FirstChild() const {
    NodeList children = ChildNodes();
    return children.Item(0);
}

NodeList Node::SelectNodes(const std::string& xpath) const {
    if (!node_)
        Fail("Object required.");
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_->doc);
    if (!ctx)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    struct CtxGuard {
        xmlXPathContextPtr c;
        ~CtxGuard() { xmlXPathFreeContext(c); }
    } ctxGuard{ctx};
    ctx->node = N(node_);
    for (const auto& [prefix, uri] : doc_->selectionNamespaces)
        xmlXPathRegisterNs(ctx, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str());
    // Errors of XPath go to the result, not to stderr.
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!result)
        Fail("Expression could not be evaluated: " + xpath);
    struct ResultGuard {
        xmlXPathObjectPtr r;
        ~ResultGuard() { xmlXPathFreeObject(r); }
    } resultGuard{result};
    if (result->type != XPATH_NODESET)
        Fail("Expression does not return a DOM node: " + xpath);
    NodeList list;
    if (result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            if (n->type == XML_NAMESPACE_DECL)
                continue;
            list.nodes_.push_back(NodeAccess::Make(doc_, n));
        }
    }
    return list;
}

Node Node::SelectSingleNode(const std::string& xpath) const {
    return SelectNodes(xpath).Item(0);
}

Node NodeList::Item(int32_t index) const {
    if (index < 0 || index >= Length())
        return {};
    return nodes_[static_cast<size_t>(index)];
}

Node NamedNodeMap::Item(int32_t index) const {
    if (index < 0 || index >= Length())
        return {};
    return attributes_[static_cast<size_t>(index)];
}

Node NamedNodeMap::GetNamedItem(const std::string& name) const {
    for (const Node& a : attributes_)
        if (a.NodeName() == name)
            return a;
    return {};
}

// ---- Document -----------------------------------------------------------------------------

Document::Document() {
    InitLibxml();
    doc_ = std::make_shared<DocumentData>();
    if (!doc_->doc)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    node_ = doc_->doc;
}

bool Document::LoadXML(const std::string& text) {
    InitLibxml();
    parseError_ = {};
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    ctxt->sax->internalSubset = RefuseInternalSubset;
    // Keep the parser quiet; the failure is reported through ParseError.
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                  XML_PARSE_NOCDATA;
    xmlDocPtr parsed = text.size() > static_cast<size_t>(INT32_MAX)
                           ? nullptr
                           : xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()),
                                               nullptr, "UTF-8", options);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    bool ok = parsed && ctxt->wellFormed && xmlDocGetRootElement(parsed);
    if (!ok) {
        xmlErrorPtr err = xmlCtxtGetLastError(ctxt);
        parseError_.errorCode = static_cast<int32_t>(0xC00CE500);
        if (ctxt->errNo == XML_ERR_USER_STOP) {
            parseError_.reason = "DTD is prohibited.";
        } else if (err && err->message) {
            parseError_.reason = err->message;
            while (!parseError_.reason.empty() && parseError_.reason.back() == '\n')
                parseError_.reason.pop_back();
        } else {
            parseError_.reason = text.empty() ? "XML document must have a top level element."
                                              : "The document is not well-formed.";
        }
        if (err) {
            parseError_.line = err->line;
            parseError_.linepos = err->int2;
        }
        if (parsed)
            xmlFreeDoc(parsed);
        parsed = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    auto fresh = parsed ? std::make_shared<DocumentData>(parsed) : std::make_shared<DocumentData>();
    if (!fresh->doc)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    fresh->selectionNamespaces = doc_->selectionNamespaces;
    fresh->selectionNamespacesText = doc_->selectionNamespacesText;
    doc_ = std::move(fresh);
    node_ = doc_->doc;
    return ok;
}

void Document::SetProperty(const std::string& name, const std::string& value) {
    if (name == "SelectionNamespaces") {
        std::vector<std::pair<std::string, std::string>> parsed;
        if (!ParseSelectionNamespaces(value, parsed))
            Fail("SelectionNamespaces property value is invalid.");
        doc_->selectionNamespaces = std::move(parsed);
        doc_->selectionNamespacesText = value;
    } else if (name == "SelectionLanguage") {
        if (value != "XPath")
            Fail("Unsupported selection language: " + value);
    } else {
        Fail("Property name is invalid: " + name);
    }
}

std::string Document::GetProperty(const std::string& name) const {
    if (name == "SelectionNamespaces")
        return doc_->selectionNamespacesText;
    if (name == "SelectionLanguage")
        return "XPath";
    Fail("Property name is invalid: " + name);
}

Node Document::DocumentElement() const {
    return NodeAccess::Make(doc_, xmlDocGetRootElement(doc_->doc));
}

Node Document::CreateElement(const std::string& name) {
    return CreateNode(NODE_ELEMENT, name, "");
}

Node Document::CreateNode(int32_t type, const std::string& name, const std::string& namespaceURI) {
    xmlNodePtr n = nullptr;
    if (type == NODE_TEXT) {
        n = xmlNewDocText(doc_->doc, BAD_CAST XmlText(name).c_str());
    } else if (type == NODE_ELEMENT) {
        RequireQName(name);
        RequireNamespaceURI(namespaceURI);
        std::string prefix, local;
        SplitQName(name, prefix, local);
        if (!prefix.empty() && namespaceURI.empty())
            Fail("Reference to undeclared namespace prefix: '" + prefix + "'.");
        n = xmlNewDocNode(doc_->doc, nullptr, BAD_CAST local.c_str(), nullptr);
        if (n && !namespaceURI.empty()) {
            xmlNsPtr ns = xmlNewNs(n, BAD_CAST namespaceURI.c_str(),
                                   prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
            xmlSetNs(n, ns);
        }
    } else {
        Fail("Unsupported node type.");
    }
    if (!n)
        throw com::Error(com::kOutOfMemory, "xml", "Out of memory");
    doc_->outside.push_back(n);
    return NodeAccess::Make(doc_, n);
}

Node Document::CreateTextNode(const std::string& text) {
    return CreateNode(NODE_TEXT, text, "");
}

}  // namespace xml
