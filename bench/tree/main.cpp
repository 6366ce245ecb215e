// bench_tree: the time the target chooser's LoadTree takes to ask for and build one tree of
// 500 projects, each with 4 stages of N deliverables with 3 activities: N = 5, 10 and 20 (about
// 42,500, 82,500 and 162,500 nodes). The answer is written to a file and served from it by a
// small HTTP server on loopback, so that the figures are the chooser's own: the request, the
// parsing of the answer and the building of the tree. The load's time runs from its first
// repaint (its busy state) to the dialog's next wait for the user; the request with its parsing
// is also timed alone. Beside the wall-clock time, the processor time of the chooser's thread
// (the request, parsing and building; not the serving thread) tells the chooser's own cost on a
// busy machine.
//
//   ./run bench tree [deliverables per stage...]
#include <dlfcn.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/CCustomNames.h"
#include "Common/Globals.h"
#include "Common/ServerOperations.h"
#include "Dialogs/frmSaveTo.h"
#include "bench/arguments.h"
#include "platform/com/object.h"
#include "platform/ui/user.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kProjects = 500, kStages = 4, kActivities = 3;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The processor time this thread has used, in seconds.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The tree answer of kProjects projects of that shape.
std::string TreeAnswer(int deliverablesPerStage) {
    std::string xml = "<projects>";
    int next = 1;
    for (int p = 0; p < kProjects; ++p) {
        std::string pid = std::to_string(100000 + p);
        xml += "<project IconSet=\"Standard\" pid=\"" + pid + "\" name=\"Project " + pid + "\">";
        for (int s = 0; s < kStages; ++s) {
            xml += "<stage phaseid=\"" + std::to_string(next++) + "\" name=\"Stage\">";
            for (int d = 0; d < deliverablesPerStage; ++d) {
                xml += "<deliverable deliverableid=\"" + std::to_string(next++) +
                       "\" name=\"Deliverable\">";
                for (int a = 0; a < kActivities; ++a)
                    xml += "<activity activityid=\"" + std::to_string(next++) +
                           "\" name=\"Activity\"/>";
                xml += "</deliverable>";
            }
            xml += "</stage>";
        }
        xml += "</project>";
    }
    return xml + "</projects>";
}

// Answers every tree request with the file's content; the access log with nothing; icons are
// not found (the tree then shows its fallback picture).
class FileServer {
  public:
    explicit FileServer(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        answer_ = text.str();
        server_.Get("/WebServices/wiro.asp",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        if (req.get_param_value("Op").find("Tree") == std::string::npos)
                            res.status = 404;
                        else
                            res.set_content(answer_, "text/xml");
                    });
        server_.Post("/WebServices/wiro.asp",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        server_.set_tcp_nodelay(true);  // no wait for the client's delayed acknowledgement
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FileServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::string answer_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A registry store, application-data and temporary folders of the benchmark's own, with the
// built Hivetool registered, as the chooser's server history and custom names need it.
std::filesystem::path PrivateFolders() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-tree-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a temporary folder");
    setenv("VZ_REGISTRY", (tmpl + "/registry.db").c_str(), 1);
    for (const char* name : {"APPDATA", "HOME", "TMPDIR"}) {
        std::filesystem::create_directories(tmpl + "/" + name);
        setenv(name, (tmpl + "/" + name).c_str(), 1);
    }
    std::string library = std::string(VZ_BINARY_DIR) + "/Hivetool/libHivetool.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    auto registerServer =
        handle ? reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"))
               : nullptr;
    if (!registerServer || registerServer() != com::S_OK)
        throw std::runtime_error("cannot register " + library);
    return tmpl;
}

// Notes when the tree load starts (its first repaint) and when the dialog waits again, then
// closes the dialog.
class TimingUser : public ui::User {
  public:
    void Repainted(ui::Form&) override {
        if (start == Clock::time_point()) {
            start = Clock::now();
            startCpu = ThreadCpu();
        }
    }
    void NextStep(ui::Form& form) override {
        end = Clock::now();
        endCpu = ThreadCpu();
        static_cast<wiro::frmSaveTo&>(form).cmdCancel->UserClick();
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override {
        throw std::runtime_error("unexpected message: " + box.Prompt);
    }
    Clock::time_point start, end;
    double startCpu = 0, endCpu = 0;
};

}  // namespace

constexpr const char* kUsage =
    "usage: bench_tree [N...]   N: deliverables per stage, 1 to 1000 (5, 10 and 20\n"
    "                           when none is given)\n"
    "The time the target chooser's LoadTree takes to ask for and build a tree of 500\n"
    "projects, each with 4 stages of N deliverables with 3 activities, served from a\n"
    "file by a small HTTP server on loopback; beside it, the request with its parsing\n"
    "alone, and the processor time of the chooser's thread.\n";

int main(int argc, char** argv) {
    if (const int answer = bench::CheckCounts(argc, argv, 1, 1000, kUsage); answer >= 0)
        return answer;
    std::vector<int> sizes = {5, 10, 20};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
    }
    try {
        std::filesystem::path folder = PrivateFolders();
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
        std::printf("%-12s %8s %11s %13s %10s %12s\n", "deliverables", "nodes", "LoadTree s",
                    "LoadTree cpu", "request s", "request cpu");
        for (int n : sizes) {
            std::string answer = (folder / ("tree-" + std::to_string(n) + ".xml")).string();
            std::ofstream(answer, std::ios::binary) << TreeAnswer(n);
            FileServer server(answer);

            // The request with its parsing alone (once to warm up, once timed).
            wiro::ops::GetMyAssignmentsAsTree(server.url(), 0, "");
            auto requestStart = Clock::now();
            double requestStartCpu = ThreadCpu();
            wiro::ops::GetMyAssignmentsAsTree(server.url(), 0, "");
            double request = Seconds(requestStart, Clock::now());
            double requestCpu = ThreadCpu() - requestStartCpu;

            auto chooser = std::make_shared<wiro::frmSaveTo>();
            chooser->ServerURL = server.url();
            auto user = std::make_shared<TimingUser>();
            ui::SetUser(user);
            chooser->Show(ui::vbModal);
            int32_t nodes = chooser->TreeView1->Count();
            chooser->Unload();
            ui::SetUser(nullptr);
            std::printf("%-12d %8d %11.3f %13.3f %10.3f %12.3f\n", n, nodes,
                        Seconds(user->start, user->end), user->endCpu - user->startCpu, request,
                        requestCpu);
        }
        wiro::g_oCustomNames.reset();
        std::filesystem::remove_all(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tree: %s\n", e.what());
        return 1;
    }
    return 0;
}
