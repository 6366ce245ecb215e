/*
 * Connects the add-in to Word and keeps g_oWordDoc pointing at the document to work on.
 * WindowActivate, and on version 9 DocumentChange, set it to the active document, and NewDocument
 * sets it to a new e-mail document. DocumentBeforeClose and disconnection clear it. Each menu or
 * ribbon change runs inside KeepingNormalTemplateSaved, which reads the Normal template's Saved
 * flag, runs the step and writes the flag back. Menus exist only at version 11 or lower; later
 * versions invalidate ribbon controls instead.
 */
#include "Word/Connect.h"

#include "Commands/CAddInMenus.h"
#include "Common/DocumentProperties.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {
namespace {

// Word's error when it has no active document.
constexpr int32_t kNoActiveDocument = 4248;

}  // namespace

void Connect::KeepHost(const com::ObjectPtr& application) {
    auto word = com::Query<office::WordApplication>(application);
    if (!word)
        com::Raise(com::kTypeMismatch);
    m_oWordApp = word;
    m_lEventsCookie = word->Advise(EventSink<Connect, office::WordApplicationEvents>());
}

double Connect::KeptHostVersion() {
    if (!m_oWordApp)
        com::Raise(com::kObjectVariableNotSet);
    return HostVersion(m_oWordApp->Version());
}

// No null check here: every caller runs inside KeepingNormalTemplateSaved, which has already
// checked m_oWordApp.
std::shared_ptr<office::CommandBar> Connect::MenuBar() {
    return Bar(m_oWordApp->CommandBars(), "Menu Bar");
}

void Connect::KeepingNormalTemplateSaved(const std::function<void()>& step) {
    if (!m_oWordApp)
        com::Raise(com::kObjectVariableNotSet);
    // If the flag is true and the step marks the template changed, writing true back clears that
    // mark.
    const bool saved = m_oWordApp->NormalTemplate()->Saved();
    step();
    m_oWordApp->NormalTemplate()->SetSaved(saved);
}

void Connect::AddMenusAtStartup() {
    KeepingNormalTemplateSaved([&] {
        if (KeptHostVersion() <= 11)
            g_oAddInMenus->CreateMenus(MenuBar());
    });
}

void Connect::OnDisconnection(int32_t /*RemoveMode*/, const std::vector<com::Variant>& /*custom*/) {
    RunDisconnection(
        /*reportErrors=*/true,
        [&] {
            KeepingNormalTemplateSaved([&] {
                if (KeptHostVersion() > 11)
                    return;
                RequireMenuManager();
                g_oAddInMenus->DeleteMenus(MenuBar());
            });
        },
        [&] {
            if (m_oWordApp && m_lEventsCookie)
                com::IgnoreErrors([&] { m_oWordApp->Unadvise(m_lEventsCookie); });
            m_lEventsCookie = 0;
            m_oWordApp.reset();
            // The global document is dropped together with Word so it does not outlive the
            // connection.
            g_oWordDoc.reset();
        });
}

void Connect::WindowActivate(const std::shared_ptr<office::WordDocument>& /*Doc*/,
                             const std::shared_ptr<office::Window>& /*Wn*/) {
    RunTracedMember("Connect.m_oWordApp_WindowActivate", [&] {
        // ActiveDocument is asked for only when at least one document is open.
        if (m_oWordApp->Documents()->Count() > 0) {
            try {
                if (auto active = m_oWordApp->ActiveDocument())
                    g_oWordDoc = active;
            } catch (const com::Error& e) {
                // Error 4248 clears the kept document, and other positive numbers are rethrown out
                // of the traced body. Zero, like a negative number, falls through with g_oWordDoc
                // unchanged.
                if (e.Number() == kNoActiveDocument)
                    g_oWordDoc.reset();
                else if (e.Number() > 0)
                    throw;
                // A negative number is an automation status that is passed over.
            }
        }
        // Ribbon invalidation happens only while Word is visible.
        if (m_oWordApp->Visible()) {
            KeepingNormalTemplateSaved([&] {
                if (KeptHostVersion() > 11) {
                    RequireMenuManager();
                    g_oAddInMenus->InvalidateControls();
                }
            });
        }
    });
}

void Connect::DocumentChange() {
    RunTracedMember("Connect.m_oWordApp_DocumentChange", [&] {
        // Word 2000 raises no window activation when the user switches documents.
        com::IgnoreErrors([&] {
            // Errors from the version check or the lookup are swallowed, and only version 9 with
            // at least one document updates g_oWordDoc.
            if (KeptHostVersion() == 9 && m_oWordApp->Documents()->Count() >= 1) {
                if (auto active = m_oWordApp->ActiveDocument())
                    g_oWordDoc = active;
            }
        });
    });
}

void Connect::DocumentBeforeClose(const std::shared_ptr<office::WordDocument>& /*Doc*/,
                                  bool& /*Cancel*/) {
    RunTracedMember("Connect.m_oWordApp_DocumentBeforeClose", [] { g_oWordDoc.reset(); });
    // Whichever document closes, the next command finds the active one anew, even when the
    // trace failed before the body ran.
    g_oWordDoc.reset();
}

void Connect::DocumentBeforeSave(const std::shared_ptr<office::WordDocument>& /*Doc*/,
                                 bool& /*SaveAsUI*/, bool& /*Cancel*/) {
    RunTracedMember("Connect.m_oWordApp_DocumentBeforeSave", [] {});
}

void Connect::NewDocument(const std::shared_ptr<office::WordDocument>& Doc) {
    RunTracedMember("Connect.m_oWordApp_NewDocument", [&] {
        // Other new documents leave g_oWordDoc and the menus as they were.
        if (!Doc || Doc->Kind() != office::wdDocumentEmail)
            return;
        g_oWordDoc = Doc;
        KeepingNormalTemplateSaved([&] {
            if (KeptHostVersion() <= 11) {
                RequireMenuManager();
                g_oAddInMenus->CreateMenus(MenuBar());
            }
        });
    });
}

}  // namespace wiro
