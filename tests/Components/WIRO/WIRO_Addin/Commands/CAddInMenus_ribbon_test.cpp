// The customUI XML of the ribbon and backstage, compared with expected files (golden/) for each
// host and version, with the default names and with names holding "&" and "<"; the button
// record; the redraw request; a build that fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Commands/CAddInMenus.h"
#include "Commands/RibbonXml.h"
#include "Commands_support.h"
#include "Common/Globals.h"
#include "platform/office/simulated.h"
#include "platform/xml/dom.h"

using wiro::g_oAddInMenus;

namespace {

using wiro::kCustomUI2006;
using wiro::kCustomUI2009;

// VZ_SOURCE_DIR is a compile-time definition of the source root. The expected files sit beside
// this test.
std::string GoldenPath(const std::string& name) {
    return std::string(VZ_SOURCE_DIR) + "/tests/Components/WIRO/WIRO_Addin/Commands/golden/" + name;
}

// Read in binary mode so the CR LF line ends compare as written. A file that cannot be opened
// gives an empty text, so the comparison fails rather than raising.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Any host name other than Excel, Word or PowerPoint gives Outlook.
std::shared_ptr<office::Application> MakeHost(const std::string& host, const std::string& version) {
    std::shared_ptr<com::IUnknown> app;
    if (host == "Excel")
        app = com::AsUnknown(office::SimulatedExcel::Create(version));
    else if (host == "Word")
        app = com::AsUnknown(office::SimulatedWord::Create(version));
    else if (host == "PowerPoint")
        app = com::AsUnknown(office::SimulatedPowerPoint::Create(version));
    else
        app = com::AsUnknown(office::SimulatedOutlook::Create(version));
    return com::Query<office::Application>(app);
}

class RibbonTest : public ::testing::Test {
  protected:
    // Connects the menu manager to a host as the connection class does: the namespace by the
    // host's version first.
    void Connect(const std::string& host, const std::string& version) {
        // For example "12.0" selects the 2006 namespace, while "14.0" and "16.0" select the 2009
        // one.
        wiro::g_sCustomUINamespace = std::stod(version) >= 14 ? kCustomUI2009 : kCustomUI2006;
        app_ = MakeHost(host, version);
        g_oAddInMenus->set_Application(app_);
    }
    // Outlook has its own builder; the other three hosts share one.
    std::string Xml(const std::string& host) {
        return host == "Outlook" ? g_oAddInMenus->GetOutlookRibbonXML()
                                 : g_oAddInMenus->GetOfficeRibbonXML();
    }

