// The document's own event macros, which the save dialogs run around an upload: whether they
// may run, and running them before the upload and after the server has recorded it. Everything
// runs on the host's user-interface thread.
#pragma once

#include <memory>
#include <string>

#include "platform/office/host.h"

namespace wiro {

// The macros a document may hold in its module "TLXEvents".
inline constexpr const char* kBeforeSaveMacro = "TLXEvents.TLXBeforeSave";
inline constexpr const char* kAfterSaveMacro = "TLXEvents.TLXAfterSave";
// The document's own switch (a text read as a Boolean) and the server's (only "1" allows).
inline constexpr const char* kDoEventsProperty = "TLX_SYS_DoEvents";
inline constexpr const char* kClientEventsToken = "EnableWIROClientEvents";

// Whether the event macros may run for the host's current document; a dialog asks once, in
// its Form_Load. The document's property "TLX_SYS_DoEvents", when set, decides first;
// without it Word of major version 10 says no and every other host yes. A first yes still
// needs the server's token "EnableWIROClientEvents" to be exactly "1". Errors (a version text
// that is no number, custom names not created) reach the caller.
bool AreClientEventsEnabled(const std::shared_ptr<office::Application>& oApp);

// Runs the document's "TLXEvents.TLXBeforeSave" / "TLXEvents.TLXAfterSave" through the host's
// Run (PowerPoint: qualified with the active presentation's name, "Plan.pptm!TLXEvents...").
// Never fails: a missing macro, a host without Run or an error inside the macro is passed over.
void RunBeforeSaveMacro(const std::shared_ptr<office::Application>& oApp) noexcept;
void RunAfterSaveMacro(const std::shared_ptr<office::Application>& oApp) noexcept;

}  // namespace wiro
