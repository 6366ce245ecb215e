// The class registry against a real registry store and the sample in-process server library.
#include "platform/com/class_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/error.h"
#include "platform/com/inproc_server.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/fresh_store.h"
#include "tests/platform/com/sample_server.h"

namespace {

using com::GUID;
using namespace registry;

// Resolved with canonical so that it compares equal, as a string, to the path the server writes
// into InprocServer32 and into the type library's win32 key; the registration test expects exactly
// this text in both places.
const std::string kLibrary = std::filesystem::canonical(VZ_SAMPLE_SERVER).string();
// The sample counter's class key in the user hive: Software\Classes\CLSID followed by the braced
// upper-case text of kClsid; the registration and unregistration tests build their paths on it.
const std::string kClassKey = "Software\\Classes\\CLSID\\" + sample::kClsid.ToString();

// The sample library's own export, loaded the way regsvr loads it.
template <class Fn>
Fn Export(const char* name) {
    // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
    // rather than at a later call. Opening a path this process has already loaded yields that same
    // loaded copy, so an export found here shares state with objects created from the same file.
    void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // A missing symbol gives nullptr, as does a failed load above; callers assert against null and
    // print dlerror() for the reason.
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Returns "<no key>" or "<no value>" instead of failing, so a mismatch in the caller's EXPECT_EQ
// shows which step was missing; the empty value name reads the key's default value.
std::string ReadDefault(HKEY hive, const std::string& path) {
    Key key;
    if (OpenKey(hive, path, KEY_READ, key.out()) != kSuccess)
        return "<no key>";
    std::string value;
    if (ReadString(key.get(), "", &value) != kSuccess)
        return "<no value>";
    return value;
}

// ASSERT inside a void helper only returns from this helper, so the calling test keeps running
// after a failed write and fails later on its own checks.
void WriteDefault(HKEY hive, const std::string& path, const std::string& value) {
    Key key;
    ASSERT_EQ(CreateKey(hive, path, KEY_ALL_ACCESS, key.out()), kSuccess);
    ASSERT_EQ(WriteString(key.get(), "", value), kSuccess);
}

// Each test starts from the sample server registered alone; the classes a test writes, for the
// user or the machine, are gone after it.
class ClassRegistry : public ::testing::Test {
  protected:
    // TestFolder() also creates the private folder and sets VZ_REGISTRY, so the store is in place
    // before DllRegisterServer writes the sample classes into the user hive; every test therefore
    // starts with both sample classes registered.
    void SetUp() override {
        ASSERT_FALSE(TestFolder().empty());
        auto reg = Export<DllRegisterServerFn>("DllRegisterServer");
        ASSERT_NE(reg, nullptr) << dlerror();
        ASSERT_EQ(reg(), com::S_OK);
    }
    // Removes the whole Software\Classes tree in both hives, including the keys SetUp registered.
    // kFileNotFound is accepted because a hive the test never wrote to may have no such tree.
    void TearDown() override {
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            const Status removed = DeleteTree(hive, "Software\\Classes");
            EXPECT_TRUE(removed == kSuccess || removed == kFileNotFound) << removed;
        }
    }
};

TEST_F(ClassRegistry, RegistrationWritesTheClassKeys) {
    const std::string clsid = sample::kClsid.ToString();
    const std::string libId = sample::kTypeLib.ToString();
    struct Entry {
        std::string path, value;
    };
    // Each entry is a path in the user hive and the default value it must hold: the ProgID to
    // CLSID mapping both ways, the in-process server path, the type library version key and its
    // win32 path, and the greeter's ProgID.
    std::vector<Entry> entries{
        {"Software\\Classes\\VzSample.Counter", "Sample counter"},
        {"Software\\Classes\\VzSample.Counter\\CLSID", clsid},
        {kClassKey, "Sample counter"},
        {kClassKey + "\\ProgID", "VzSample.Counter"},
        {kClassKey + "\\InprocServer32", kLibrary},
        {kClassKey + "\\TypeLib", libId},
        {"Software\\Classes\\TypeLib\\" + libId + "\\1.0", "Vantora sample server"},
        {"Software\\Classes\\TypeLib\\" + libId + "\\1.0\\0\\win32", kLibrary},
        {"Software\\Classes\\VzSample.Greeter\\CLSID", sample::kOtherClsid.ToString()},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, e.path), e.value) << e.path;
    // The merged view shows them too.
    EXPECT_EQ(ReadDefault(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32"), kLibrary);
}

// ProgID lookup ignores case: the lower-case spelling resolves to the same CLSID.
TEST_F(ClassRegistry, CreatesByProgIdAndByClassId) {
    EXPECT_EQ(com::CLSIDFromProgID("VzSample.Counter"), sample::kClsid);
    EXPECT_EQ(com::CLSIDFromProgID("vzsample.counter"), sample::kClsid);

    // CreateObject goes by ProgID and returns an untyped pointer; Query gives the requested
    // interface or null. Counter starts at 0 and pre-increments, so the calls return 1, then 2.
    com::ObjectPtr object = com::CreateObject("VzSample.Counter");
    auto counter = com::Query<sample::ICounter>(object);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(counter->Next(), 2);
    EXPECT_EQ(com::Query<sample::IGreeter>(object)->Greet("Ann"), "Hello, Ann");

    // Created converts to true only on success and carries hr, the message and the object; the
    // greeter class answers "Hi, " where the counter answers "Hello, ".
    com::Created c = com::TryCreateInstance(sample::kOtherClsid, sample::IGreeter::IID);
    ASSERT_TRUE(c) << c.message;
    EXPECT_EQ(c.hr, com::S_OK);
    EXPECT_EQ(std::static_pointer_cast<sample::IGreeter>(c.object)->Greet("Bo"), "Hi, Bo");

    // CreateInstance<T> is the typed form that throws on failure. Each creation makes a fresh
    // Counter, so Next returns 1 again although the earlier counter reached 2.
    auto typed = com::CreateInstance<sample::ICounter>(sample::kClsid);
    EXPECT_EQ(typed->Next(), 1);  // a new object
}

TEST_F(ClassRegistry, FailuresAreResultsNotThrows) {
    // Each of these ids stands for one way creation can fail; the rows in the table below pair
    // each one with the result it must give.
    const GUID unknownClass = GUID::Literal("{0BAD0000-0000-0000-0000-000000000001}");
    const GUID missingLibrary = GUID::Literal("{0BAD0000-0000-0000-0000-000000000002}");
    const GUID noEntryPoint = GUID::Literal("{0BAD0000-0000-0000-0000-000000000003}");
    const GUID notServed = GUID::Literal("{0BAD0000-0000-0000-0000-000000000004}");
    const GUID relative = GUID::Literal("{0BAD0000-0000-0000-0000-000000000005}");
    auto server = [](const GUID& g) {
        return "Software\\Classes\\CLSID\\" + g.ToString() + "\\InprocServer32";
    };
    // Registers a server path inside the test folder where no such file exists, so loading it
    // fails.
    WriteDefault(HKEY_CURRENT_USER, server(missingLibrary), TestFolder() + "/libNothing.so");
    // A library without DllGetClassObject: the test program's own runtime library.
    Dl_info info{};
    // dladdr fills dli_fname with the file that holds DescriptionOf; a zero return means the
    // lookup failed.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&com::DescriptionOf), &info), 0);
    WriteDefault(HKEY_CURRENT_USER, server(noEntryPoint),
                 std::filesystem::canonical(info.dli_fname).string());
    // notServed names the real sample library, but that library's server table lists only kClsid
    // and kOtherClsid, so its class object lookup refuses this CLSID.
    WriteDefault(HKEY_CURRENT_USER, server(notServed), kLibrary);
    // A bare file name with no directory; the expected result is CO_E_DLLNOTFOUND with "absolute"
    // in the message, so only an absolute server path is loaded.
    WriteDefault(HKEY_CURRENT_USER, server(relative), "libvz_sample_server.so");

    struct Case {
        GUID clsid, iid;
        int32_t hr;
        std::string inMessage;
    };
    // Each row gives the HRESULT expected and a piece of text the message must contain. The last
    // row asks the greeter class, which does exist, for ICounter, which it does not implement, so
    // the error is E_NOINTERFACE naming that IID.
    std::vector<Case> cases{
        {unknownClass, com::IUnknown::IID, com::REGDB_E_CLASSNOTREG, "not registered"},
        {missingLibrary, com::IUnknown::IID, com::CO_E_DLLNOTFOUND, "libNothing.so"},
        {noEntryPoint, com::IUnknown::IID, com::CO_E_ERRORINDLL, "DllGetClassObject"},
        {notServed, com::IUnknown::IID, com::CLASS_E_CLASSNOTAVAILABLE, notServed.ToString()},
        {relative, com::IUnknown::IID, com::CO_E_DLLNOTFOUND, "absolute"},
        {sample::kOtherClsid, sample::ICounter::IID, com::E_NOINTERFACE,
         sample::ICounter::IID.ToString()},
    };
    // Every failure must be a result rather than an exception: false, a null object, the expected
    // hr and a message that names the cause.
    for (const Case& k : cases) {
        com::Created c = com::TryCreateInstance(k.clsid, k.iid);
        EXPECT_FALSE(c);
        EXPECT_EQ(c.hr, k.hr) << k.clsid.ToString();
        EXPECT_EQ(c.object, nullptr);
        EXPECT_NE(c.message.find(k.inMessage), std::string::npos) << c.message;
    }
    // The loader's own words say why a library could not be loaded.
    EXPECT_NE(com::TryCreateInstance(missingLibrary, com::IUnknown::IID)
                  .message.find("No such file or directory"),
              std::string::npos);

    // Neither an unknown ProgID nor one whose CLSID value is not a GUID yields an id.
    EXPECT_FALSE(com::CLSIDFromProgID("No.Such.Class"));
    WriteDefault(HKEY_CURRENT_USER, "Software\\Classes\\Broken.Class\\CLSID", "not a guid");
    EXPECT_FALSE(com::CLSIDFromProgID("Broken.Class"));
    // The throwing forms turn an unknown class into com::Error 429 with the runtime text for 429.
    try {
        com::CreateObject("No.Such.Class");
        ADD_FAILURE() << "CreateObject of an unknown class";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 429);
        EXPECT_EQ(e.Description().rfind("ActiveX component can't create object", 0), 0u);
    }
    try {
        com::CreateInstance<sample::ICounter>(unknownClass);
        ADD_FAILURE() << "CreateInstance of an unknown class";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 429);
    }
}