    testsupport::CommandsEnvironment env_;
    std::shared_ptr<office::Application> app_;
};

TEST_F(RibbonTest, DocumentsMatchTheExpectedFiles) {
    struct Case {
        const char* host;
        const char* version;
        const char* golden;  // <kind>-<office menu or backstage>
    };
    const Case cases[] = {
        {"Excel", "12.0", "office-menu"},           {"Word", "12.0", "office-menu"},
        {"PowerPoint", "12.0", "office-menu"},      {"Excel", "14.0", "office-backstage"},
        {"Word", "14.0", "office-backstage"},       {"PowerPoint", "14.0", "office-backstage"},
        {"Excel", "16.0", "office-backstage"},      {"Word", "16.0", "office-backstage"},
        {"PowerPoint", "16.0", "office-backstage"}, {"Outlook", "12.0", "outlook-menu"},
        {"Outlook", "14.0", "outlook-backstage"},
    };
    // When VZ_UPDATE_GOLDEN is set, each expected file is first rewritten with the current output,
    // so the comparison that follows passes.
    const bool update = std::getenv("VZ_UPDATE_GOLDEN") != nullptr;
    // The default names run first, then the custom ones. The names stay set once given, and the
    // captions are built again for each pass.
    for (bool custom : {false, true}) {
        if (custom) {
            env_.SetCustomName("Vantora", "R&D <Hub>");
            env_.SetCustomName("Deliverable", "Work & Package");
            env_.SetCustomName("Activity", "<Task>");
            env_.SetCustomName("Gate Document", "Gate & Paper");
        }
        g_oAddInMenus->SetUICaptions();
        for (const Case& c : cases) {
            // For example "office-backstage-custom.xml".
            std::string file = std::string(c.golden) + (custom ? "-custom" : "-default") + ".xml";
            SCOPED_TRACE(std::string(c.host) + " " + c.version + ": " + file);
            Connect(c.host, c.version);
            std::string xml = Xml(c.host);
            if (update)
                std::ofstream(GoldenPath(file), std::ios::binary) << xml;
            EXPECT_EQ(xml, ReadFile(GoldenPath(file)));

            // Parsed back: the root, its namespaces, and the texts as they were put in.
            xml::Document doc;
            // Loading fails on text that is not well-formed, which proves the escaping of names
            // holding "&" and "<".
            ASSERT_TRUE(doc.LoadXML(xml)) << doc.GetParseError().reason;
            xml::Node root = doc.DocumentElement();
            EXPECT_EQ(root.NodeName(), "customUI");
            EXPECT_EQ(root.NamespaceURI(), wiro::g_sCustomUINamespace);
            bool outlook = std::string(c.host) == "Outlook";
            // Only the Outlook root lacks both the "xmlns:a" declaration and onLoad. GetAttribute
            // counts a namespace declaration as an attribute.
            EXPECT_EQ(root.GetAttribute("xmlns:a").IsNull(), outlook);
            EXPECT_EQ(root.GetAttribute("onLoad").IsNull(), outlook);
            // XPath 1.0 matches a name without a prefix only to elements in no namespace. The
            // customUI elements sit in a default namespace, so they are reached through a prefix
            // bound to it.
            doc.SetProperty("SelectionNamespaces", "xmlns:c='" + wiro::g_sCustomUINamespace + "'");
            xml::Node tab = doc.SelectSingleNode("/c:customUI/c:ribbon/c:tabs/c:tab");
            ASSERT_TRUE(tab);
            // After parsing, the custom label reads "R&&D <Hub>": the ampersand is doubled inside
            // the label itself, and the "<" was escaped in the text and restored by the parser.
            EXPECT_EQ(com::CStr(tab.GetAttribute("label")), custom ? "R&&D <Hub>" : "Vantora");
            xml::Node deliv = doc.SelectSingleNode("//*[@id='DelivAct']");
            ASSERT_TRUE(deliv);
            // From version 14 the deliverable command is a backstage task; in version 12 it is a
            // button of the office menu.
            EXPECT_EQ(deliv.BaseName(), std::stod(c.version) >= 14 ? "task" : "button");
        }
    }
}

// Clear empties every text except Label, Screentip and Supertip.
TEST_F(RibbonTest, TheButtonRecordKeepsLabelAndTipsAcrossClear) {
    auto info = std::make_shared<wiro::CRbnBtnInfo>();
    using P = wiro::_CRbnBtnInfo::Property;
    // A new record answers "" for every property.
    for (int p = 0; p < P::kPropertyCount; ++p)
        EXPECT_EQ(info->Get(static_cast<P>(p)), "");
    for (int p = 0; p < P::kPropertyCount; ++p)
        info->Let(static_cast<P>(p), "v" + std::to_string(p));
    info->Clear();
    for (int p = 0; p < P::kPropertyCount; ++p) {
        bool kept = p == P::Label || p == P::Screentip || p == P::Supertip;
        EXPECT_EQ(info->Get(static_cast<P>(p)), kept ? "v" + std::to_string(p) : "") << p;
    }
}

// The attributes follow a fixed order of their own, not the order of the properties: description
// comes after imageMso, and getScreentip before getSupertip.
TEST_F(RibbonTest, AButtonGetsAnAttributeForEachTextThatIsNotEmpty) {
    wiro::g_sCustomUINamespace = kCustomUI2009;
    xml::Document doc;
    // The root is created in the 2009 namespace, so it serialises with a default xmlns declaration
    // and its buttons inherit it.
    xml::Node parent = doc.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, "menu", kCustomUI2009));
    using P = wiro::_CRbnBtnInfo::Property;
    wiro::CRbnBtnInfo info;
    const char* names[] = {"ID",           "Label",      "ImageMso",    "Screentip",
                           "Supertip",     "GetEnabled", "GetLabel",    "GetSupertip",
                           "GetScreentip", "OnAction",   "Description", "Size"};
    for (int p = 0; p < P::kPropertyCount; ++p)
        info.Let(static_cast<P>(p), names[p]);
    wiro::AddRibbonButton(doc, parent, info);
    info.Let(P::ID, "second");
    info.Let(P::Label, "");
    // The second button holds only an id, a screentip and a supertip: its label was emptied, and
    // no other text of the record shows.
    wiro::AddRibbonButton(doc, parent, info);
    // A document's Xml ends each top-level node with CR LF.
    EXPECT_EQ(doc.Xml(),
              "<menu xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\">"
              "<button id=\"ID\" label=\"Label\" imageMso=\"ImageMso\" description=\"Description\" "
              "screentip=\"Screentip\" supertip=\"Supertip\" getEnabled=\"GetEnabled\" "
              "getLabel=\"GetLabel\" getScreentip=\"GetScreentip\" getSupertip=\"GetSupertip\" "
              "onAction=\"OnAction\" size=\"Size\"/>"
              "<button id=\"second\" screentip=\"Screentip\" supertip=\"Supertip\"/></menu>\r\n");
}

