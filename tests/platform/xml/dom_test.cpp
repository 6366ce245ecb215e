#include "platform/xml/dom.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "platform/com/error.h"

namespace {

const char* kNamespaces =
    "xmlns:z='#RowsetSchema' xmlns:prj='urn:norvale-com:tlx:project:1' "
    "xmlns:ms='urn:schemas-microsoft-com:xslt' xmlns:fg='urn:norvale-com:tlx:filtergroups:1'";

const char* kRowset =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
    "<rs:data>"
    "<z:row ProjectName='Bridge &amp; Tunnel' DeliverableID='12' Name='Ånne'/>"
    "<z:row ProjectName='Second'/>"
    "</rs:data></xml>";

xml::Document Loaded(const std::string& text) {
    xml::Document doc;
    doc.SetAsync(false);
    doc.SetProperty("SelectionNamespaces", kNamespaces);
    doc.LoadXML(text);
    return doc;
}

TEST(Dom, RowsetRowsAreFoundByPrefixAndMissingAttributesAreNull) {
    xml::Document doc = Loaded(kRowset);
    EXPECT_EQ(doc.GetParseError().errorCode, 0);
    xml::NodeList rows = doc.SelectNodes("//z:row");
    ASSERT_EQ(rows.Length(), 2);
    // The text is already decoded: the encoding declaration does not re-decode it.
    EXPECT_EQ(rows.Item(0).GetAttribute("Name"), com::Variant("Ånne"));
    EXPECT_EQ(rows.Item(0).GetAttribute("ProjectName"), com::Variant("Bridge & Tunnel"));
    EXPECT_TRUE(rows.Item(1).GetAttribute("DeliverableID").IsNull());
    EXPECT_TRUE(rows.Item(2).IsNothing());
    EXPECT_EQ(doc.SelectSingleNode("//z:row").GetAttribute("DeliverableID"), com::Variant("12"));
    // Attribute nodes, as the class list reads them.
    xml::Node id = rows.Item(0).Attributes().GetNamedItem("DeliverableID");
    ASSERT_FALSE(id.IsNothing());
    EXPECT_EQ(id.NodeValue(), com::Variant("12"));
    EXPECT_TRUE(rows.Item(1).Attributes().GetNamedItem("DeliverableID").IsNothing());
    // Relative paths from a node, as the tree reads children of a project.
    xml::Node data = doc.SelectSingleNode("/xml/*");
    ASSERT_FALSE(data.IsNothing());
    EXPECT_EQ(data.SelectNodes("z:row").Length(), 2);
    EXPECT_EQ(data.ChildNodes().Length(), 2);
    // The namespaces stay with the document across loads.
    doc.LoadXML("<a xmlns:fg='urn:norvale-com:tlx:filtergroups:1'><fg:group name='G1'/></a>");
    EXPECT_EQ(doc.SelectSingleNode("//fg:group").GetAttribute("name"), com::Variant("G1"));
}

TEST(Dom, FailedLoadsLeaveAnEmptyDocumentAndSayWhy) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "Unable to process request"},
        {"unclosed", "<xml><z:row a='1'></xml>"},
        {"two roots", "<a/><b/>"},
        {"billion laughs",
         "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
         "<!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
         "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>"
         "<!ENTITY lol4 '&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;'>"
         "<!ENTITY lol5 '&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;'>"
         "<!ENTITY lol6 '&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;'>"
         "<!ENTITY lol7 '&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;'>"
         "<!ENTITY lol8 '&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;'>"
         "<!ENTITY lol9 '&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;'>]>"
         "<xml xmlns:z='#RowsetSchema'><z:row a='&lol9;'>&lol9;</z:row></xml>"},
        {"external entity",
         "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY ext SYSTEM 'file:///etc/passwd'>]>"
         "<xml xmlns:z='#RowsetSchema'><z:row a='&ext;'>&ext;</z:row></xml>"},
        {"external dtd",
         "<!DOCTYPE xml SYSTEM 'http://127.0.0.1:9/x.dtd'><xml xmlns:z='#RowsetSchema'>"
         "<z:row/></xml>"},
        {"huge text node", "<a>" + std::string(11 * 1024 * 1024, 'x') + "</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xml::Document doc;
        doc.SetProperty("SelectionNamespaces", kNamespaces);
        EXPECT_FALSE(doc.LoadXML(c.text));
        EXPECT_NE(doc.GetParseError().errorCode, 0);
        EXPECT_FALSE(doc.GetParseError().reason.empty());
        EXPECT_TRUE(doc.DocumentElement().IsNothing());
        EXPECT_EQ(doc.SelectNodes("//z:row").Length(), 0);
        EXPECT_EQ(doc.Xml(), "");
    }
    xml::Document good;
    EXPECT_TRUE(good.LoadXML("<error number='5'/>"));
    EXPECT_FALSE(good.LoadXML("<error"));
    EXPECT_TRUE(good.DocumentElement().IsNothing()) << "a failed load replaces the old content";
}

