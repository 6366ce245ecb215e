// The sample in-process server: two classes, the four exports.
#include "tests/platform/com/sample_server.h"

#include "platform/com/inproc_server.h"

namespace {

// Answers both interfaces through one object. count_ belongs to each object and starts at 0; Next
// pre-increments, so the first call returns 1.
class Counter : public com::Object<Counter, sample::ICounter, sample::IGreeter> {
  public:
    int Next() override { return ++count_; }
    std::string Greet(const std::string& name) override { return "Hello, " + name; }

  private:
    int count_ = 0;
};

// Implements only IGreeter, so asking a Greeter for ICounter fails with E_NOINTERFACE.
class Greeter : public com::Object<Greeter, sample::IGreeter> {
  public:
    std::string Greet(const std::string& name) override { return "Hi, " + name; }
};

// The server table holds the library name, the type library id, its version and description, then
// one row per class: CLSID, ProgID, description and factory. The registry keys that the
// registration test checks carry these values.
const com::ServerInfo kServer{
    "VzSample",
    sample::kTypeLib,
    "1.0",
    "Vantora sample server",
    {
        {sample::kClsid, sample::kProgId, "Sample counter",
         [] { return com::AsUnknown(std::make_shared<Counter>()); }},
        {sample::kOtherClsid, sample::kOtherProgId, "Sample greeter",
         [] { return com::AsUnknown(std::make_shared<Greeter>()); }},
    },
};

}  // namespace

const com::ServerInfo& Server() {
    return kServer;
}

// Gives the library the four entry points the tests look up by name: DllRegisterServer,
// DllUnregisterServer, DllGetClassObject and DllCanUnloadNow.
VZ_INPROC_SERVER_EXPORTS(Server)