// With an empty name the tab still gets a label attribute, only an empty one. The menu's label is
// the fixed part "Save to " alone.
TEST_F(RibbonTest, EmptyCaptionsGiveEmptyLabelsOnElementsAndNoneOnButtons) {
    Connect("Word", "12.0");
    env_.SetCustomName("Vantora", "");
    g_oAddInMenus->SetUICaptions();
    xml::Document doc;
    ASSERT_TRUE(doc.LoadXML(g_oAddInMenus->GetOfficeRibbonXML()));
    doc.SetProperty("SelectionNamespaces", std::string("xmlns:c='") + kCustomUI2006 + "'");
    xml::Node tab = doc.SelectSingleNode("//c:tabs/c:tab");
    EXPECT_EQ(com::CStr(tab.GetAttribute("label")), "");
    // IsNull tells a present but empty attribute from a missing one.
    EXPECT_FALSE(tab.GetAttribute("label").IsNull());
    EXPECT_EQ(
        com::CStr(doc.SelectSingleNode("//c:menu[@id='SaveToVantora']").GetAttribute("label")),
        "Save to ");
}

// A name from the server's cache that holds a control character costs the ribbon nothing: the
// character is left out and every control is there, so the person can still save.
TEST_F(RibbonTest, ANameHoldingAControlCharacterKeepsTheRibbonWhole) {
    // The ESC, BEL and \x01 characters cannot be held in XML 1.0 and are left out of the text; the
    // printable characters between them stay.
    env_.SetCustomName("Vantora", "Van\x1B[2Jtora\a");
    env_.SetCustomName("Deliverable", "Work\x01 Package");
    g_oAddInMenus->SetUICaptions();
    for (const char* host : {"Word", "Outlook"}) {
        SCOPED_TRACE(host);
        Connect(host, "16.0");
        xml::Document doc;
        ASSERT_TRUE(doc.LoadXML(Xml(host))) << doc.GetParseError().reason;
        doc.SetProperty("SelectionNamespaces", std::string("xmlns:c='") + kCustomUI2009 + "'");
        EXPECT_EQ(com::CStr(doc.SelectSingleNode("//c:tabs/c:tab").GetAttribute("label")),
                  "Van[2Jtora");
        // The task label keeps "Work Package" with the control character left out.
        EXPECT_EQ(com::CStr(doc.SelectSingleNode("//c:task[@id='DelivAct']").GetAttribute("label")),
                  "Save as a Work Package or Activity");
        // All five controls that call the ribbon handler are still present after the characters
        // were dropped.
        EXPECT_EQ(doc.SelectNodes("//*[@onAction='RibbonHandler']").Length(), 5);
    }
}

// Before any ribbon is stored, invalidating does nothing but still returns normally, as the two
// leave events in the trace show. Once a ribbon is stored, it is invalidated exactly once.
TEST_F(RibbonTest, InvalidatingAsksTheRibbonOnlyOnceItIsStored) {
    g_oAddInMenus->InvalidateControls();
    auto word = office::SimulatedWord::Create("14.0");
    auto ribbon = std::make_shared<office::SimulatedRibbonUI>(word->State());
    g_oAddInMenus->set_rbnRibbonUI(ribbon);
    g_oAddInMenus->InvalidateControls();
    EXPECT_EQ(ribbon->Invalidations(), 1);
    EXPECT_THAT(env_.TraceEvents(),
                ::testing::Contains("<-- CAddInMenus.InvalidateControls").Times(2));
}

// Reading the host's version fails with error 440. The build reports the description in one
// message box, answers "", and still traces its leave event.
TEST_F(RibbonTest, AFailedBuildIsReportedAndAnswersTheEmptyText) {
    auto word = office::SimulatedWord::Create("14.0");
    word->Faults().FailAlways("Application.Version", 440, "The host went away");
    g_oAddInMenus->set_Application(com::Query<office::Application>(com::AsUnknown(word)));
    env_.UseScript("answer OK");
    EXPECT_EQ(g_oAddInMenus->GetOfficeRibbonXML(), "");
    ASSERT_EQ(env_.user->MessageBoxes().size(), 1u);
    EXPECT_THAT(env_.user->MessageBoxes()[0].Prompt, ::testing::HasSubstr("The host went away"));
    EXPECT_THAT(env_.TraceEvents(), ::testing::Contains("<-- CAddInMenus.GetOfficeRibbonXML"));
}

}  // namespace