TEST(Dom, BuildsAndSerialisesADocumentInANamespace) {
    const std::string ns = "http://schemas.microsoft.com/office/2009/07/customui";
    xml::Document doc;
    xml::Node root = doc.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "customUI", ns));
    root.SetAttribute("xmlns:a", "VantoraNameSpace");
    root.SetAttribute("onLoad", "onLoad");
    xml::Node ribbon = root.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "ribbon", ns));
    xml::Node tabs = ribbon.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "tabs", ns));
    xml::Node tab = doc.CreateNode(xml::NODE_ELEMENT, "tab", ns);
    tab.SetAttribute("idQ", "a:VantoraOffice");
    tab.SetAttribute("label", "Save & \"send\" <now>");
    tabs.AppendChild(tab);
    doc.CreateNode(xml::NODE_ELEMENT, "orphan", ns);  // never appended: freed with the document

    EXPECT_EQ(doc.Xml(),
              "<customUI xmlns=\"" + ns +
                  "\" xmlns:a=\"VantoraNameSpace\" onLoad=\"onLoad\"><ribbon><tabs>"
                  "<tab idQ=\"a:VantoraOffice\" label=\"Save &amp; &quot;send&quot; &lt;now&gt;\"/>"
                  "</tabs></ribbon></customUI>\r\n");
    EXPECT_EQ(doc.DocumentElement().NodeName(), "customUI");
    EXPECT_EQ(tab.NamespaceURI(), ns);
    EXPECT_EQ(root.GetAttribute("xmlns:a"), com::Variant("VantoraNameSpace"));
    EXPECT_EQ(tab.GetAttribute("idQ"), com::Variant("a:VantoraOffice"));
    EXPECT_EQ(tab.ParentNode(), tabs);

    // What was built reads back the same.
    xml::Document again;
    ASSERT_TRUE(again.LoadXML(doc.Xml()));
    EXPECT_EQ(again.Xml(), doc.Xml());
}

// A text from outside (a server's name) may hold what XML cannot: it is left out, and the
// document still serialises to a text that loads again, with everything else as it was set.
TEST(Dom, BuiltTextsLeaveOutWhatXmlCannotHold) {
    const struct {
        std::string set, kept;
    } cases[] = {
        {"Van\x1B[31mtora\a", "Van[31mtora"},
        {std::string("a\0b", 3) + "\x01\x1F\x7F", "ab\x7F"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"C1 \xC2\x9B kept, \xEF\xBF\xBE\xEF\xBF\xBF gone", "C1 \xC2\x9B kept,  gone"},
        {"no UTF-8: \xFF\xC3(", "no UTF-8: ("},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x93\x84",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x93\x84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        xml::Document doc;
        xml::Node root = doc.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "root", "urn:x"));
        root.SetAttribute("label", c.set);
        xml::Node byText = root.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "text", "urn:x"));
        byText.SetText(c.set);
        root.AppendChild(doc.CreateTextNode(c.set));
        xml::Document again;
        ASSERT_TRUE(again.LoadXML(doc.Xml())) << again.GetParseError().reason << "\n" << doc.Xml();
        xml::Node loaded = again.DocumentElement();
        EXPECT_EQ(loaded.GetAttribute("label"), com::Variant(c.kept));
        EXPECT_EQ(loaded.FirstChild().Text(), c.kept);
        EXPECT_EQ(loaded.Text(), c.kept + c.kept);
    }
}

