// bench_startup: per host, the median time of an add-in's start-up as Office sees it: the
// connection event (connect mode 1) plus the first customUI request. Office disables add-ins
// whose start-up is slow; the target is under 20 ms each.
//   ./run bench startup [ROUNDS]
// Runs on a private registry store with the built libraries registered in it, tracing off.
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "platform/com/class_registry.h"
#include "platform/office/simulated.h"

namespace {

// The built library for a name under VZ_BINARY_DIR: Hivetool has a place of its own, and each
// host's add-in lies in a folder of the host's name, in a file whose name ends with that name and
// .so.
std::string Library(const std::string& name) {
    if (name == "Hivetool")
        return std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";
    return std::string(VZ_BINARY_DIR) + "/Components/WIRO/WIRO_Addin/" + name +
           "/libVantoraVEZivire" + name + ".so";
}

// RTLD_NOW makes unresolved symbols fail here rather than during timing; the handle is never
// closed, so the classes registered stay loadable. False on a failed load, a missing symbol or any
// answer but S_OK.
bool Register(const std::string& name) {
    void* handle = ::dlopen(Library(name).c_str(), RTLD_NOW);
    auto reg = handle ? reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, "DllRegisterServer"))
                      : nullptr;
    return reg && reg() == com::S_OK;
}

// A simulated application to hand to OnConnection, and the ribbon id that host asks customUI for.
struct Host {
    com::ObjectPtr app;
    std::string ribbonId;
};

// Any name other than Excel, Word or PowerPoint gets Outlook; each call makes a new application,
// so rounds share no host state.
Host MakeHost(const std::string& name) {
    if (name == "Excel")
        return {com::AsUnknown(office::SimulatedExcel::Create("16.0")), "Microsoft.Excel.Workbook"};
    if (name == "Word")
        return {com::AsUnknown(office::SimulatedWord::Create("16.0")), "Microsoft.Word.Document"};
    if (name == "PowerPoint")
        return {com::AsUnknown(office::SimulatedPowerPoint::Create("16.0")),
                "Microsoft.PowerPoint.Presentation"};
    return {com::AsUnknown(office::SimulatedOutlook::Create("16.0")),
            "Microsoft.Outlook.Mail.Read"};
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_startup [ROUNDS]   ROUNDS: 1 to 100000 (50 when not given)\n"
    "Per host, the median time of an add-in's start-up as Office sees it (the\n"
    "connection event and the first customUI request), on a private registry store.\n";

int main(int argc, char** argv) {
    if (const int answer = bench::CheckCounts(argc, argv, 1, 100000, kUsage, 1); answer >= 0)
        return answer;
    // Read only after CheckCounts has answered; 50 when no argument is given.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    char folder[] = "/tmp/vz-bench-startup-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string root = folder;
    ::setenv("VZ_REGISTRY", (root + "/registry.db").c_str(), 1);
    // The add-ins' files under these folders then land in the private folder and are removed with
    // it at the end.
    for (const char* name : {"APPDATA", "HOME", "TMPDIR"}) {
        std::filesystem::create_directories(root + "/" + name);
        ::setenv(name, (root + "/" + name).c_str(), 1);
    }
    const std::vector<std::string> hosts = {"Excel", "Word", "PowerPoint", "Outlook"};
    // Hivetool and all four add-ins are registered before any timing; the first failure ends the
    // run with 1 and the library's path.
    for (const char* name : {"Hivetool", "Excel", "Word", "PowerPoint", "Outlook"}) {
        if (!Register(name)) {
            std::fprintf(stderr, "cannot register %s\n", Library(name).c_str());
            return 1;
        }
    }
    std::printf("start-up: connection event + first customUI request, median of %d (ms)\n", rounds);
    for (const std::string& name : hosts) {
        // The ProgID is built from the host's name and looked up in the private store, where
        // Register has put the class.
        const std::string progId = "VantoraVEZivire" + name + ".Connect";
        const auto clsid = com::CLSIDFromProgID(progId);
        std::vector<double> ms;
        size_t xmlLength = 0;
        // A fresh host and a fresh add-in every round, so each round is a first start-up.
        for (int i = 0; i < rounds; ++i) {
            Host host = MakeHost(name);
            auto created = com::TryCreateInstance(*clsid, office::AddInConnection::IID);
            if (!created) {
                std::fprintf(stderr, "%s: %s\n", progId.c_str(), created.message.c_str());
                return 1;
            }
            auto connection = std::static_pointer_cast<office::AddInConnection>(created.object);
            auto ribbon = com::Query<office::RibbonExtensibility>(connection);
            // Creation and the interface query stay outside the timed span; it covers only
            // OnConnection in start-up mode and the first GetCustomUI.
            auto start = std::chrono::steady_clock::now();
            connection->OnConnection(host.app, office::AddInConnection::ext_cm_Startup,
                                     office::MakeAddIn(progId, clsid->ToString()), {});
            // Only the length is kept; the last round's length is printed beside the times.
            xmlLength = ribbon->GetCustomUI(host.ribbonId).size();
            auto end = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            // Disconnecting stays outside the timed span and ends the round before the next host
            // is made.
            connection->OnDisconnection(0, {});
        }
        // After sorting, ms[size/2] is the median (50 rounds give index 25, the upper middle), and
        // front and back are the least and greatest.
        std::sort(ms.begin(), ms.end());
        std::printf("  %-10s median %7.3f  min %7.3f  max %7.3f  (customUI %zu characters)\n",
                    name.c_str(), ms[ms.size() / 2], ms.front(), ms.back(), xmlLength);
    }
    // Errors while removing are ignored; the folder is removed only on this path, not on the early
    // returns above.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
