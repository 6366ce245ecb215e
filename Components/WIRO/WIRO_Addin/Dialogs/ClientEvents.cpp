// The document's event macros and whether they may run.
#include "Dialogs/ClientEvents.h"

#include "Common/CCustomNames.h"
#include "Common/ClientAddinCommonFunctions.h"
#include "Common/DocumentProperties.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"

namespace wiro {
namespace {

// The number before the first "." of the host's Version text; a text that is no number raises
// type mismatch. This reader differs from HostVersion on purpose: the test asks for one major
// version, and a version text it cannot read must stop the dialog as an error rather than pass
// for another version.
int32_t MajorVersion(const std::shared_ptr<office::Application>& oApp) {
    std::string version = oApp->Version();
    return com::CLng(com::Variant(version.substr(0, version.find('.'))));
}

void RunDocumentMacro(const std::shared_ptr<office::Application>& oApp,
                      const std::string& sMacro) noexcept {
    com::IgnoreErrors([&] {
        if (HostOf(oApp) == HostKind::PowerPoint)
            oApp->Run(AsPowerPoint(oApp)->ActivePresentation()->Name() + "!" + sMacro);
        else
            oApp->Run(sMacro);
    });
}

}  // namespace

bool AreClientEventsEnabled(const std::shared_ptr<office::Application>& oApp) {
    bool bAllowed;
    if (HasDocumentProperty(oApp, kDoEventsProperty)) {
        bAllowed = CBoolSafe(com::Variant(GetDocumentProperty(oApp, kDoEventsProperty)));
    } else {
        // Both tests are made, as the host's name and version are read together.
        const bool bWord = HostOf(oApp) == HostKind::Word;
        const bool bVersion10 = MajorVersion(oApp) == 10;
        bAllowed = !(bWord && bVersion10);
    }
    if (!bAllowed)
        return false;
    return GetCustomName(kClientEventsToken) == "1";
}

void RunBeforeSaveMacro(const std::shared_ptr<office::Application>& oApp) noexcept {
    RunDocumentMacro(oApp, kBeforeSaveMacro);
}

void RunAfterSaveMacro(const std::shared_ptr<office::Application>& oApp) noexcept {
    RunDocumentMacro(oApp, kAfterSaveMacro);
}

}  // namespace wiro