// Names and namespace URIs that XML cannot hold are refused, as element names are; the text of
// a comment or a processing instruction leaves out what it cannot hold, as other texts do. Either
// way the document serialises to a text that loads again, and reads back the same.
TEST(Dom, HostileNamesAndTextsNeverBreakTheDocument) {
    auto document = [](const std::string& content) {
        return "<r xmlns:p=\"urn:p\">" + content + "</r>\r\n";
    };
    const std::string before = document("<!--c--><?pi d?>");
    // What each case does to the document loaded from `before`, with its `text` and `value`.
    enum Step {
        kSetAttribute,    // on the root: the attribute `text`, set to `value`
        kAppendElement,   // to the root: an element named `text` in the namespace `value`
        kSetComment,      // the comment's text
        kSetInstruction,  // the processing instruction's text
        kAppendTopText,   // a text node appended to the document
    };
    const struct {
        const char* name;
        Step step;
        std::string text, value;
        std::string xml;  // the document after the step; `before` when the step is refused
    } cases[] = {
        {"attribute name with a blank", kSetAttribute, "a b", "v", before},
        {"attribute name with markup", kSetAttribute, "a='x' b", "v", before},
        {"attribute name with a line break", kSetAttribute, "a\nb", "v", before},
        {"attribute name with ESC", kSetAttribute, "a\x1B", "v", before},
        {"attribute name starting with a digit", kSetAttribute, "1a", "v", before},
        {"empty attribute name", kSetAttribute, "", "v", before},
        {"attribute name without a prefix before its colon", kSetAttribute, ":a", "v", before},
        {"prefixed attribute name with a blank", kSetAttribute, "p:a b", "v", before},
        {"attribute name with two colons", kSetAttribute, "p:a:b", "v", before},
        {"attribute name that is no UTF-8", kSetAttribute, "a\xFF", "v", before},
        {"declared prefix with a blank", kSetAttribute, "xmlns:a b", "urn:q", before},
        {"declared prefix with a colon", kSetAttribute, "xmlns:a:b", "urn:q", before},
        {"element name that is no UTF-8", kAppendElement, "e\xFF", "", before},
        {"element namespace with &", kAppendElement, "e", "urn:a&b", before},
        {"element namespace with <", kAppendElement, "e", "urn:<x>", before},
        {"element namespace with ESC", kAppendElement, "e", "urn:\x1B[2J", before},
        {"element namespace with a line break", kAppendElement, "e", "urn:a\nb", before},
        {"element namespace with a tab", kAppendElement, "e", "urn:a\tb", before},
        {"element namespace that is no UTF-8", kAppendElement, "e", "urn:\xFF", before},
        {"declared namespace with &", kSetAttribute, "xmlns:q", "urn:a&b", before},
        {"redeclared namespace with <", kSetAttribute, "xmlns:p", "urn:<", before},
        {"default namespace with a NUL", kSetAttribute, "xmlns", std::string("urn:\0x", 6), before},
        {"comment with --", kSetComment, "a--b", "", document("<!--a-b--><?pi d?>")},
        {"comment with ---> and ESC", kSetComment, "x\x1B--->y", "",
         document("<!--x->y--><?pi d?>")},
        {"comment ending in -", kSetComment, "a-", "", document("<!--a--><?pi d?>")},
        {"comment of hyphens", kSetComment, "----", "", document("<!----><?pi d?>")},
        // (The question marks stand apart, so that no "??>" is read as a trigraph.)
        {"instruction with ?>", kSetInstruction,
         "a?>b ?"
         "?>",
         "",
         document("<!--c--><?pi a?b ?"
                  "?"
                  "?>")},
        {"text at the top of the document", kAppendTopText, "top", "", before},
        // What is sound is kept as set.
        {"attribute in the XML namespace", kSetAttribute, "xml:lang", "v",
         "<r xmlns:p=\"urn:p\" xml:lang=\"v\"><!--c--><?pi d?></r>\r\n"},
        {"namespace with quotes and >", kAppendElement, "e", "urn:\"q'>",
         document("<!--c--><?pi d?><e xmlns=\"urn:&quot;q'>\"/>")},
        {"comment with single hyphens", kSetComment, "-a-b c- d", "",
         document("<!---a-b c- d--><?pi d?>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xml::Document doc;
        ASSERT_TRUE(doc.LoadXML(before));
        bool refused = false;
        try {
            switch (c.step) {
                case kSetAttribute:
                    doc.DocumentElement().SetAttribute(c.text, c.value);
                    break;
                case kAppendElement:
                    doc.DocumentElement().AppendChild(
                        doc.CreateNode(xml::NODE_ELEMENT, c.text, c.value));
                    break;
                case kSetComment:
                    doc.SelectSingleNode("//comment()").SetText(c.text);
                    break;
                case kSetInstruction:
                    doc.SelectSingleNode("//processing-instruction()").SetText(c.text);
                    break;
                case kAppendTopText:
                    doc.AppendChild(doc.CreateTextNode(c.text));
                    break;
            }
        } catch (const com::Error& e) {
            refused = true;
            EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80004005));
            EXPECT_FALSE(e.Description().empty());
        }
        EXPECT_EQ(refused, c.xml == before);
        EXPECT_EQ(doc.Xml(), c.xml);
        xml::Document again;
        ASSERT_TRUE(again.LoadXML(doc.Xml())) << again.GetParseError().reason << "\n" << doc.Xml();
        EXPECT_EQ(again.Xml(), doc.Xml());
    }
}

