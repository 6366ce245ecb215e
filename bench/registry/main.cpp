// How fast the add-ins' settings come out of the registry store through Hivetool:
//  (a) 17 text values loaded through a new Application object, as the custom names load
//      (CheckValueExistence, then QueryValue, for each value);
//  (b) one QueryValue on a warm store.
// Runs on a private store in a temporary folder; prints the median of each.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Hivetool/Application.h"
#include "bench/arguments.h"
#include "platform/com/class_registry.h"

namespace {

using Clock = std::chrono::steady_clock;
// The key is opened under this hive name for every call below, both when the values are written
// and when they are read back.
const std::string HKCU = "HKEY_CURRENT_USER";
const std::string kKey = "Software\\Norvale\\Vantora for MS Office\\Custom Names";
// The count of values written and read; (b) cycles through them by i % kValues, so its 50000
// queries read each of the 17 names about 2941 times.
constexpr int kValues = 17;

// Takes the samples by value, so sorting leaves the caller's vector untouched; for an even count
// it takes the upper middle rather than averaging: 2000 samples give index 1000, the 1001st
// smallest.
double MedianMicroseconds(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The wall time of one call of f in microseconds, on the steady clock so that a change of the
// system clock cannot skew a sample.
template <class F>
double Time(F&& f) {
    auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int Run() {
    // mkdtemp replaces the XXXXXX in place, so afterwards folder holds the real path used for the
    // store, the cleanup and the printed line.
    char folder[] = "/tmp/vz-bench-registry-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    // Set before the library is loaded or registered, so that every step below works on a store
    // inside the fresh folder.
    setenv("VZ_REGISTRY", (std::string(folder) + "/registry.db").c_str(), 1);
    // The destructor removes the whole folder on every way out of Run, early returns and
    // exceptions included; the error_code form of remove_all does not throw.
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{folder};

    const std::string library = std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";
    // The handle is never closed, so the library stays loaded for the objects created from it
    // below.
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto reg =
        lib ? reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer")) : nullptr;
    // A failed load, a missing symbol and a nonzero answer from DllRegisterServer all end the run
    // with 1.
    if (!reg || reg() != 0) {
        std::fprintf(stderr, "cannot register %s\n", library.c_str());
        return 1;
    }

    // One long-lived object writes the key and values and later serves (b), so (b) measures a warm
    // object, while (a) creates a new one each round.
    auto setup = com::CreateInstance<hivetool::_Application>(hivetool::CLSID_Application);
    if (setup->CreateNewKey(HKCU, kKey) != 0)
        return 1;
    std::vector<std::string> names;
    for (int i = 0; i < kValues; ++i) {
        names.push_back("CustomName" + std::to_string(i));
        if (setup->SetValue(HKCU, kKey, names.back(),
                            com::Variant("Custom text " + std::to_string(i))))
            return 1;
    }

    // (a)
    int failures = 0;
    // One round as the custom names load: a new Application, then for each name an existence check
    // and a read; a failure is counted instead of ending the round, so timing goes on and is
    // reported at the end.
    auto load = [&] {
        auto app = com::CreateInstance<hivetool::_Application>(hivetool::CLSID_Application);
        for (const std::string& name : names) {
            com::Variant exists, value;
            // The || stops early: QueryValue is not called when the check fails or says the value
            // is missing.
            if (app->CheckValueExistence(exists, HKCU, kKey, name) != 0 || !exists.AsBoolean() ||
                app->QueryValue(value, HKCU, kKey, name) != 0)
                ++failures;
        }
    };
    // Its 50 untimed rounds also add to failures, so a failure there fails the run too.
    for (int i = 0; i < 50; ++i)
        load();  // warm up
    std::vector<double> loads;
    for (int i = 0; i < 2000; ++i)
        loads.push_back(Time(load));

    // (b)
    com::Variant value;
    std::vector<double> queries;
    // 1000 untimed reads over all 17 names before timing; their answers are not checked.
    for (int i = 0; i < 1000; ++i)
        setup->QueryValue(value, HKCU, kKey, names[i % kValues]);
    // Each query is timed alone, so the loop's own cost stays out of the median.
    for (int i = 0; i < 50000; ++i)
        queries.push_back(Time([&] {
            if (setup->QueryValue(value, HKCU, kKey, names[i % kValues]) != 0)
                ++failures;
        }));
    if (failures) {
        std::fprintf(stderr, "%d calls failed\n", failures);
        return 1;
    }

    std::printf("registry store: %s (WAL, warm)\n", folder);
    std::printf(
        "(a) load %d REG_SZ values through a new Application: median %.1f us (target < 1000 us)\n",
        kValues, MedianMicroseconds(loads));
    std::printf("(b) one QueryValue:                            median %.2f us (target < 20 us)\n",
                MedianMicroseconds(queries));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // It takes no arguments: help, or a word of what it measures.
    constexpr const char* kUsage =
        "usage: bench_registry\n"
        "How fast the add-ins' settings come out of the registry store through\n"
        "Hivetool: 17 text values loaded through a new Application object, and one\n"
        "QueryValue on a warm store; on a private store, the median of each.\n";
    // A non-negative answer is main's exit status; only a negative one goes on to the benchmark.
    if (const int answer = bench::CheckCounts(argc, argv, 0, 0, kUsage, 0); answer >= 0)
        return answer;
    try {
        // An exception from Run unwinds through Cleanup first, so the folder is gone before the
        // message is printed.
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
