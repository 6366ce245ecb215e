// The property side of the host document adapter: which host the add-in runs in, whether a
// document is open, whether Excel is editing a cell, and the custom document properties
// that link a document to its target on the server (the link properties).
//
// Every routine takes the host application as the connection class handed it; the host and
// its current document are told as HostAccess tells them (Word's is g_oWordDoc).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/variant.h"
#include "platform/office/host.h"

namespace wiro {

// True when link properties may be written to the current document: Excel and PowerPoint
// always, Word unless the document is an e-mail message (then its Visible state), never
// Outlook or another host. Fills g_oWordDoc from the active document when it is empty and
// Word has a document open. Host errors reach the caller.
bool CanWriteDocumentProperties(const std::shared_ptr<office::Application>& oApp);

// True when the host has a document to save (always in Outlook). Never raises.
bool IsDocumentOpen(const std::shared_ptr<office::Application>& oApp);

// True while Excel edits a cell, told by its disabled File > New command on the
// "Worksheet Menu Bar". The command, once found, is remembered for the library's life.
bool IsExcelCellBeingEdited(const std::shared_ptr<office::Application>& oApp);

// Writes the eight link properties, in their order, into the current document. When one of
// them fails, the properties already written are put back as they were and the error is
// raised: the document never names a mixed target.
void WriteDocumentProperties(const std::shared_ptr<office::Application>& oApp,
                             const std::string& sServerURL, int32_t lProjectID,
                             int32_t lDeliverableID, int32_t lActivityID, int32_t lRelatedDocID,
                             int32_t lGateDocumentID, int32_t lReportID,
                             int32_t lTemplateLibraryID);

// Sets the value of every property of the collection named exactly `sName`, or adds it with
// `lType` when none is; then marks Excel's active workbook unsaved from Excel 2007 on.
void SetDocumentProperty(const std::shared_ptr<office::DocumentProperties>& oProps,
                         const std::string& sName, const com::Variant& vValue, int32_t lType,
                         const std::shared_ptr<office::Application>& oApp);

// The current document's custom property as text; "" when absent or on any error.
std::string GetDocumentProperty(const std::shared_ptr<office::Application>& oApp,
                                const std::string& sName);

// True when the current document's custom property exists with a non-empty value.
bool HasDocumentProperty(const std::shared_ptr<office::Application>& oApp,
                         const std::string& sName);

// Marks the current document changed, so that the next Save writes it.
void MarkDocumentUnsaved(const std::shared_ptr<office::Application>& oApp);

// The current document's built-in "Author"; "" in Outlook and other hosts.
std::string GetDocumentAuthor(const std::shared_ptr<office::Application>& oApp);

}  // namespace wiro