// A ProgID present only in the machine hive still resolves. After a conflicting machine entry is
// written for VzSample.Counter, the user hive's kClsid is still the answer.
TEST_F(ClassRegistry, MachineClassesShowWhereTheUserHasNone) {
    const GUID machineOnly = GUID::Literal("{0BAD0000-0000-0000-0000-0000000000AA}");
    WriteDefault(HKEY_LOCAL_MACHINE, "Software\\Classes\\Machine.Only\\CLSID",
                 machineOnly.ToString());
    EXPECT_EQ(com::CLSIDFromProgID("Machine.Only"), machineOnly);
    // The user's registration wins over the machine's.
    WriteDefault(HKEY_LOCAL_MACHINE, "Software\\Classes\\VzSample.Counter\\CLSID",
                 machineOnly.ToString());
    EXPECT_EQ(com::CLSIDFromProgID("VzSample.Counter"), sample::kClsid);
}

// A greeter defined in the test program; its "Local " prefix tells its objects apart from the
// library greeter's "Hi, ".
class Local : public com::Object<Local, sample::IGreeter> {
  public:
    std::string Greet(const std::string& name) override { return "Local " + name; }
};

// kOtherClsid is also registered in the store for the library's greeter; after local registration,
// both the ProgID and creation resolve to the local factory. Local implements only IGreeter, so
// asking it for ICounter gives E_NOINTERFACE.
TEST_F(ClassRegistry, LocalClassesComeFirst) {
    com::RegisterLocalClass(sample::kOtherClsid, "Local.Greeter",
                            [] { return com::AsUnknown(std::make_shared<Local>()); });
    EXPECT_EQ(com::CLSIDFromProgID("Local.Greeter"), sample::kOtherClsid);
    auto greeter = com::CreateInstance<sample::IGreeter>(sample::kOtherClsid);
    EXPECT_EQ(greeter->Greet("x"), "Local x");
    EXPECT_EQ(com::TryCreateInstance(sample::kOtherClsid, sample::ICounter::IID).hr,
              com::E_NOINTERFACE);

    const GUID failing = GUID::Literal("{0BAD0000-0000-0000-0000-0000000000BB}");
    // A factory that raises error 7: TryCreateInstance catches the com::Error, reports E_FAIL and
    // keeps the runtime text for 7 in the message.
    com::RegisterLocalClass(failing, "", []() -> com::ObjectPtr { com::Raise(7); });
    com::Created c = com::TryCreateInstance(failing, com::IUnknown::IID);
    EXPECT_EQ(c.hr, com::E_FAIL);
    EXPECT_NE(c.message.find("Out of memory"), std::string::npos) << c.message;

    // Once the local class is removed, the registered library class serves kOtherClsid again and
    // greets with "Hi, ".
    com::UnregisterLocalClass(sample::kOtherClsid);
    EXPECT_EQ(com::CreateInstance<sample::IGreeter>(sample::kOtherClsid)->Greet("x"), "Hi, x");
}

