// The library-wide objects of an add-in library.
//
// Each add-in library links its own copy of the shared code, so each has its own set of these:
// the connection event creates the trace log first and the custom names in connect mode 1, and
// both live until the library is unloaded.
#pragma once

#include <memory>
#include <string>

namespace wiro {

class CTraceLog;
class CCustomNames;

// The library's one trace log; replaced by every connection event.
extern std::shared_ptr<CTraceLog> g_oTraceLog;
// The library's one set of custom names; created by a start-up connection.
extern std::shared_ptr<CCustomNames> g_oCustomNames;
// The namespace URI the ribbon XML is built in; set by the connection event from the host's
// version.
extern std::string g_sCustomUINamespace;
// The namespaces of the two customUI schemas the ribbon XML is built in: hosts of version 14
// and later read the 2009/07 schema, older ribbon hosts the 2006/01 one.
inline constexpr const char* kCustomUI2006 = "http://schemas.microsoft.com/office/2006/01/customui";
inline constexpr const char* kCustomUI2009 = "http://schemas.microsoft.com/office/2009/07/customui";

// The library's title: the title of every message box that names none of its own. The
// connection event sets it; until then it is the library's name.
const std::string& AppTitle();
void SetAppTitle(const std::string& title);

// The library's help file: the help pages installed beside the library under the name
// "VantoraVEZivireAddin.chm". The help command and the dialogs' Help buttons open it.
std::string AppHelpFile();

// The name of the library (or program) at `path`, as the system names its libraries:
// ".../libVantoraVEZivireExcel.so" is "VantoraVEZivireExcel".
std::string LibraryNameOf(const std::string& path);
// The path of the library that holds this code.
std::string ThisLibraryPath();

}  // namespace wiro