TEST(Dom, NodeTextAndXml) {
    xml::Document doc = Loaded(
        "<settings><setting name='EnableTraceLogs' value='True'/>"
        "<note>a &lt; b<b>!</b></note></settings>");
    xml::Node s = doc.SelectSingleNode("settings/setting[@name='EnableTraceLogs']");
    ASSERT_FALSE(s.IsNothing());
    EXPECT_EQ(s.GetAttribute("value"), com::Variant("True"));
    xml::Node note = doc.SelectSingleNode("//note");
    EXPECT_EQ(note.Text(), "a < b!");
    EXPECT_EQ(note.Xml(), "<note>a &lt; b<b>!</b></note>");
    EXPECT_TRUE(note.NodeValue().IsNull());
    note.SetText("x & y");
    EXPECT_EQ(note.Xml(), "<note>x &amp; y</note>");
}

TEST(Dom, SelectionErrorsRaise) {
    xml::Document doc = Loaded("<a/>");
    auto numberOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const com::Error& e) {
            return e.Number();
        }
        return 0;
    };
    const int32_t kFail = static_cast<int32_t>(0x80004005);
    EXPECT_EQ(numberOf([&] { doc.SelectNodes("//q:row"); }), kFail);  // undeclared prefix
    EXPECT_EQ(numberOf([&] { doc.SelectNodes("//["); }), kFail);
    EXPECT_EQ(numberOf([&] { doc.SelectNodes("count(//a)"); }), kFail);
    EXPECT_EQ(numberOf([&] { doc.SetProperty("SelectionNamespaces", "xmlns:z=#x"); }), kFail);
    EXPECT_EQ(numberOf([&] { doc.SetProperty("NoSuchProperty", ""); }), kFail);
    EXPECT_EQ(numberOf([&] { doc.CreateNode(xml::NODE_ELEMENT, "a b", ""); }), kFail);
    xml::Document other;
    xml::Node foreign = other.CreateElement("x");
    EXPECT_EQ(numberOf([&] { doc.DocumentElement().AppendChild(foreign); }), kFail);
    EXPECT_EQ(numberOf([&] { doc.AppendChild(doc.CreateElement("second")); }), kFail);
}

TEST(Dom, NodesOutliveTheirDocumentObject) {
    xml::Node row;
    {
        xml::Document doc = Loaded(kRowset);
        row = doc.SelectSingleNode("//z:row");
        doc.LoadXML("<other/>");  // the old content stays alive for the node
    }
    EXPECT_EQ(row.GetAttribute("DeliverableID"), com::Variant("12"));
}

// A node as the sequences below read it: its namespace in braces, if any, and its XML text.
std::string Described(const xml::Node& node) {
    const std::string ns = node.NamespaceURI();
    return (ns.empty() ? "" : "{" + ns + "}") + node.Xml();
}

