/*
 * Defines the library-wide trace log, custom names and ribbon namespace, together with the helpers
 * built on them. The trace helpers forward to the log only when one exists, so before the
 * connection event creates it they do nothing. The title, help file and library path are all found
 * from the address of a private function, which points to whichever library this copy of the code
 * was linked into.
 */
#include "Common/Globals.h"

#include "Common/CCustomNames.h"
#include "Common/CTraceLog.h"
#include "platform/sys/sys.h"

namespace wiro {

std::shared_ptr<CTraceLog> g_oTraceLog;
std::shared_ptr<CCustomNames> g_oCustomNames;
std::string g_sCustomUINamespace;

namespace {

// Any address inside this library: each add-in library links its own copy of this code.
void AnchorOfThisLibrary() {}

std::string& Title() {
    // Computed on the first call to AppTitle or SetAppTitle; a title set later replaces it for the
    // rest of the library's life.
    static std::string title = LibraryNameOf(ThisLibraryPath());
    return title;
}

}  // namespace

const std::string& AppTitle() {
    return Title();
}

void SetAppTitle(const std::string& title) {
    Title() = title;
}

void TraceEventStart(const std::string& sEventName) {
    if (g_oTraceLog)
        g_oTraceLog->WriteEventStart(sEventName);
}

void TraceEventEnd(const std::string& sEventName) {
    if (g_oTraceLog)
        g_oTraceLog->WriteEventEnd(sEventName);
}

void TraceVariable(const std::string& sName, const com::Variant& vValue) {
    if (g_oTraceLog)
        g_oTraceLog->WriteVariable(sName, vValue);
}

std::string AppHelpFile() {
    // No separator is inserted here, so the help file's name is appended straight to the folder
    // text that sys::ModuleFolder returns.
    return sys::ModuleFolder(reinterpret_cast<const void*>(&AnchorOfThisLibrary)) +
           "VantoraVEZivireAddin.chm";
}

std::string LibraryNameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Example: "/opt/x/libFoo.so.1" becomes "libFoo.so.1", then "Foo.so.1", and the ".so" cut
    // below leaves "Foo"; a bare "lib" is kept, because its size is not above 3.
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    if (auto so = name.find(".so"); so != std::string::npos && so > 0) {
        name.erase(so);
    } else if (auto ext = name.find_last_of('.'); ext != std::string::npos && ext > 0) {
        name.erase(ext);
    }
    return name;
}

std::string ThisLibraryPath() {
    return sys::ModulePath(reinterpret_cast<const void*>(&AnchorOfThisLibrary));
}

}  // namespace wiro
