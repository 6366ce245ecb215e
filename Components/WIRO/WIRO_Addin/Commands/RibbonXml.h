// The pieces the customUI XML is built from: the record of one ribbon button's attributes
// (CRbnBtnInfo, a public class of every add-in library), the frame of the document and the
// routine that appends a button.
//
// Every element is created in the namespace g_sCustomUINamespace, so that namespace is the
// document's default one. Attribute values go through the XML library, which escapes them.
#pragma once

#include <memory>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/inproc_server.h"
#include "platform/com/object.h"
#include "platform/office/host.h"
#include "platform/xml/dom.h"

namespace wiro {

// The dual interface of CRbnBtnInfo: twelve read-write texts, in interface order, and Clear.
class _CRbnBtnInfo : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{5B0E7A36-2C1D-4F83-9A4E-7D2F1C6B8E31}");
    enum Property : int {
        ID,
        Label,
        ImageMso,
        Screentip,
        Supertip,
        GetEnabled,
        GetLabel,
        GetSupertip,
        GetScreentip,
        OnAction,
        Description,
        Size,
        kPropertyCount
    };
    virtual std::string Get(Property property) const = 0;
    virtual void Let(Property property, const std::string& value) = 0;
    // Empties every text but Label, Screentip and Supertip, so one record can describe the
    // next button.
    virtual void Clear() = 0;
};

// A new record holds twelve empty texts.
class CRbnBtnInfo : public com::Object<CRbnBtnInfo, _CRbnBtnInfo> {
  public:
    std::string Get(Property property) const override;
    void Let(Property property, const std::string& value) override;
    void Clear() override;

  private:
    std::string m_values[kPropertyCount];
};

// The registration of CRbnBtnInfo in the add-in library `libraryName`, with its class id.
com::ClassInfo CRbnBtnInfoClass(const std::string& libraryName, const com::GUID& clsid);

// The elements BuildRibbonXmlSkeleton answers; nothing where its flag was not set.
struct RibbonSkeleton {
    xml::Node customUI;
    // "backstage" on hosts of version 14 and later, else the "menu" inside "officeMenu".
    xml::Node backstageOrMenu;
    xml::Node tabs;
};

// Builds "customUI" (with "xmlns:a" = "VantoraNameSpace" and "onLoad" = "onLoad" when asked)
// and its "ribbon" in `oDoc`, then the backstage or office menu by the host's version and the
// "tabs", each when its flag is set.
RibbonSkeleton BuildRibbonXmlSkeleton(const std::shared_ptr<office::Application>& oApp,
                                      xml::Document& oDoc, bool bSharedNamespace,
                                      bool bLoadCallback, bool bBackstageOrMenu, bool bTabs);

// Appends a "button" to `oParent` with an attribute for each text of the record that is not
// empty (id, label, imageMso, description, screentip, supertip, getEnabled, getLabel,
// getScreentip, getSupertip, onAction, size), then clears the record.
void AddRibbonButton(xml::Document& oDoc, xml::Node& oParent, _CRbnBtnInfo& oBtnInfo);

}  // namespace wiro