// Every node object stays valid while it is referenced, and nothing is freed twice, whatever is
// done to the tree around it and in whatever order the document and the nodes go. Each sequence
// builds with a document, keeps some nodes, and reads them after the document object, the kept
// nodes, or both in turn have gone.
TEST(Dom, NodesStayValidWhateverTheOrderTheyGoIn) {
    using Nodes = std::vector<xml::Node>;
    const std::string ns = "urn:x";
    const struct {
        const char* name;
        std::function<Nodes(xml::Document&)> build;  // answers the nodes kept
        std::vector<std::string> xml;                // each kept node, Described
    } sequences[] = {
        {"text set on an element whose created children were appended",
         [](xml::Document& doc) {
             xml::Node root = doc.AppendChild(doc.CreateElement("r"));
             root.AppendChild(doc.CreateElement("c")).AppendChild(doc.CreateTextNode("old"));
             root.SetText("new");
             return Nodes{root};
         },
         {"<r>new</r>"}},
        {"a child kept after its parent's text was set, then its own",
         [](xml::Document& doc) {
             xml::Node root = doc.AppendChild(doc.CreateElement("r"));
             xml::Node child = root.AppendChild(doc.CreateElement("c"));
             xml::Node grandchild = child.AppendChild(doc.CreateElement("g"));
             root.SetText("new");
             EXPECT_EQ(child.Xml(), "<c><g/></c>");
             child.SetText("own");
             return Nodes{grandchild, child, root};
         },
         {"<g/>", "<c>own</c>", "<r>new</r>"}},
        {"a child put back after its parent's text was set",
         [](xml::Document& doc) {
             xml::Node root = doc.AppendChild(doc.CreateElement("r"));
             xml::Node child = root.AppendChild(doc.CreateElement("c"));
             root.SetText("new");
             root.AppendChild(child);
             return Nodes{root};
         },
         {"<r>new<c/></r>"}},
        {"a loaded element's descendant kept after the element's text was set",
         [](xml::Document& doc) {
             doc.LoadXML("<r><a><b>x</b><b>y</b></a></r>");
             xml::Node b = doc.SelectSingleNode("//b");
             xml::Node a = doc.SelectSingleNode("//a");
             a.SetText("z");
             return Nodes{b, a};
         },
         {"<b>x</b>", "<a>z</a>"}},
        {"a created parent and child never put in the tree",
         [](xml::Document& doc) {
             xml::Node parent = doc.CreateElement("p");
             parent.AppendChild(doc.CreateElement("c"));
             return Nodes{};
         },
         {}},
        {"a created child kept, its parent never put in the tree",
         [](xml::Document& doc) {
             xml::Node parent = doc.CreateElement("p");
             return Nodes{parent.AppendChild(doc.CreateElement("c"))};
         },
         {"<c/>"}},
        {"a node moved away from the namespace declaration it used, which is then dropped",
         [ns](xml::Document& doc) {
             xml::Node root = doc.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "r", ns));
             xml::Node parent = doc.CreateNode(xml::NODE_ELEMENT, "p", ns);
             xml::Node child = parent.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "c", ns));
             root.AppendChild(child);   // still uses the parent's declaration
             root.AppendChild(parent);  // the parent's declaration repeats the root's: dropped
             return Nodes{child, root};
         },
         {"{urn:x}<c/>", "{urn:x}<r xmlns=\"urn:x\"><c/><p/></r>"}},
    };
    enum class Order { DocumentFirst, NodesFirst, NodesLastToFirstThenDocument };
    for (const auto& s : sequences) {
        for (Order order :
             {Order::DocumentFirst, Order::NodesFirst, Order::NodesLastToFirstThenDocument}) {
            SCOPED_TRACE(testing::Message() << s.name << ", order " << static_cast<int>(order));
            auto doc = std::make_unique<xml::Document>();
            Nodes kept = s.build(*doc);
            ASSERT_EQ(kept.size(), s.xml.size());
            if (order == Order::DocumentFirst)
                doc.reset();
            for (size_t i = 0; i < kept.size(); ++i)
                EXPECT_EQ(Described(kept[i]), s.xml[i]);
            if (order == Order::NodesLastToFirstThenDocument)
                while (!kept.empty())
                    kept.pop_back();
            kept.clear();
            doc.reset();
        }
    }
}

}  // namespace
