/*
 * Builds the customUI XML of the ribbon and of the save-to entries, and defines the property bag
 * that describes one ribbon button. BuildRibbonXmlSkeleton creates the customUI and ribbon nodes
 * plus, on request, the tabs node and either a backstage node or an office menu. BuildRibbonXML
 * fills these nodes from m_captions. AddRibbonButton writes a CRbnBtnInfo as a button element and
 * then clears it for the next button. Every element is created in g_sCustomUINamespace.
 */
#include "Commands/RibbonXml.h"

#include "Commands/CAddInMenus.h"
#include "Common/CTraceLog.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DocumentProperties.h"
#include "Common/ErrorHandling.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {

namespace {

// The namespace the shared tab's qualified ids live in, so that other add-ins declaring it
// share the tab.
constexpr const char* kSharedNamespace = "VantoraNameSpace";
// From this host version on the save commands sit in a backstage tab, before it in the office
// menu.
constexpr double kBackstageVersion = 14;

void CheckProperty(_CRbnBtnInfo::Property property) {
    // Property values index m_values directly, so anything outside 0 to kPropertyCount-1 raises
    // invalid procedure call before the access.
    if (property < 0 || property >= _CRbnBtnInfo::kPropertyCount)
        com::Raise(com::kInvalidProcedureCall, "CRbnBtnInfo");
}

// A label shown as a control's caption: "&" would mark an access key, "&&" shows it.
std::string Doubled(const std::string& caption) {
    return Replace(caption, "&", "&&");
}

xml::Node Append(xml::Document& doc, xml::Node& parent, const std::string& name) {
    // Each node is appended as the last child, so siblings appear in the order of the calls.
    return parent.AppendChild(doc.CreateNode(xml::NODE_ELEMENT, name, g_sCustomUINamespace));
}

}  // namespace

std::string CRbnBtnInfo::Get(Property property) const {
    CheckProperty(property);
    return m_values[property];
}

void CRbnBtnInfo::Let(Property property, const std::string& value) {
    CheckProperty(property);
    m_values[property] = value;
}

void CRbnBtnInfo::Clear() {
    // Clears only the nine properties listed; the others keep their values until Let overwrites
    // them.
    for (Property p : {Description, ID, GetEnabled, GetLabel, GetSupertip, GetScreentip, ImageMso,
                       OnAction, Size})
        m_values[p].clear();
}

com::ClassInfo CRbnBtnInfoClass(const std::string& libraryName, const com::GUID& clsid) {
    std::string progId = libraryName + ".CRbnBtnInfo";
    // The factory makes a new instance on each creation, and the ProgID is the library name
    // followed by ".CRbnBtnInfo".
    return com::ClassInfo{clsid, progId, progId,
                          [] { return com::AsUnknown(std::make_shared<CRbnBtnInfo>()); }};
}

RibbonSkeleton BuildRibbonXmlSkeleton(const std::shared_ptr<office::Application>& oApp,
                                      xml::Document& oDoc, bool bSharedNamespace,
                                      bool bLoadCallback, bool bBackstageOrMenu, bool bTabs) {
    RibbonSkeleton skeleton;
    // Appended directly to the document, so customUI is the root element.
    skeleton.customUI = Append(oDoc, oDoc, "customUI");
    if (bSharedNamespace)
        skeleton.customUI.SetAttribute("xmlns:a", kSharedNamespace);
    if (bLoadCallback)
        skeleton.customUI.SetAttribute("onLoad", "onLoad");
    xml::Node ribbon = Append(oDoc, skeleton.customUI, "ribbon");
    if (bBackstageOrMenu) {
        // At host version 14 or later the node is customUI/backstage; below that it is
        // ribbon/officeMenu/menu. Example: version 12 gives the menu.
        if (HostVersion(oApp) >= kBackstageVersion) {
            skeleton.backstageOrMenu = Append(oDoc, skeleton.customUI, "backstage");
        } else {
            xml::Node officeMenu = Append(oDoc, ribbon, "officeMenu");
            skeleton.backstageOrMenu = Append(oDoc, officeMenu, "menu");
        }
    }
    if (bTabs)
        skeleton.tabs = Append(oDoc, ribbon, "tabs");
    return skeleton;
}

