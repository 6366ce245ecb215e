// The library's four exports: the class factory of Application and its registration.
#include <memory>

#include "Hivetool/ApplicationClass.h"
#include "platform/com/inproc_server.h"

namespace hivetool {
namespace {

const com::ServerInfo& Server() {
    static const com::ServerInfo server{
        "Hivetool",
        LIBID_Hivetool,
        "1.1",
        "Norvale Zirarado Zedoruz",
        {com::ClassInfo{CLSID_Application, "Hivetool.Application", "Hivetool.Application",
                        [] { return com::AsUnknown(std::make_shared<Application>()); }}},
        1033,  // English (United States)
    };
    return server;
}

}  // namespace
}  // namespace hivetool

VZ_INPROC_SERVER_EXPORTS(hivetool::Server)
