// The dialog launchers: each opens one save dialog for the busy form and returns when the
// dialog has closed and been unloaded.
//
// Before the dialog, each refreshes the custom names from the server on the first save of the
// library's life, renews the menu and ribbon captions from them, and asks the server whether
// the dialog's Publish box starts ticked. None catches an error: a failure before the dialog is
// shown means no dialog, and the error reaches the busy form, which reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/office/host.h"

namespace wiro {

// frmSaveAssignment: a new version of a deliverable or activity.
void ShowSaveAssignmentDialog(const std::string& sServerURL, int32_t lDeliverableID,
                              int32_t lActivityID, int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector);
// frmSaveGateDoc: a new version of a gate document.
void ShowSaveGateDocDialog(const std::string& sServerURL, int32_t lGateDocID, int32_t lProjectID,
                           const std::shared_ptr<office::Application>& oApplication,
                           const std::shared_ptr<office::Inspector>& oOutlookInspector);
// frmSaveRelatedDoc: a related document (0 or less: a new one in the project).
void ShowSaveRelatedDocDialog(const std::string& sServerURL, int32_t lRelatedDocID,
                              int32_t lProjectID,
                              const std::shared_ptr<office::Application>& oApplication,
                              const std::shared_ptr<office::Inspector>& oOutlookInspector);

}  // namespace wiro