// Looking up a name that was never registered gives null; the lookup ignores case, returns the
// very pointer that was registered, and gives null again after revoking.
TEST_F(ClassRegistry, RunningObjectTable) {
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), nullptr);
    auto app = com::AsUnknown(std::make_shared<Local>());
    com::RegisterActiveObject("Outlook.Application", app);
    EXPECT_EQ(com::GetActiveObject("outlook.application"), app);
    com::RevokeActiveObject("Outlook.Application");
    EXPECT_EQ(com::GetActiveObject("Outlook.Application"), nullptr);
}

// DllCanUnloadNow gives S_OK only while no object of the library is alive. The greeter is queried
// from the counter's IUnknown, so it is the same object; resetting the counter alone leaves it
// alive, and only the second reset lets the library unload.
TEST_F(ClassRegistry, ServerCanUnloadOnlyWhenItsObjectsAreGone) {
    auto canUnload = Export<DllCanUnloadNowFn>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), com::S_OK);
    auto counter = com::CreateInstance<sample::ICounter>(sample::kClsid);
    EXPECT_EQ(canUnload(), com::S_FALSE);
    auto greeter = com::Query<sample::IGreeter>(com::Query<com::IUnknown>(counter));
    counter.reset();
    EXPECT_EQ(canUnload(), com::S_FALSE);  // the same object, still held
    greeter.reset();
    EXPECT_EQ(canUnload(), com::S_OK);
}

