/*
 * Reads and writes the custom properties that link a host document to its server target, and
 * answers questions about the host's state. WriteDocumentProperties snapshots the eight link
 * names, writes them one by one through SetDocumentProperty and, on failure, restores the snapshot
 * before raising again. GetDocumentProperty and HasDocumentProperty swallow every error.
 * CanWriteDocumentProperties, IsExcelCellBeingEdited and GetDocumentAuthor let host errors
 * through. g_oExcelFileNew and g_oWordDoc persist between calls.
 */
#include "Common/DocumentProperties.h"

#include <optional>
#include <vector>

#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {

namespace {

// Excel's File > New command, once found.
std::shared_ptr<office::CommandBarControl> g_oExcelFileNew;

// Null when the host has no current document, which the callers treat as having no properties.
std::shared_ptr<office::DocumentProperties> CustomProperties(
    const std::shared_ptr<office::Application>& oApp) {
    auto doc = HostDocumentsOf(oApp).Current(oApp);
    return doc ? doc->CustomDocumentProperties() : nullptr;
}

}  // namespace

bool CanWriteDocumentProperties(const std::shared_ptr<office::Application>& oApp) {
    switch (HostOf(oApp)) {
        case HostKind::Excel:
        case HostKind::PowerPoint:
            return true;
        case HostKind::Word: {
            auto word = AsWord(oApp);
            if (word->Documents()->Count() > 0) {
                // A g_oWordDoc that is already set is checked as it stands, not replaced by the
                // active document.
                if (!g_oWordDoc)
                    g_oWordDoc = word->ActiveDocument();
                if (g_oWordDoc->Kind() == office::wdDocumentEmail)
                    return false;
            }
            // Reached with no document open or with a document that is not mail; a mail document
            // already answered false above.
            return word->Visible();
        }
        default:
            return false;
    }
}

bool IsDocumentOpen(const std::shared_ptr<office::Application>& oApp) {
    try {
        return HostDocumentsOf(oApp).OpenCount(oApp) > 0;
    } catch (...) {
        return false;
    }
}

bool IsExcelCellBeingEdited(const std::shared_ptr<office::Application>& oApp) {
    // The search runs only while nothing is cached. A failed search returns false and is tried
    // again on the next call; a command that was found is reused from then on.
    if (!g_oExcelFileNew) {
        auto bar = AsExcel(oApp)->CommandBars()->Item("Worksheet Menu Bar");
        auto controls = bar->Controls();
        std::shared_ptr<office::CommandBarControl> fileMenu;
        for (int32_t i = 1, n = controls->Count(); i <= n && !fileMenu; ++i) {
            auto c = controls->Item(i);
            if (c->Id() == kFileMenuControlId)
                fileMenu = c;
        }
        if (fileMenu) {
            auto popup = com::Query<office::CommandBarPopup>(com::AsUnknown(fileMenu));
            // The File control needs to be a popup to have sub-controls; anything else raises to
            // the caller.
            if (!popup)
                com::Raise(com::kMethodNotSupported);
            auto items = popup->Controls();
            for (int32_t i = 1, n = items->Count(); i <= n && !g_oExcelFileNew; ++i) {
                auto c = items->Item(i);
                if (c->Id() == kFileNewControlId)
                    g_oExcelFileNew = c;
            }
        }
    }
    if (!g_oExcelFileNew)
        return false;
    // Excel disables File > New while a cell is in edit mode, so a disabled command means a cell
    // is being edited.
    return !g_oExcelFileNew->Enabled();
}

void SetDocumentProperty(const std::shared_ptr<office::DocumentProperties>& oProps,
                         const std::string& sName, const com::Variant& vValue, int32_t lType,
                         const std::shared_ptr<office::Application>& oApp) {
    if (!oProps)
        com::Raise(com::kObjectRequired);
    bool found = false;
    // The loop does not stop at the first match, so every duplicate of the name gets the value.
    for (int32_t i = 1, n = oProps->Count(); i <= n; ++i) {
        auto prop = oProps->Item(i);
        if (prop->Name() == sName) {
            prop->SetValue(vValue);
            found = true;
        }
    }
    if (!found)
        oProps->Add(sName, false, lType, vValue);
    if (HostOf(oApp) == HostKind::Excel && HostVersion(oApp) > 11)
        AsExcel(oApp)->ActiveWorkbook()->SetSaved(false);
}

