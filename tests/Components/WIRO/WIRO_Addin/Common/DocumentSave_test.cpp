// Saving the document for upload in each host: in place or as a copy in the private
// temporary folder, the copy's extension and format by host version, and the names.
#include "Common/DocumentSave.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "Common/DocumentProperties.h"
#include "Common/FileNames.h"
#include "Common/HostAccess.h"
#include "Common/SavedFileCopy.h"
#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "platform/sys/digest.h"
#include "platform/sys/save_copies.h"
#include "platform/sys/sys.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/platform/office/package_fixture.h"

using namespace wiro;
using namespace office_fixture;

namespace {

using testsupport::AppOf;
using testsupport::AppPtr;

// The save answers the path and the file that is there after it, which the host handed over,
// with the digest of the bytes it wrote there.
void ExpectSaved(const SavedFile& saved, const std::string& path) {
    EXPECT_EQ(saved.Path, path);
    EXPECT_EQ(saved.Identity, sys::IdentityOf(path)) << path;
    ASSERT_TRUE(saved.File && *saved.File) << path;
    EXPECT_EQ(sys::IdentityOf(saved.File->get()), saved.Identity) << path;
    ASSERT_TRUE(saved.Digest) << path;
    EXPECT_EQ(saved.Digest, sys::DigestOf(ReadFile(path))) << path;
}

// Another process, forked, that runs `start` (what it makes there lives on) and then waits
// until it is killed.
class OtherProcess {
  public:
    explicit OtherProcess(const std::function<bool()>& start) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            const char ok = start() ? '1' : '0';
            [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        char ok = 0;
        started_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~OtherProcess() { Kill(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    bool Started() const { return started_; }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// Picks a system call as a traced process enters it, by its number and arguments.
using SystemCallTest = bool (*)(long number, const uint64_t* args);

bool IsRename(long number, const uint64_t*) {
#ifdef SYS_rename
    if (number == SYS_rename)
        return true;
#endif
    return number == SYS_renameat || number == SYS_renameat2;
}

bool IsFolderRemoval(long number, const uint64_t* args) {
#ifdef SYS_rmdir
    if (number == SYS_rmdir)
        return true;
#endif
    return number == SYS_unlinkat && (args[2] & AT_REMOVEDIR) != 0;
}

// A process, forked, that copies `file` for the mail and hands the copy over, and is killed as it
// enters the first system call of the hand-over that `at` picks: traced, so that it dies exactly
// there and leaves what such a kill leaves. False when it could not be traced or never made
// that call.
bool HandOverKilledAt(const std::string& file, const SystemCallTest& at) {
    const pid_t child = fork();
    if (child == 0) {
        sys::HeldFile from(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        try {
            SavedFileCopy copy(from.get(), std::filesystem::path(file).filename().string(), "test");
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0)
                _exit(1);
            copy.HandOver([](const std::string&) {});
        } catch (...) {
        }
        _exit(1);
    }
    int status = 0;
    bool killed = false;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFSTOPPED(status) &&
        ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
        // From the stop before the hand-over on, each system call's entry and exit stop it.
        int pass = 0;  // a signal the process got, passed on as it goes on
        while (!killed && ptrace(PTRACE_SYSCALL, child, nullptr, pass) == 0 &&
               waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
            pass = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
            __ptrace_syscall_info call{};
            killed = pass == 0 && ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) > 0 &&
                     call.op == PTRACE_SYSCALL_INFO_ENTRY &&
                     at(static_cast<long>(call.entry.nr), call.entry.args);
        }
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return killed;
}

// Each test gets its own temporary folder (TMPDIR) and starts without a Word document.
class DocumentSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TMPDIR", tmp.Path().c_str(), 1);
        g_oWordDoc.reset();
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        g_oWordDoc.reset();
    }
    std::string Temp() const { return GetTempFolder(); }
    TempDir tmp, docs;
};

TEST(DocumentSaveRules, CopyExtensionsByHostVersionNameAndFormat) {
    struct Case {
        const char* host;
        double version;
        const char* name;
        int32_t format;
        const char* ext;
    };
    const char* W = office::kWordName;
    const char* X = office::kExcelName;
    const char* P = office::kPowerPointName;
    const Case cases[] = {
        {W, 11, "Document1", 0, ".doc"},        {W, 11, "a.DOCX", 0, ".docx"},
        {W, 11, "a.docm", 0, ".docm"},          {W, 11, "a.doc", 0, ".doc"},
        {W, 14, "Document1", 0, ".docx"},       {W, 14, "Notes.doc", 0, ".doc"},
        {W, 14, "Notes.docm", 0, ".docm"},      {W, 12, "Notes.dot", 0, ".docx"},
        {X, 11, "Book1", -4143, ".xls"},        {X, 11, "a.xlsm", 0, ".xlsm"},
        {X, 11, "Book1", 53, ".xltm"},          {X, 11, "Book1", 50, ".xlsb"},
        {X, 11, "a.xlsx", 0, ".xlsx"},          {X, 11, "Book1", 54, ".xlt"},
        {X, 14, "Book1", 51, ".xlsx"},          {X, 14, "Book1", 56, ".xls"},
        {X, 14, "Book1", -4143, ".xls"},        {X, 14, "a.xlt", 51, ".xlt"},
        {X, 14, "Book1", 17, ".xlt"},           {X, 14, "a.xlsm", 52, ".xlsm"},
        {X, 14, "Book1", 53, ".xltm"},          {X, 14, "Book1", 50, ".xlsb"},
        {X, 14, "a.XLSB", 51, ".xlsb"},         {X, 14, "Budget.xlsx", 51, ".xlsx"},
        {P, 11, "Presentation1", 0, ".ppt"},    {P, 11, "a.pptx", 0, ".pptx"},
        {P, 11, "a.pptm", 0, ".pptm"},          {P, 14, "Presentation1", 0, ".pptx"},
        {P, 14, "Plan.ppt", 0, ".ppt"},         {P, 14, "Plan.pptm", 0, ".pptm"},
        {"Outlook", 11, "Re  Plan", 0, ".msg"}, {"Microsoft Access", 14, "db", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.version) + " " + c.name);
        EXPECT_EQ(CopyExtension(c.host, c.version, c.name, c.format), c.ext);
    }
}

TEST(DocumentSaveRules, InPlaceOrCopyAndWordFormats) {
    struct Case {
        const char* path;
        const char* cache;
        bool inPlace;
    };
    const Case cases[] = {
        {"/home/ada/Documents", "", true},  // no cache folder matches nothing
        {"", "", false},                    // never saved
        {"", "/home/ada/cache", false},
        {"/home/ada/cache/Content.IE5/X1", "/home/ada/cache", false},
        {"/srv/share/home/ada/cache", "/home/ada/cache", false},  // contained anywhere
        {"/home/ada/Documents", "/home/ada/cache", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.cache);
        EXPECT_EQ(SavesInPlace(c.path, c.cache), c.inPlace);
    }
    EXPECT_EQ(GetWordSaveFormat("/tmp/a.docx"), 12);
    EXPECT_EQ(GetWordSaveFormat("/tmp/A.DOCM"), 13);
    EXPECT_EQ(GetWordSaveFormat("/tmp/a.doc"), 0);
    EXPECT_EQ(GetWordSaveFormat("/tmp/x.docx/README"), 0);
}

TEST_F(DocumentSaveTest, DocumentNamesByHost) {
    auto word = office::SimulatedWord::Create();
    WriteFile(docs / "Budget.doc", "legacy");
    WritePackage(docs / "Budget.docx");
    word->Documents()->Open(docs / "Budget.doc");
    EXPECT_EQ(GetDocumentName(AppOf(word), nullptr, true), "Budget");
    EXPECT_TRUE(g_oWordDoc);  // filled from the active document
    g_oWordDoc = word->Documents()->Open(docs / "Budget.docx");
    EXPECT_EQ(GetDocumentName(AppOf(word), nullptr, true), "Budget.docx");

    auto excel = office::SimulatedExcel::Create();
    WriteFile(docs / "Sales.XLS", "legacy");
    excel->Workbooks()->Open(docs / "Sales.XLS");
    EXPECT_EQ(GetDocumentName(AppOf(excel), nullptr, true), "Sales");
    auto ppt = office::SimulatedPowerPoint::Create();
    ppt->Presentations()->Add();
    EXPECT_EQ(GetDocumentName(AppOf(ppt), nullptr, true), "Presentation1");

    auto outlook = office::SimulatedOutlook::Create();
    struct Case {
        const char* subject;
        bool replace;
        const char* name;
    };
    const Case cases[] = {
        {"Re: Plan <final>", true, "Re  Plan  final "},
        {"Re: Plan <final>", false, "Re: Plan <final>"},
        {"a*b\"c?d|e\\f/g", true, "a b c d e f g"},
        {"Notes.MSG", true, "Notes"},
        {"Line\r\nBreak\tTab", true, "Line  Break Tab"},
        {"", true, "Untitled"},
        {"  ", true, "Untitled"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        auto item = outlook->CreateItem(office::olMailItem);
        item->SetSubject(c.subject);
        auto inspector = outlook->OpenInspector(item);
        EXPECT_EQ(GetDocumentName(AppOf(outlook), inspector, c.replace), c.name);
    }
    auto other = office::SimulatedWord::Create();
    other->SetName("Microsoft Word 2");
    EXPECT_EQ(GetDocumentName(AppOf(other), nullptr, true), "");
}

TEST_F(DocumentSaveTest, ADocumentInAnOrdinaryFolderIsSavedWhereItIs) {
    auto word = office::SimulatedWord::Create("14.0");
    std::string path = docs / "Plan.docx";
    WritePackage(path);
    g_oWordDoc = word->Documents()->Open(path);
    auto app = AppOf(word);
    ASSERT_TRUE(CanWriteDocumentProperties(app));
    WriteDocumentProperties(app, "https://srv.example", 5, 42, 0, 0, 0, 0, 0);
    MarkDocumentUnsaved(app);
    SavedFile saved = SaveDocumentForUpload(app, GetDocumentName(app, nullptr, true), nullptr);
    ExpectSaved(saved, path);
    EXPECT_EQ(docs.Files(), std::vector<std::string>{"Plan.docx"});
    auto back = office::SimulatedWord::Create()->Documents()->Open(path);
    EXPECT_EQ(back->CustomDocumentProperties()->Item("TLX_SYS_DeliverableID")->Value(),
              com::Variant(int32_t{42}));
    // The upload name: the name again, with the saved file's extension unless it holds it.
    EXPECT_EQ(
        AppendExtensionIfMissing(GetDocumentName(app, nullptr, true), GetFileExtension(saved.Path)),
        "Plan.docx");
}

// A process killed during a save leaves its copies beside the document. A later save of that
// document removes them, and nothing else: a person's own files stay, whatever they are named;
// while another save is writing into the folder it removes nothing, since that save's copy is in
// use.
TEST_F(DocumentSaveTest, ALaterSaveRemovesTheCopiesAKilledSaveLeft) {
    namespace fs = std::filesystem;
    const std::string path = docs / "Plan.docx";
    WritePackage(path);

    // Another process saving the document: it holds the folder and has its copy there.
    const std::string folder = docs.Path();
    OtherProcess saver([&] {
        static std::optional<sys::SaveCopyFolder> hold;
        hold.emplace(folder, "Plan.docx");
        std::string copy = hold->CopyTemplate();
        return mkstemp(copy.data()) >= 0;
    });
    ASSERT_TRUE(saver.Started());
    const std::vector<std::string> atStart = docs.Files();
    ASSERT_EQ(atStart.size(), 2u);
    const std::string inUse = atStart[0] == "Plan.docx" ? atStart[1] : atStart[0];

    // A killed save's copy and the zip library's copy of it.
    auto put = [&](const std::string& name) { office_fixture::WriteFile(docs / name, "left"); };
    const std::vector<std::string> stale = {".~Plan.docx.vantora-save.Ab12Cd",
                                            ".~Plan.docx.vantora-save.Ab12Cd.xY34zQ"};
    for (const std::string& name : stale)
        put(name);
    // The person's own files, names of another making, and entries of the right name that are
    // not a copy to remove.
    for (const char* name :
         {".~Plan.docx.backup", ".~Plan.docx.backup.latest", ".~Plan.docx.Ab12Cd",
          ".~Plan.docx.vantora-save.Ab12C", ".~Plan.docx.vantora-save.Ab12Cd~",
          ".~Plan.docx.vantora-save.Ab12Cd.xY34z", "~Plan.docx.vantora-save.Ab12Cd", ".~Plan.docx",
          ".~Other.docx.vantora-save.Ab12Cd", ".~plan.docx.vantora-save.Ab12Cd"})
        put(name);
    TempDir elsewhere;
    const std::string kept = elsewhere / "kept";
    office_fixture::WriteFile(kept, "precious");
    fs::create_symlink(kept, docs / ".~Plan.docx.vantora-save.Sym123");
    fs::create_hard_link(kept, docs / ".~Plan.docx.vantora-save.Hrd123");
    fs::create_directory(docs / ".~Plan.docx.vantora-save.Dir123");
    office_fixture::WriteFile(docs / ".~Plan.docx.vantora-save.Dir123/notes.txt", "mine");
    if (geteuid() == 0) {
        // Another user's file of the right name (only root can make one to test with).
        put(".~Plan.docx.vantora-save.Usr123");
        ASSERT_EQ(chown((docs / ".~Plan.docx.vantora-save.Usr123").c_str(), 65534, 65534), 0);
    }
    const std::vector<std::string> before = docs.Files();

    auto word = office::SimulatedWord::Create("14.0");
    g_oWordDoc = word->Documents()->Open(path);
    auto app = AppOf(word);
    auto save = [&] {
        MarkDocumentUnsaved(app);
        ExpectSaved(SaveDocumentForUpload(app, GetDocumentName(app, nullptr, true), nullptr), path);
    };
    save();
    EXPECT_EQ(docs.Files(), before) << "nothing goes while another save holds the folder";

    // That save is killed: its copy is stale now, like the others.
    saver.Kill();
    save();
    std::vector<std::string> expected;
    for (const std::string& name : before)
        if (name != inUse && std::find(stale.begin(), stale.end(), name) == stale.end())
            expected.push_back(name);
    EXPECT_EQ(docs.Files(), expected);
    EXPECT_EQ(ReadFile(kept), "precious");
    EXPECT_EQ(fs::hard_link_count(kept), 2u);
}

TEST_F(DocumentSaveTest, NewDocumentsAreSavedAsPrivateCopiesThatBecomeTheDocument) {
    struct Case {
        const char* label;
        std::function<std::pair<AppPtr, std::shared_ptr<office::Document>>()> make;
        const char* copy;
        bool package;
    };
    const Case cases[] = {
        {"Word 2010",
         [] {
             auto w = office::SimulatedWord::Create("14.0");
             g_oWordDoc = w->Documents()->Add();
             return std::make_pair(AppOf(w), std::shared_ptr<office::Document>(g_oWordDoc));
         },
         "Document1.docx", true},
        {"Word 2003",
         [] {
             auto w = office::SimulatedWord::Create("11.0");
             g_oWordDoc = w->Documents()->Add();
             return std::make_pair(AppOf(w), std::shared_ptr<office::Document>(g_oWordDoc));
         },
         "Document1.doc", false},
        {"Excel 2010",
         [] {
             auto x = office::SimulatedExcel::Create("14.0");
             std::shared_ptr<office::Document> d = x->Workbooks()->Add();
             return std::make_pair(AppOf(x), d);
         },
         "Book1.xlsx", true},
        {"Excel 2003",
         [] {
             auto x = office::SimulatedExcel::Create("11.0");
             std::shared_ptr<office::Document> d = x->Workbooks()->Add();
             return std::make_pair(AppOf(x), d);
         },
         "Book1.xls", false},
        {"PowerPoint 2010",
         [] {
             auto x = office::SimulatedPowerPoint::Create("14.0");
             std::shared_ptr<office::Document> d = x->Presentations()->Add();
             return std::make_pair(AppOf(x), d);
         },
         "Presentation1.pptx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto [app, doc] = c.make();
        EXPECT_EQ(doc->Path(), "");
        WriteDocumentProperties(app, "https://srv.example", 5, 0, 0, 0, 9, 0, 0);
        MarkDocumentUnsaved(app);
        std::string name = GetDocumentName(app, nullptr, true);
        SavedFile saved = SaveDocumentForUpload(app, name, nullptr);
        std::string expect = Temp() + c.copy;
        ExpectSaved(saved, expect);
        EXPECT_EQ(doc->FullName(), expect);  // the open document is the copy now
        struct stat st;
        ASSERT_EQ(stat(expect.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(PartText(expect, "docProps/custom.xml").has_value(), c.package);
        EXPECT_EQ(GetDocumentProperty(app, "TLX_SYS_GateDocumentID"), "9");
        // Saved again, it is saved in place.
        MarkDocumentUnsaved(app);
        ExpectSaved(SaveDocumentForUpload(app, GetDocumentName(app, nullptr, true), nullptr),
                    expect);
        g_oWordDoc.reset();
    }
}

TEST_F(DocumentSaveTest, ATakenCopyNameIsNumberedAndNeverOverwritten) {
    WriteFile(Temp() + "Budget.xlsx", "someone's file");
    WriteFile(Temp() + "Budget_1.xlsx", "another file");
    auto excel = office::SimulatedExcel::Create("14.0");
    auto wb = excel->Workbooks()->Add();
    ExpectSaved(SaveDocumentForUpload(AppOf(excel), "Budget", nullptr), Temp() + "Budget_2.xlsx");
    EXPECT_EQ(ReadFile(Temp() + "Budget.xlsx"), "someone's file");
    EXPECT_EQ(ReadFile(Temp() + "Budget_1.xlsx"), "another file");
    EXPECT_EQ(wb->Name(), "Budget_2.xlsx");
}

TEST_F(DocumentSaveTest, ACopyNameTakenByAFolderOrADanglingLinkIsPassedOver) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
        {"dangling link", [](const std::string& p) { ASSERT_EQ(symlink("gone", p.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string own = tmp / c.label;  // a temporary folder for each case
        mkdir(own.c_str(), 0700);
        setenv("TMPDIR", own.c_str(), 1);
        c.make(Temp() + "Budget.xlsx");
        auto excel = office::SimulatedExcel::Create("14.0");
        auto wb = excel->Workbooks()->Add();
        ExpectSaved(SaveDocumentForUpload(AppOf(excel), "Budget", nullptr),
                    Temp() + "Budget_1.xlsx");
        struct stat st;
        EXPECT_EQ(lstat((Temp() + "gone").c_str(), &st), -1);  // the link's target stays absent
    }
}

TEST_F(DocumentSaveTest, WordEmailMessagesAlwaysGoToACopy) {
    auto word = office::SimulatedWord::Create("12.0");
    g_oWordDoc = word->NewMailDocument();
    EXPECT_FALSE(CanWriteDocumentProperties(AppOf(word)));
    ExpectSaved(SaveDocumentForUpload(AppOf(word), "Document1", nullptr),
                Temp() + "Document1.docx");
    // Even once it has a folder of its own.
    ExpectSaved(SaveDocumentForUpload(AppOf(word), "Document1", nullptr),
                Temp() + "Document1_1.docx");
}

TEST_F(DocumentSaveTest, OutlookMailItemsAreSavedAsMessageCopies) {
    auto outlook = office::SimulatedOutlook::Create("11.0");
    auto item = outlook->CreateItem(office::olMailItem);
    item->SetSubject("Re: Plan <final>");
    auto inspector = outlook->OpenInspector(item);
    std::string name = GetDocumentName(AppOf(outlook), inspector, true);
    SavedFile saved = SaveDocumentForUpload(AppOf(outlook), name, inspector);
    ExpectSaved(saved, Temp() + "Re  Plan  final .msg");
    EXPECT_NE(ReadFile(saved.Path).find("MIME-Version: 1.0"), std::string::npos);
    EXPECT_EQ(AppendExtensionIfMissing(name, GetFileExtension(saved.Path)), "Re  Plan  final .msg");

    auto appointment =
        outlook->OpenInspector(outlook->CreateOtherItem(office::olAppointment, "Meeting"));
    try {
        SaveDocumentForUpload(AppOf(outlook), "Meeting", appointment);
        ADD_FAILURE();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), com::kTypeMismatch);
    }
    auto other = office::SimulatedOutlook::Create();
    other->SetName("Lotus Notes");
    EXPECT_EQ(SaveDocumentForUpload(AppOf(other), "x", inspector).Path, "");
}

// Each Outlook save reserves a new name (Re  Plan.msg, Re  Plan_1.msg, ...), so what a killed
// save left under its name is never saved over again: its empty reservation and its copy, as
// large as the mail. A later save removes them: the empty reservations among the names it
// tries (whose names it may take again), and every copy in the private folder, of whatever
// name, even one past names the person has deleted since. The saved messages stay, and so do
// the other files. While another save holds the folder, nothing goes.
TEST_F(DocumentSaveTest, ALaterSaveRemovesWhatKilledSavesLeftUnderTheNamesReservedBefore) {
    auto outlook = office::SimulatedOutlook::Create();
    auto inspector = outlook->OpenInspector(outlook->CreateItem(office::olMailItem));
    inspector->CurrentItem()->SetSubject("Re: Plan");
    const std::string name = GetDocumentName(AppOf(outlook), inspector, true);
    ASSERT_EQ(name, "Re  Plan");
    const std::string folder = Temp();
    auto put = [&](const std::string& file, const std::string& bytes) {
        office_fixture::WriteFile(folder + file, bytes);
    };
    const std::vector<std::string> left = {
        "Re  Plan_1.msg",  // empty reservations of killed saves
        "Re  Plan_3.msg",
        ".~Re  Plan.msg.vantora-save.Ab12Cd",  // their saves' copies
        ".~Re  Plan_1.msg.vantora-save.Cd34Ef",
        ".~Re  Plan_1.msg.vantora-save.Cd34Ef.Gh56Ij",
        ".~Re  Plan_3.msg.vantora-save.Kl78Mn",
        ".~Re  Plan_4.msg.vantora-save.Op90Qr",   // of the first free name
        ".~Re  Plan_42.msg.vantora-save.St12Uv",  // past a gap of names deleted since
        ".~Other.msg.vantora-save.Zz99Zz",        // another mail's
    };
    put("Re  Plan_1.msg", "");
    put("Re  Plan_3.msg", "");
    for (size_t i = 2; i < left.size(); ++i)
        put(left[i], std::string(4096, 'm'));
    put("Re  Plan.msg", "a saved message");
    put("Re  Plan_2.msg", "another saved message");
    put("Other.msg", "");
    put("Re  Plan_9.msg", "");  // past the first free name: no name this save tries
    const std::vector<std::string> before = TempDir::FilesIn(folder);

    {
        // Another save holds the folder: its reservations may be any of these.
        sys::SaveCopyFolder other(folder, "Unrelated.docx");
        const SavedFile saved = SaveDocumentForUpload(AppOf(outlook), name, inspector);
        EXPECT_EQ(saved.Path, folder + "Re  Plan_4.msg");
        std::vector<std::string> expected = before;
        expected.push_back("Re  Plan_4.msg");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(TempDir::FilesIn(folder), expected);
        ASSERT_EQ(unlink(saved.Path.c_str()), 0);
    }

    const SavedFile saved = SaveDocumentForUpload(AppOf(outlook), name, inspector);
    ExpectSaved(saved, folder + "Re  Plan_1.msg");  // the first name free again
    EXPECT_NE(ReadFile(saved.Path).find("Subject: Re: Plan"), std::string::npos);
    std::vector<std::string> expected;
    for (const std::string& file : before)
        if (std::find(left.begin(), left.end(), file) == left.end())
            expected.push_back(file);
    expected.push_back("Re  Plan_1.msg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempDir::FilesIn(folder), expected);
    EXPECT_EQ(ReadFile(folder + "Re  Plan.msg"), "a saved message");
}

// The copy of an upload's bytes that the team's mail is to carry is a save's copy too: while its
// process lives no save removes it; a process killed before the mail took the bytes, or while
// it took them, leaves it, as large as the document, and the next save removes it, and so the
// empty folder of a process killed as it named the copy there or as it removed the folder.
TEST_F(DocumentSaveTest, TheMailsCopyOfAKilledProcessGoesWithTheNextSave) {
    const std::string bytes(100000, 'u');
    const std::string uploaded = docs / "Plan.docx";
    office_fixture::WriteFile(uploaded, bytes);
    OtherProcess mailer([&] {
        sys::HeldFile file(open(uploaded.c_str(), O_RDONLY | O_CLOEXEC));
        new SavedFileCopy(file.get(), "Plan.docx", "test");  // lives until the process goes
        return true;
    });
    ASSERT_TRUE(mailer.Started());
    auto copies = [&] {
        std::vector<std::string> found;
        for (const std::string& name : TempDir::FilesIn(Temp()))
            if (sys::IsAnySaveCopyName(name) && ReadFile(Temp() + name) == bytes)
                found.push_back(name);
        return found;
    };
    ASSERT_EQ(copies().size(), 1u);

    // A process that died while the mail was taking the copy, handed over under the file's
    // own name in a folder of its own.
    const pid_t taker = fork();
    if (taker == 0) {
        sys::HeldFile file(open(uploaded.c_str(), O_RDONLY | O_CLOEXEC));
        SavedFileCopy copy(file.get(), "Plan.docx", "test");
        copy.HandOver([](const std::string&) { _exit(0); });  // no cleanup runs, as in a kill
        _exit(1);
    }
    int status = 1;
    ASSERT_EQ(waitpid(taker, &status, 0), taker);
    ASSERT_EQ(status, 0);
    auto handedOver = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(Temp()))
            if (entry.is_directory() && sys::IsAnySaveCopyName(entry.path().filename().string()))
                found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(handedOver().size(), 1u);
    EXPECT_EQ(ReadFile(Temp() + handedOver().front() + "/Plan.docx"), bytes);
    // Processes killed as they named their copy in its folder, and as they removed the folder
    // after the copy: each leaves its folder empty, the first also its copy.
    for (SystemCallTest at : {IsRename, IsFolderRemoval})
        ASSERT_TRUE(HandOverKilledAt(uploaded, at));
    ASSERT_EQ(copies().size(), 2u);
    const std::vector<std::string> folders = handedOver();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(std::count_if(folders.begin(), folders.end(),
                            [&](const std::string& folder) {
                                return std::filesystem::is_empty(Temp() + folder);
                            }),
              2);
    // A folder of a copy's name that holds something else is the person's, and so is an empty
    // one of another user's: they stay.
    const std::string kept = Temp() + ".~Plan.docx.vantora-save.Kept12";
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    office_fixture::WriteFile(kept + "/Plan.docx", "mine");
    office_fixture::WriteFile(kept + "/notes.txt", "mine");
    std::vector<std::string> left = {".~Plan.docx.vantora-save.Kept12"};
    if (geteuid() == 0) {  // only root can make another user's folder to test with
        const std::string others = ".~Plan.docx.vantora-save.Usr123";
        ASSERT_EQ(mkdir((Temp() + others).c_str(), 0700), 0);
        ASSERT_EQ(chown((Temp() + others).c_str(), 65534, 65534), 0);
        left.push_back(others);
    }
    const std::vector<std::string> before = handedOver();

    auto outlook = office::SimulatedOutlook::Create();
    auto inspector = outlook->OpenInspector(outlook->CreateItem(office::olMailItem));
    inspector->CurrentItem()->SetSubject("Plan");
    SaveDocumentForUpload(AppOf(outlook), "Plan", inspector);
    EXPECT_EQ(copies().size(), 2u) << "nothing goes while a process holds the folder";
    EXPECT_EQ(handedOver(), before) << "nothing goes while a process holds the folder";
    mailer.Kill();
    SaveDocumentForUpload(AppOf(outlook), "Plan", inspector);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(handedOver(), left);
    EXPECT_EQ(ReadFile(kept + "/Plan.docx"), "mine");
}

TEST_F(DocumentSaveTest, ANameLongerThanTheFolderTakesNamesItsCopyByItsStart) {
    // 100 characters of three bytes each: 300 bytes, more than a file name may have here.
    std::string subject;
    for (int i = 0; i < 100; ++i)
        subject += "\u65E5";
    auto outlook = office::SimulatedOutlook::Create();
    auto inspector = outlook->OpenInspector(outlook->CreateItem(office::olMailItem));
    inspector->CurrentItem()->SetSubject(subject);
    const std::string name = GetDocumentName(AppOf(outlook), inspector, true);
    for (const char* counter : {"", "_1"}) {  // the second copy is numbered, and fits too
        SCOPED_TRACE(counter);
        const SavedFile saved = SaveDocumentForUpload(AppOf(outlook), name, inspector);
        const std::string file = std::filesystem::path(saved.Path).filename().string();
        EXPECT_LE(file.size(), sys::LongestFileName(Temp()));
        const std::string stem = file.substr(0, file.size() - std::strlen(counter) - 4);
        EXPECT_EQ(file, stem + counter + ".msg");
        EXPECT_GT(stem.size(), 200u);
        EXPECT_EQ(stem, subject.substr(0, stem.size()));  // whole characters of the subject
        EXPECT_EQ(stem.size() % 3, 0u);
        ExpectSaved(saved, saved.Path);
        // The upload still names the whole subject.
        EXPECT_EQ(AppendExtensionIfMissing(name, GetFileExtension(saved.Path)), subject + ".msg");
    }
}

TEST_F(DocumentSaveTest, AFailedSaveReachesTheCallerAndLeavesNoEmptyCopy) {
    auto ppt = office::SimulatedPowerPoint::Create("14.0");
    ppt->Presentations()->Add();
    ppt->Faults().FailNext("Presentation.SaveAs", 70, 0, "Permission denied");
    try {
        SaveDocumentForUpload(AppOf(ppt), "Presentation1", nullptr);
        ADD_FAILURE();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 70);
    }
    struct stat st;
    EXPECT_NE(stat((Temp() + "Presentation1.pptx").c_str(), &st), 0);

    auto word = office::SimulatedWord::Create();
    EXPECT_THROW(SaveDocumentForUpload(AppOf(word), "x", nullptr), com::Error);  // no g_oWordDoc
    std::string path = docs / "Plan.docx";
    WritePackage(path);
    std::string bytes = ReadFile(path);
    g_oWordDoc = word->Documents()->Open(path);
    MarkDocumentUnsaved(AppOf(word));
    word->Faults().FailNext("Document.Save", 61);
    EXPECT_THROW(SaveDocumentForUpload(AppOf(word), "Plan.docx", nullptr), com::Error);
    EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