// Unregistration removes the ProgID keys, the class key and the type library key, so both lookup
// and creation then fail with REGDB_E_CLASSNOTREG.
TEST_F(ClassRegistry, UnregistrationRemovesTheKeys) {
    auto unreg = Export<DllUnregisterServerFn>("DllUnregisterServer");
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(unreg(), com::S_OK);
    EXPECT_FALSE(com::CLSIDFromProgID("VzSample.Counter"));
    EXPECT_EQ(com::TryCreateInstance(sample::kClsid, com::IUnknown::IID).hr,
              com::REGDB_E_CLASSNOTREG);
    for (const std::string& path : {std::string("Software\\Classes\\VzSample.Counter"),
                                    std::string("Software\\Classes\\VzSample.Greeter"), kClassKey,
                                    "Software\\Classes\\TypeLib\\" + sample::kTypeLib.ToString()}) {
        Key key;
        EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, path, KEY_READ, key.out()), kFileNotFound) << path;
    }
    EXPECT_EQ(unreg(), com::S_OK);  // nothing left to remove is no failure
}

// Uses no fixture and registers nothing, so DllGetClassObject works from the library's own table
// without the registry. A null CLSID or out pointer gives E_POINTER, an IID other than
// IClassFactory gives E_NOINTERFACE, and an unlisted CLSID gives CLASS_E_CLASSNOTAVAILABLE; out
// stays null through all of these.
TEST(InprocServer, GetClassObjectChecksItsArguments) {
    auto get = Export<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    std::shared_ptr<void> out;
    EXPECT_EQ(get(nullptr, &com::IClassFactory::IID, &out), com::E_POINTER);
    EXPECT_EQ(get(&sample::kClsid, &com::IClassFactory::IID, nullptr), com::E_POINTER);
    EXPECT_EQ(get(&sample::kClsid, &sample::ICounter::IID, &out), com::E_NOINTERFACE);
    const GUID other = GUID::Literal("{0BAD0000-0000-0000-0000-0000000000CC}");
    EXPECT_EQ(get(&other, &com::IClassFactory::IID, &out), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(get(&sample::kClsid, &com::IClassFactory::IID, &out), com::S_OK);
    auto factory = std::static_pointer_cast<com::IClassFactory>(out);
    std::shared_ptr<void> object;
    // The factory checks its out pointer before the IID, and a random new IID is refused without
    // writing to object. The factory for kClsid makes a Counter, which greets with "Hello, ".
    EXPECT_EQ(factory->CreateInstance(sample::IGreeter::IID, nullptr), com::E_POINTER);
    EXPECT_EQ(factory->CreateInstance(GUID::New(), &object), com::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(factory->CreateInstance(sample::IGreeter::IID, &object), com::S_OK);
    EXPECT_EQ(std::static_pointer_cast<sample::IGreeter>(object)->Greet("Cy"), "Hello, Cy");
}

}  // namespace
