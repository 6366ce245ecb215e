// The link properties as the add-ins write them into a document, for the tests of the files the
// simulated hosts keep: an existing property gets the new value, a missing one is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/variant.h"
#include "platform/office/host.h"

namespace office_fixture {

// The server, then the first `idCount` of the seven ids, numbered from `first` on.
inline void WriteLinkProperties(office::Document& doc, const std::string& server, int32_t first,
                                size_t idCount = 7) {
    auto props = doc.CustomDocumentProperties();
    auto set = [&](const char* name, int32_t type, const com::Variant& value) {
        for (int32_t i = 1; i <= props->Count(); ++i)
            if (props->Item(i)->Name() == name)
                return props->Item(i)->SetValue(value);
        props->Add(name, false, type, value);
    };
    set("TLX_SYS_Server", office::msoPropertyTypeString, server);
    const char* ids[] = {"TLX_SYS_ProjectID",        "TLX_SYS_DeliverableID",
                         "TLX_SYS_ActivityID",       "TLX_SYS_RelatedFileID",
                         "TLX_SYS_GateDocumentID",   "NORVALE_MSExcelReportID",
                         "TLX_SYS_TemplateLibraryID"};
    for (size_t i = 0; i < idCount && i < std::size(ids); ++i)
        set(ids[i], office::msoPropertyTypeNumber, first++);
}

}  // namespace office_fixture
