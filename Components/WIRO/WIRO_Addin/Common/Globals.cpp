#include "Common/Globals.h"

#include "Common/CCustomNames.h"
#include "Common/CTraceLog.h"

namespace wiro {

std::shared_ptr<CTraceLog> g_oTraceLog;
std::shared_ptr<CCustomNames> g_oCustomNames;
std::string g_sCustomUINamespace;

}  // namespace wiro