void AddRibbonButton(xml::Document& oDoc, xml::Node& oParent, _CRbnBtnInfo& oBtnInfo) {
    using P = _CRbnBtnInfo::Property;
    // Attributes are always written in this fixed order, whatever order Let was called in.
    static const std::pair<P, const char*> kAttributes[] = {
        {P::ID, "id"},
        {P::Label, "label"},
        {P::ImageMso, "imageMso"},
        {P::Description, "description"},
        {P::Screentip, "screentip"},
        {P::Supertip, "supertip"},
        {P::GetEnabled, "getEnabled"},
        {P::GetLabel, "getLabel"},
        {P::GetScreentip, "getScreentip"},
        {P::GetSupertip, "getSupertip"},
        {P::OnAction, "onAction"},
        {P::Size, "size"},
    };
    xml::Node button = Append(oDoc, oParent, "button");
    for (const auto& [property, attribute] : kAttributes) {
        std::string value = oBtnInfo.Get(property);
        // Empty properties are left out, so a button carries only the attributes that were set.
        if (!value.empty())
            button.SetAttribute(attribute, value);
    }
    // Clearing after writing keeps this button's values, for the properties Clear covers, from
    // carrying into the next button built from the same bag.
    oBtnInfo.Clear();
}

std::string CAddInMenus::GetOfficeRibbonXML() noexcept {
    return BuildRibbonXML(false);
}

std::string CAddInMenus::GetOutlookRibbonXML() noexcept {
    return BuildRibbonXML(true);
}