void WriteDocumentProperties(const std::shared_ptr<office::Application>& oApp,
                             const std::string& sServerURL, int32_t lProjectID,
                             int32_t lDeliverableID, int32_t lActivityID, int32_t lRelatedDocID,
                             int32_t lGateDocumentID, int32_t lReportID,
                             int32_t lTemplateLibraryID) {
    auto props = CustomProperties(oApp);
    // links and types are parallel: entry k of one belongs to entry k of the other, so both have
    // to change together.
    const std::pair<const char*, com::Variant> links[] = {
        {"TLX_SYS_Server", sServerURL},
        {"TLX_SYS_ProjectID", lProjectID},
        {"TLX_SYS_DeliverableID", lDeliverableID},
        {"TLX_SYS_ActivityID", lActivityID},
        {"TLX_SYS_RelatedFileID", lRelatedDocID},
        {"TLX_SYS_GateDocumentID", lGateDocumentID},
        {"NORVALE_MSExcelReportID", lReportID},
        {"TLX_SYS_TemplateLibraryID", lTemplateLibraryID},
    };
    const int32_t types[] = {office::msoPropertyTypeString, office::msoPropertyTypeNumber,
                             office::msoPropertyTypeNumber, office::msoPropertyTypeNumber,
                             office::msoPropertyTypeNumber, office::msoPropertyTypeNumber,
                             office::msoPropertyTypeNumber, office::msoPropertyTypeNumber};

    // What the document holds now, so that a write that fails part-way can be undone.
    struct Before {
        bool existed = false;
        std::vector<com::Variant> values;  // of every property of that name, in order
    };
    std::vector<Before> before;
    // With no collection nothing is recorded. The first SetDocumentProperty then raises for the
    // null collection, before is empty, and the restore loop runs zero times.
    if (props) {
        std::vector<std::pair<std::string, com::Variant>> held;
        // The collection is read once; each link name then gathers every value stored under it, in
        // collection order.
        for (int32_t i = 1, n = props->Count(); i <= n; ++i) {
            auto p = props->Item(i);
            held.emplace_back(p->Name(), p->Value());
        }
        for (const auto& [name, value] : links) {
            Before b;
            for (const auto& [n, v] : held)
                if (n == name) {
                    b.existed = true;
                    b.values.push_back(v);
                }
            before.push_back(std::move(b));
        }
    }

    size_t written = 0;
    try {
        for (; written < std::size(links); ++written)
            SetDocumentProperty(props, links[written].first, links[written].second, types[written],
                                oApp);
    } catch (...) {
        // Put back every property this call may have touched, the failing one included.
        for (size_t k = 0; k <= written && k < before.size(); ++k) {
            com::IgnoreErrors([&] {
                const std::string name = links[k].first;
                size_t seen = 0;
                // Walking backwards means a Delete never shifts the indices that are still to be
                // visited.
                for (int32_t i = props->Count(); i >= 1; --i) {
                    auto p = props->Item(i);
                    if (p->Name() != name)
                        continue;
                    // A name that did not exist before was added by this call, so every property
                    // with that name is deleted.
                    if (!before[k].existed) {
                        p->Delete();
                        continue;
                    }
                    ++seen;
                    // Counting matches from the end pairs the last property with the last saved
                    // value. With saved values [a, b], the later property gets b (seen 1, at 1)
                    // and the earlier gets a (seen 2, at 0); any extra matches all take the first
                    // value.
                    size_t at =
                        before[k].values.size() >= seen ? before[k].values.size() - seen : 0;
                    p->SetValue(before[k].values[at]);
                }
            });
        }
        throw;
    }
}

std::string GetDocumentProperty(const std::shared_ptr<office::Application>& oApp,
                                const std::string& sName) {
    try {
        auto props = CustomProperties(oApp);
        if (!props)
            return {};
        // Any error here, from Item or from the text conversion, gives "".
        return com::CStr(props->Item(sName)->Value());
    } catch (...) {
        return {};
    }
}

bool HasDocumentProperty(const std::shared_ptr<office::Application>& oApp,
                         const std::string& sName) {
    try {
        auto props = CustomProperties(oApp);
        if (!props)
            return false;
        // A property that exists with an empty value counts as absent.
        return !com::CStr(props->Item(sName)->Value()).empty();
    } catch (...) {
        return false;
    }
}

void MarkDocumentUnsaved(const std::shared_ptr<office::Application>& oApp) {
    if (auto doc = HostDocumentsOf(oApp).Current(oApp))
        doc->SetSaved(false);
}

std::string GetDocumentAuthor(const std::shared_ptr<office::Application>& oApp) {
    auto doc = HostDocumentsOf(oApp).Current(oApp);
    if (!doc)
        return {};
    // There is no catch here, so an error from the built-in properties reaches the caller.
    return com::CStr(doc->BuiltinDocumentProperties()->Item("Author")->Value());
}

}  // namespace wiro
