/*
 * Builds a throwaway machine for the add-in tests, once per process through Get. The constructor
 * makes a temporary root and points the registry store and the user folders at it through the
 * environment. It then copies each built library into root/addins and removes the root at exit.
 * Register, Unregister and RegisterAll load those copies with dlopen and call their exports. Trace
 * reads the log files written under the root's APPDATA folder, and ForgetSettings and ClearTraces
 * undo what a test left behind.
 */
#include "tests/support/installed_addins.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace vztest {
namespace {

// Maps a name to the library the build produced: each add-in sits in a folder named after its
// host, with the host name also ending its file name, while the tool library has a fixed path of
// its own.
std::string BuiltLibrary(const std::string& name) {
    if (name == "Hivetool")
        return std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";
    return std::string(VZ_BINARY_DIR) + "/Components/WIRO/WIRO_Addin/" + name +
           "/libVantoraVEZivire" + name + ".so";
}

// Resolves every symbol at load (RTLD_NOW) and calls the export, throwing when the file will not
// load or lacks the entry, so a load failure is never read as a returned status.
int32_t CallExport(const std::string& library, const char* entry) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW);
    if (!handle)
        throw std::runtime_error("cannot load " + library + ": " + ::dlerror());
    auto function = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entry));
    if (!function)
        throw std::runtime_error(library + " has no " + std::string(entry));
    return function();
}

}  // namespace

const std::vector<std::string>& InstalledAddins::Hosts() {
    static const std::vector<std::string> hosts = {"Excel", "Word", "PowerPoint", "Outlook"};
    return hosts;
}

InstalledAddins& InstalledAddins::Get() {
    static InstalledAddins machine;
    return machine;
}

InstalledAddins::InstalledAddins() {
    std::string tmpl = (fs::temp_directory_path() / "vz-addins-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a temporary folder");
    // root_ must be set before the copies, because Library builds their destination paths from it.
    root_ = tmpl;
    ::setenv("VZ_REGISTRY", (root_ + "/registry.db").c_str(), 1);
    for (const char* name : {"APPDATA", "HOME", "XDG_DATA_HOME", "TMPDIR"}) {
        fs::create_directories(root_ + "/" + name);
        ::setenv(name, (root_ + "/" + name).c_str(), 1);
    }
    const std::string folder = root_ + "/addins";
    fs::create_directories(folder);
    std::vector<std::string> names = Hosts();
    names.push_back("Hivetool");
    for (const std::string& name : names)
        fs::copy_file(BuiltLibrary(name), Library(name));
    const fs::path help = fs::path(BuiltLibrary("Word")).parent_path() / "VantoraVEZivireAddin.chm";
    if (fs::exists(help))
        fs::copy(help, folder + "/VantoraVEZivireAddin.chm", fs::copy_options::recursive);
    std::ofstream(folder + "/settings.config")
        << "<settings><setting name=\"EnableTraceLogs\" value=\"True\"/></settings>\n";
    // The exit handler is a captureless lambda, so the folder it removes is kept in a static; the
    // error_code overload keeps a failed removal from throwing at exit.
    static std::string toRemove = root_;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(toRemove, ec);
    });
}

std::string InstalledAddins::Library(const std::string& name) const {
    return root_ + "/addins/" + fs::path(BuiltLibrary(name)).filename().string();
}

int32_t InstalledAddins::Register(const std::string& name) {
    return CallExport(Library(name), "DllRegisterServer");
}

int32_t InstalledAddins::Unregister(const std::string& name) {
    return CallExport(Library(name), "DllUnregisterServer");
}

void InstalledAddins::RegisterAll() {
    std::vector<std::string> names = Hosts();
    names.push_back("Hivetool");
    for (const std::string& name : names) {
        // Stops at the first library that does not answer S_OK; the ones registered before it stay
        // registered.
        if (Register(name) != com::S_OK)
            throw std::runtime_error("cannot register " + Library(name));
    }
}

void InstalledAddins::ForgetSettings() const {
    const registry::Status removed =
        registry::DeleteTree(registry::HKEY_CURRENT_USER, "Software\\Norvale");
    // A missing key counts as success, so the call also succeeds when nothing was ever stored.
    if (removed != registry::kSuccess && removed != registry::kFileNotFound)
        throw std::runtime_error("cannot remove the add-ins' settings: registry status " +
                                 std::to_string(removed));
}

std::vector<std::string> InstalledAddins::Trace(const std::string& host) const {
    const fs::path folder = root_ + "/APPDATA/Norvale/Vantora for MS Office";
    const std::string prefix = "VantoraVEZivire" + host + "_";
    fs::path newest;
    std::error_code ec;
    // A missing folder sets ec and yields no entries, leaving newest empty; among files with the
    // host's prefix the latest write time wins, the first one seen on a tie.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        if (newest.empty() || entry.last_write_time() > fs::last_write_time(newest))
            newest = entry.path();
    }
    std::vector<std::string> lines;
    if (newest.empty())
        return lines;
    std::ifstream file(newest, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "<time stamp> TAB [TABs] text"
        size_t tab = line.find('\t');
        // Drops everything before the first tab, then all leading tabs, so "12:00:01\t\tLoaded"
        // becomes "Loaded"; a line without a tab keeps its text, and lines left empty are skipped.
        std::string text = tab == std::string::npos ? line : line.substr(tab);
        text.erase(0, text.find_first_not_of('\t') == std::string::npos
                          ? text.size()
                          : text.find_first_not_of('\t'));
        if (!text.empty())
            lines.push_back(text);
    }
    return lines;
}

void InstalledAddins::ClearTraces() const {
    std::error_code ec;
    // Removes the whole tree the trace folder lives in; a missing folder is not an error.
    fs::remove_all(root_ + "/APPDATA/Norvale", ec);
}

}  // namespace vztest