std::string CAddInMenus::BuildRibbonXML(bool bOutlook) noexcept {
    const std::string sEventName =
        bOutlook ? "CAddInMenus.GetOutlookRibbonXML" : "CAddInMenus.GetOfficeRibbonXML";
    std::string result;
    try {
        TraceEventStart(sEventName);
        using P = _CRbnBtnInfo::Property;
        auto info = std::make_shared<CRbnBtnInfo>();
        xml::Document doc;
        const UICaptions& c = m_captions;
        RibbonSkeleton skeleton =
            BuildRibbonXmlSkeleton(m_oApplication, doc, !bOutlook, !bOutlook, true, true);

        // Uses the same version test as the skeleton, so the node filled here is the backstage
        // node from version 14 on and the office menu before it.
        if (HostVersion(m_oApplication) >= kBackstageVersion) {
            xml::Node tab = Append(doc, skeleton.backstageOrMenu, "tab");
            tab.SetAttribute("id", "TabSaveToVantora");
            tab.SetAttribute("label", Doubled(c.m_sSaveToCaption));
            // Places the backstage tab right after the built-in Print tab.
            tab.SetAttribute("insertAfterMso", "TabPrint");
            xml::Node firstColumn = Append(doc, tab, "firstColumn");
            xml::Node taskGroup = Append(doc, firstColumn, "taskGroup");
            taskGroup.SetAttribute("id", "TaskGroupSaveToVantora");
            taskGroup.SetAttribute("label", " ");
            xml::Node category = Append(doc, taskGroup, "category");
            category.SetAttribute("id", "CategorySaveToVantora");
            category.SetAttribute("label", c.m_sSaveBackCaption);
            auto task = [&](const char* id, const std::string& label, const char* image) {
                xml::Node node = Append(doc, category, "task");
                node.SetAttribute("id", id);
                node.SetAttribute("label", label);
                node.SetAttribute("imageMso", image);
                // All tasks share one callback, and RibbonHandler2 tells them apart by their ids
                // ("DelivAct", "Related", "GateDoc").
                node.SetAttribute("onAction", "RibbonHandler");
                node.SetAttribute("isDefinitive", "true");
            };
            task("DelivAct", c.m_sSaveAsDelivActTaskCaption, "MasterDocument");
            task("Related", "Save as Related Document", "ReviewCompareMenu");
            task("GateDoc", c.m_sSaveAsGateDocTaskCaption, "MasterDocument");
        } else {
            xml::Node& menu = skeleton.backstageOrMenu;
            menu.SetAttribute("id", "SaveToVantora");
            // Places the menu right after the built-in Save As menu.
            menu.SetAttribute("insertAfterMso", "FileSaveAsMenu");
            menu.SetAttribute("label", Doubled(c.m_sSaveToCaption));
            menu.SetAttribute("imageMso", "SaveAndClose");
            menu.SetAttribute("title", Doubled(c.m_sSaveBackTitle));
            menu.SetAttribute("visible", "true");
            menu.SetAttribute("enabled", "true");
            menu.SetAttribute("itemSize", "large");
            auto button = [&](const char* id, const std::string& label, const char* image,
                              const std::string& description) {
                info->Let(P::ID, id);
                info->Let(P::Label, Doubled(label));
                info->Let(P::ImageMso, image);
                info->Let(P::Description, description);
                info->Let(P::OnAction, "RibbonHandler");
                AddRibbonButton(doc, menu, *info);
            };
            button("DelivAct", c.m_sSaveAsDelivActCaption, "MasterDocument",
                   c.m_sDelivActDescription);
            button("Related", "Save as Related Document...", "ReviewCompareMenu",
                   c.m_sRelatedDescription);
            button("GateDoc", c.m_sSaveAsGateDocCaption, "MasterDocument", c.m_sGateDocDescription);
        }

        // The shared tab with the help menu. Outlook's ids are plain: its XML does not declare
        // the shared namespace.
        const char* idName = bOutlook ? "id" : "idQ";
        // Outside Outlook the ids are qualified: for example "VantoraOffice" is written as
        // idQ="a:VantoraOffice".
        auto id = [&](const std::string& name) { return bOutlook ? name : "a:" + name; };
        xml::Node tab = Append(doc, skeleton.tabs, "tab");
        tab.SetAttribute(idName, id("VantoraOffice"));
        tab.SetAttribute("label", Doubled(c.m_sTabCaption));
        xml::Node group = Append(doc, tab, "group");
        group.SetAttribute(idName, id("MSHelp"));
        group.SetAttribute("label", Doubled(c.m_sHelpGroupCaption));
        // Outlook's XML has no qualified ids, so it gets no insertAfterQ position.
        if (!bOutlook)
            group.SetAttribute("insertAfterQ", "a:GoToVantora");
        group.SetAttribute("supertip", c.m_sHelpMenuCaption);
        xml::Node menu = Append(doc, group, "menu");
        menu.SetAttribute(idName, id("VantoraHelp"));
        menu.SetAttribute("label", Doubled(c.m_sHelpMenuCaption));
        menu.SetAttribute("imageMso", "FunctionsLogicalInsertGallery");
        menu.SetAttribute("size", "large");
        auto helpButton = [&](const char* buttonId, const std::string& label, const char* image,
                              const char* screentip, const std::string& supertip) {
            info->Let(P::ID, buttonId);
            info->Let(P::Label, Doubled(label));
            info->Let(P::ImageMso, image);
            info->Let(P::Screentip, screentip);
            info->Let(P::Supertip, supertip);
            info->Let(P::OnAction, "RibbonHandler");
            AddRibbonButton(doc, menu, *info);
        };
        helpButton("VantoraOfficeHelp", c.m_sHelpButtonCaption, "Help", "MS Office Add-in Help",
                   c.m_sHelpSupertip);
        helpButton("AboutVantoraOffice", c.m_sAboutButtonCaption, "Info", "About MS Office Add-in",
                   c.m_sAboutSupertip);

        // Only a fully built document is serialized; an error anywhere above leaves `result`
        // empty.
        result = doc.Xml();
    } catch (...) {
        HandleError();
        // Clearing here means a failure always returns the empty string.
        result.clear();
    }
    com::IgnoreErrors([&] { TraceEventEnd(sEventName); });
    return result;
}

}  // namespace wiro
