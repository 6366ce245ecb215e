// What the save dialogs share around an upload: the document macros and whether they run, the
// server's replies, the default mail program, the notification's texts and link, and the mail
// composed for the project team, shown, sent and read back from the simulated Outlook's outbox.
#include "Dialogs/ClientEvents.h"
#include "Dialogs/NotificationMail.h"
#include "Dialogs/ServerReplies.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Common/CCustomNames.h"
#include "Common/DocumentProperties.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"
#include "platform/ui/user.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/RegistryStore_support.h"
#include "tests/support/mime_reader.h"
#include "tests/support/testserver_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::AppPtr;

// Runs once before any test of this program, so all tests share one freshly made registry store.
class AroundTheUploadEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { testsupport::UseFreshStoreWithHivetool(); }
};
// The global environment only takes effect once gtest registers it, and keeping the pointer in a
// static constant registers it before main runs the tests.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AroundTheUploadEnvironment);

// Fresh custom names for every test, with the server's token for the event macros.
class AroundTheUploadTest : public ::testing::Test {
  protected:
    // Each test gets new custom names. Their "EnableWIROClientEvents" token is "1", which allows
    // client events unless a case overwrites it.
    void SetUp() override {
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
        SetName("EnableWIROClientEvents", "1");
    }
    // Resets the global user, the custom names and the Word document that OpenHost stores for
    // Word.
    void TearDown() override {
        ui::SetUser(nullptr);
        wiro::g_oCustomNames.reset();
        wiro::g_oWordDoc.reset();
    }
    // Writes into the global custom names, so it needs SetUp's object. After
    // g_oCustomNames.reset() it must not be called.
    static void SetName(const std::string& key, const std::string& text) {
        wiro::g_oCustomNames->GetAllCustomNames()->SetItem(key, text);
    }
    static std::string Folder() { return std::getenv("HOME"); }
};

// ---- Document macros ---------------------------------------------------------------------

// A host of the kind with one document open (none for Outlook), the document holding the
// property "TLX_SYS_DoEvents" when `doEvents` is not null.
struct Host {
    AppPtr app;
    std::shared_ptr<office::SimulatedHost> sim;
};

Host OpenHost(const std::string& kind, const std::string& version, const char* doEvents) {
    Host h;
    std::shared_ptr<office::Document> doc;
    if (kind == "Word") {
        auto word = office::SimulatedWord::Create(version);
        // Word's new document is also kept in wiro::g_oWordDoc, which TearDown resets after every
        // test.
        wiro::g_oWordDoc = word->Documents()->Add();
        doc = wiro::g_oWordDoc;
        h.app = testsupport::AppOf(word), h.sim = word;
    } else if (kind == "Excel") {
        auto excel = office::SimulatedExcel::Create(version);
        doc = excel->Workbooks()->Add();
        h.app = testsupport::AppOf(excel), h.sim = excel;
    } else if (kind == "PowerPoint") {
        auto powerpoint = office::SimulatedPowerPoint::Create(version);
        doc = powerpoint->Presentations()->Add();
        // Saving as Plan.pptm gives the presentation the name that the macro test expects in front
        // of PowerPoint's macro names.
        doc->SaveAs(std::string(std::getenv("HOME")) + "/Plan.pptm");
        h.app = testsupport::AppOf(powerpoint), h.sim = powerpoint;
    } else {
        auto outlook = office::SimulatedOutlook::Create(version);
        h.app = testsupport::AppOf(outlook), h.sim = outlook;
    }
    // The property is added as a string, so cases can store any text such as "-1", "0" or "no such
    // Boolean" and see how it is read.
    if (doEvents)
        doc->CustomDocumentProperties()->Add(wiro::kDoEventsProperty, false,
                                             office::msoPropertyTypeString,
                                             com::Variant(std::string(doEvents)));
    return h;
}

TEST_F(AroundTheUploadTest, ClientEventsNeedTheServersOneAndTheDocumentsOrTheHostsConsent) {
    struct Case {
        const char* host;
        const char* version;
        const char* doEvents;  // the document's property; null: none
        const char* token;     // the server's "EnableWIROClientEvents"
        bool enabled;
    };
    // For example, Word "10.0" with no property gives false, but the same host with the property
    // "True" gives true, and an empty token gives false even with "True".
    const Case cases[] = {
        {"Excel", "16.0", nullptr, "1", true},
        {"PowerPoint", "16.0", nullptr, "1", true},
        {"Word", "16.0", nullptr, "1", true},
        {"Word", "11.0", nullptr, "1", true},
        {"Word", "10.0", nullptr, "1", false},  // Word 2002 keeps them off by default
        {"Word", "10", nullptr, "1", false},
        {"Outlook", "16.0", nullptr, "1", true},
        // The document's own switch decides first, in every host.
        {"Word", "10.0", "True", "1", true},
        {"Word", "16.0", "False", "1", false},
        {"Excel", "16.0", "0", "1", false},
        {"PowerPoint", "16.0", "no such Boolean", "1", false},
        {"Excel", "16.0", "-1", "1", true},
        {"Excel", "16.0", "True", "", false},  // the document cannot overrule the server
        // Only the exact text "1" allows them.
        {"Excel", "16.0", nullptr, "", false},
        {"Excel", "16.0", nullptr, "true", false},
        {"Excel", "16.0", nullptr, " 1", false},
        {"Excel", "16.0", nullptr, "01", false},
        {"Excel", "16.0", nullptr, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.version + " property " +
                     (c.doEvents ? c.doEvents : "(none)") + " token \"" + c.token + "\"");
        // Overwrites the token for this case only; SetUp gave it "1".
        SetName("EnableWIROClientEvents", c.token);
        Host h = OpenHost(c.host, c.version, c.doEvents);
        EXPECT_EQ(wiro::AreClientEventsEnabled(h.app), c.enabled);
    }
}

TEST_F(AroundTheUploadTest, ClientEventsRaiseWhatTheDialogMustReport) {
    // A version text that is no number.
    Host word = OpenHost("Word", "X.1", nullptr);
    // AreClientEventsEnabled must throw a com::Error here; returning any value records a failure.
    try {
        wiro::AreClientEventsEnabled(word.app);
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), com::kTypeMismatch);
    }
    // A library that never created its custom names.
    wiro::g_oCustomNames.reset();
    try {
        // With the custom names reset, the host's version is valid but the call must raise "object
        // variable not set".
        wiro::AreClientEventsEnabled(OpenHost("Excel", "16.0", nullptr).app);
        ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), com::kObjectVariableNotSet);
    }
}

TEST_F(AroundTheUploadTest, MacrosRunByTheirNamesAndNeverFailTheSave) {
    struct Case {
        const char* what;
        const char* host;
        std::function<void(office::SimulatedHost&)> prepare;
        std::vector<std::string> runLog;  // the names passed to Run, before then after
        int ran;                          // how many macro bodies ran
    };
    // All macro bodies share this counter by reference, and each case resets it before running.
    int ran = 0;
    auto body = [&ran] {
        ++ran;
        return com::Variant();
    };
    const Case cases[] = {
        {"Word",
         "Word",
         [&](office::SimulatedHost& s) {
             s.AddMacro(wiro::kBeforeSaveMacro, body);
             s.AddMacro(wiro::kAfterSaveMacro, body);
         },
         {"TLXEvents.TLXBeforeSave", "TLXEvents.TLXAfterSave"},
         2},
        {"PowerPoint qualifies the name with the presentation's",
         "PowerPoint",
         [&](office::SimulatedHost& s) {
             s.AddMacro("Plan.pptm!TLXEvents.TLXBeforeSave", body);
             s.AddMacro("Plan.pptm!TLXEvents.TLXAfterSave", body);
         },
         {"Plan.pptm!TLXEvents.TLXBeforeSave", "Plan.pptm!TLXEvents.TLXAfterSave"},
         2},
        {"a document without the macros",
         "Excel",
         [](office::SimulatedHost&) {},
         {"TLXEvents.TLXBeforeSave", "TLXEvents.TLXAfterSave"},
         0},
        {"a macro that raises",
         "Excel",
         [&](office::SimulatedHost& s) {
             // This before-save macro raises error 9, yet the after-save macro must still run.
             // That gives ran = 1, and neither Run call may throw.
             s.AddMacro(wiro::kBeforeSaveMacro, []() -> com::Variant {
                 com::Raise(9, "VBAProject", "Subscript out of range");
             });
             s.AddMacro(wiro::kAfterSaveMacro, body);
         },
         {"TLXEvents.TLXBeforeSave", "TLXEvents.TLXAfterSave"},
         1},
        {"a host without Run",
         "Outlook",
         [](office::SimulatedHost&) {},
         {"TLXEvents.TLXBeforeSave", "TLXEvents.TLXAfterSave"},
         0},
        {"a host that blocks macros",
         "Word",
         [](office::SimulatedHost& s) { s.Faults().FailAlways("Application.Run", 1004); },
         {},
         0},
        {"PowerPoint with no presentation's name to give",
         "PowerPoint",
         [](office::SimulatedHost& s) { s.Faults().FailAlways("Presentation.Name", 440); },
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran = 0;
        Host h = OpenHost(c.host, "16.0", nullptr);
        c.prepare(*h.sim);
        // Both calls are made without a try block, so any exception that escapes them fails the
        // test.
        wiro::RunBeforeSaveMacro(h.app);
        wiro::RunAfterSaveMacro(h.app);
        // A failing Run (Word blocking macros) or an unreadable presentation name leaves the log
        // empty. A missing macro or Outlook still logs both names with no body run.
        EXPECT_EQ(h.sim->RunLog(), c.runLog);
        EXPECT_EQ(ran, c.ran);
    }
}

// ---- Server replies ------------------------------------------------------------------------

TEST_F(AroundTheUploadTest, ServerRepliesRefuseWarnOrPassThrough) {
    // The warning boxes must carry this title.
    wiro::SetAppTitle("Vantora for Word");
    struct Case {
        const char* answer;
        const char* result;
        const char* shown;  // the warning's text; null: no box
    };
    // Only the exact, case-sensitive prefixes at position 0 count. Lower case, a leading blank or
    // "BROKENLINKS" pass through unchanged and show no box.
    const Case cases[] = {
        {"CancelMessage:The deliverable is locked by Ann.", "CANCEL",
         "The deliverable is locked by Ann."},
        {"CancelMessage: Two\r\nlines", "CANCEL", " Two\r\nlines"},  // shown as sent
        // A refusal without a reason is still a refusal.
        {"CancelMessage:", "CANCEL", "The server cancelled the save without giving a reason."},
        {"BrokenLinks:a.doc\r\nb.doc", "", "a.doc\r\nb.doc"},
        {"BrokenLinks:", "", nullptr},
        {"BrokenLinks:4711", "", "4711"},  // never an id: the reply counts as recorded
        {"cancelmessage:lower case", "cancelmessage:lower case", nullptr},
        {" CancelMessage:x", " CancelMessage:x", nullptr},
        {"BROKENLINKS:x", "BROKENLINKS:x", nullptr},
        {"4711", "4711", nullptr},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The script holds an answer only when a box is expected, so an unexpected box becomes a
        // script failure.
        auto user = std::make_shared<ui::ScriptedUser>(c.shown ? "answer OK" : "");
        ui::SetUser(user);
        EXPECT_EQ(wiro::HandleServerMessage(c.answer), c.result);
        EXPECT_EQ(user->Failure(), "");
        // ASSERT stops before MessageBoxes()[0] is read when no box was shown.
        ASSERT_EQ(user->MessageBoxes().size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const ui::MessageBoxInfo& box = user->MessageBoxes()[0];
            EXPECT_EQ(box.Prompt, c.shown);
            EXPECT_EQ(box.Style, ui::vbExclamation);  // warning icon, OK only
            EXPECT_EQ(box.Title, "Vantora for Word");
        }
    }
}

// ---- Default mail program ------------------------------------------------------------------

void SetMailto(registry::HKEY hive, const std::optional<std::string>& command,
               uint32_t type = registry::REG_SZ) {
    // Both hives are cleared first, so no case sees a mailto key left by an earlier case.
    for (registry::HKEY h : {registry::HKEY_CURRENT_USER, registry::HKEY_LOCAL_MACHINE})
        registry::DeleteTree(h, "Software\\Classes\\mailto");
    // A null hive leaves no mailto key at all.
    if (!hive)
        return;
    registry::Key key;
    ASSERT_EQ(registry::CreateKey(hive, "Software\\Classes\\mailto\\shell\\open\\command",
                                  registry::KEY_ALL_ACCESS, key.out()),
              registry::kSuccess);
    // With no command, the key is created without its default value.
    if (command) {
        std::vector<uint8_t> data = registry::EncodeString(*command);
        // For REG_DWORD the text is replaced by four bytes, so the stored value holds no text.
        if (type == registry::REG_DWORD)
            data = {1, 0, 0, 0};
        // The empty name addresses the key's default value.
        ASSERT_EQ(registry::SetValue(key.get(), "", type, data.data(),
                                     static_cast<uint32_t>(data.size())),
                  registry::kSuccess);
    }
}

TEST_F(AroundTheUploadTest, OutlookIsTheDefaultMailProgramWhenTheMailtoCommandNamesIt) {
    const registry::HKEY user = registry::HKEY_CURRENT_USER;
    const registry::HKEY machine = registry::HKEY_LOCAL_MACHINE;
    struct Case {
        registry::HKEY hive;  // 0: no mailto key at all
        std::optional<std::string> command;
        uint32_t type;
        bool outlook;
    };
    // Commands that run OUTLOOK.EXE in any letter case count as Outlook, also from the machine
    // hive as REG_EXPAND_SZ. A command naming Outlook Express's msimn.exe does not.
    const Case cases[] = {
        {user, "\"C:\\PROGRA~1\\MICROS~1\\Office16\\OUTLOOK.EXE\" -c IPM.Note /m \"%1\"",
         registry::REG_SZ, true},
        {user, "C:\\PROGRA~1\\MICROS~1\\OFFICE11\\outlook.exe -c IPM.Note /m \"%1\"",
         registry::REG_SZ, true},
        {machine, "\"%ProgramFiles%\\Outlook\\outlook.exe\" /m \"%1\"", registry::REG_EXPAND_SZ,
         true},
        {user, office::kOutlookMailtoCommand, registry::REG_SZ, true},
        {user, "\"C:\\Program Files\\Outlook Express\\msimn.exe\" /mailurl:%1", registry::REG_SZ,
         false},
        {user, "\"C:\\PROGRAM FILES\\OUTLOOK EXPRESS\\MSIMN.EXE\" /mailurl:%1", registry::REG_SZ,
         false},
        {user, "othermail -compose \"%1\"", registry::REG_SZ, false},
        {user, "", registry::REG_SZ, false},
        {user, std::nullopt, registry::REG_SZ, false},  // the key without its value
        {user, "outlook", registry::REG_DWORD, false},  // a value that is no text
        {0, std::nullopt, registry::REG_SZ, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.value_or("(no value)"));
        SetMailto(c.hive, c.command, c.type);
        EXPECT_EQ(wiro::IsOutlookDefaultMailClient(), c.outlook);
    }
    // Leaves neither hive with a mailto key for later tests.
    SetMailto(0, std::nullopt);
}

// ---- The notification's texts and link -------------------------------------------------------

TEST_F(AroundTheUploadTest, ItemLinksCarryTheTypesCodeAndKeyUnencoded) {
    struct Case {
        int32_t type, item, project;
        const char* server;
        const char* link;
    };
    // Types 1 to 4 give AD/DID, DD/DID, RFD/RFID and GD/GDID. The server text is kept verbatim, so
    // a trailing slash becomes "//" and spaces, '?' and '&' stay unencoded.
    const Case cases[] = {
        {1, 31, 5, "S", "S/?P=AD&PID=5&DID=31"},
        {2, 77, 12, "S", "S/?P=DD&PID=12&DID=77"},
        {3, 92, 12, "http://srv/vantora", "http://srv/vantora/?P=RFD&PID=12&RFID=92"},
        {4, 7, 12, "http://srv/vantora/", "http://srv/vantora//?P=GD&PID=12&GDID=7"},
        {2, 0, 0, "http://h/a b?&x", "http://h/a b?&x/?P=DD&PID=0&DID=0"},
        {2, -1, 2147483647, "S", "S/?P=DD&PID=2147483647&DID=-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wiro::BuildItemLink(c.type, c.item, c.project, c.server), c.link);
}

TEST_F(AroundTheUploadTest, SubjectsAndBodiesOfTheThreeKindsOfItem) {
    SetName("Activity", "Task");
    SetName("Deliverable", "Work Package");
    SetName("Gate", "Checkpoint");
    SetName("Gate Document", "Checkpoint Paper");
    SetName("Related Document", "Attachment");  // never used: the related document word is fixed
    const std::string S = "http://srv/vantora";
    struct Case {
        std::string what, subject, body, expectedSubject, expectedBody;
    };
    // Subjects read "name, Version v (date) - project". The related document puts the author where
    // "Version v" stands, and the gate document adds its gate before the project.
    const Case cases[] = {
        {"activity", wiro::BuildNotificationSubject(1, "Test plan", "3", "12/14/2026", "Apollo"),
         wiro::BuildNotificationBody(1, 31, "Test plan", "3", "12/14/2026", 5, "Apollo", S),
         "Test plan, Version 3 (12/14/2026) - Apollo",
         "A new version (Version 3) of the Task Test plan has been created.\r\n"
         "Follow the link to view the Task.\r\n"
         "\r\n"
         "Project: Apollo\r\n"
         "Task: Test plan\r\n"
         "Version 3 (12/14/2026)\r\n"
         "Link: http://srv/vantora/?P=AD&PID=5&DID=31\r\n"
         "\r\n"},
        {"deliverable",
         wiro::BuildNotificationSubject(2, "Specs", "1.2", "1/2/2026 10:00", "Apollo & Co"),
         wiro::BuildNotificationBody(2, 77, "Specs", "1.2", "1/2/2026 10:00", 12, "Apollo & Co", S),
         "Specs, Version 1.2 (1/2/2026 10:00) - Apollo & Co",
         "A new version (Version 1.2) of the Work Package Specs has been created.\r\n"
         "Follow the link to view the Work Package.\r\n"
         "\r\n"
         "Project: Apollo & Co\r\n"
         "Work Package: Specs\r\n"
         "Version 1.2 (1/2/2026 10:00)\r\n"
         "Link: http://srv/vantora/?P=DD&PID=12&DID=77\r\n"
         "\r\n"},
        {"related document: the author in place of the version",
         wiro::BuildNotificationSubject(3, "Lessons", "Ann Author", "3/4/2026", "Apollo"),
         wiro::BuildNotificationBody(3, 92, "Lessons", "Ann Author", "3/4/2026", 12, "Apollo", S),
         "Lessons, Ann Author (3/4/2026) - Apollo",
         "A Related Document has been created or updated for the Apollo project.\r\n"
         "Follow the link to view the Related Document.\r\n"
         "\r\n"
         "Project: Apollo\r\n"
         "Related Document: Lessons\r\n"
         "Author: Ann Author\r\n"
         "Date: 3/4/2026\r\n"
         "Link: http://srv/vantora/?P=RFD&PID=12&RFID=92\r\n"
         "\r\n"},
        {"gate document",
         wiro::BuildGateDocNotificationSubject("Review", "2", "5/6/2026", "Apollo", "Gate 1"),
         wiro::BuildGateDocNotificationBody(7, "Review", "2", "5/6/2026", 12, "Apollo", S,
                                            "Gate 1"),
         "Review, Version 2 (5/6/2026) - Gate 1 - Apollo",
         "A new version (Version 2) of the Checkpoint Paper Review has been created.\r\n"
         "Follow the link to view the Checkpoint Paper.\r\n"
         "\r\n"
         "Project: Apollo\r\n"
         "Checkpoint: Gate 1\r\n"
         "Checkpoint Paper: Review\r\n"
         "Version 2 (5/6/2026)\r\n"
         "Link: http://srv/vantora/?P=GD&PID=12&GDID=7\r\n"
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.subject, c.expectedSubject);
        EXPECT_EQ(c.body, c.expectedBody);
    }
    // The words are read each time a text is built.
    SetName("Deliverable", "Deliverable");
    EXPECT_NE(
        wiro::BuildNotificationBody(2, 1, "n", "v", "d", 1, "p", S).find("of the Deliverable n"),
        std::string::npos);
}

// ---- The mail ----------------------------------------------------------------------------

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class MailTest : public AroundTheUploadTest {
  protected:
    void SetUp() override {
        AroundTheUploadTest::SetUp();
        // Every mail test starts with its own Outlook and outbox, installed after the base
        // fixture's custom names.
        InstallOutlook();
    }
    // A fresh Outlook, installed, with a fresh outbox and the copy to attach, taken of a saved
    // file named "Plän 3.docx".
    void InstallOutlook() {
        outlook_ = office::SimulatedOutlook::Create();
        // The counter gives each installed Outlook a new outbox folder, so SentFiles never holds
        // files of an earlier install.
        outlook_->SetOutboxFolder(Folder() + "/Outbox-" + std::to_string(++counter_));
        office::RegisterOutlook(outlook_);
        const std::string saved = Folder() + "/saved.docx";
        std::ofstream(saved, std::ios::binary) << kBytes;
        // The copy is made from this open descriptor under a display name different from the
        // file's own name.
        sys::HeldFile file(open(saved.c_str(), O_RDONLY | O_CLOEXEC));
        attachment_ = std::make_unique<wiro::SavedFileCopy>(file.get(), "Plän 3.docx", "test");
        // The source file is removed right after the copy is made, so the bytes the send test
        // finds attached must come from the SavedFileCopy itself.
        fs::remove(saved);
    }
    void TearDown() override {
        attachment_.reset();
        office::UnregisterOutlook();
        AroundTheUploadTest::TearDown();
    }
    // Opens the mail of a deliverable of `project`, modally, for a user who follows `script`.
    std::shared_ptr<ui::ScriptedUser> Open(int32_t project, const std::string& script) {
        auto user = std::make_shared<ui::ScriptedUser>(script);
        ui::SetUser(user);
        // The last argument true goes with the shown mail being modal, as the send test checks.
        wiro::OpenNotificationMail(
            project, server_.url(),
            [&](std::string& subject, std::string& body) {
                // The item name holds a line break and a header-like line. The send test expects
                // this to stay inside Subject, with only four header names in the sent mail.
                subject = wiro::BuildNotificationSubject(2, "Grüße\r\nBcc: eve@example.test", "4",
                                                         "12/14/2026", "Apollo & Partners");
                body = wiro::BuildNotificationBody(2, 45, "Grüße", "4", "12/14/2026", project,
                                                   "Apollo & Partners", server_.url());
            },
            *attachment_, true);
        return user;
    }
    // Scripts the next team request's answer as an XML rowset, with the given rows inserted
    // verbatim.
    static void ScriptTeam(vztest::TestServer& server, const std::string& rows) {
        server.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS")
                          .contentType("text/xml")
                          .body("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                                "xmlns:rs='urn:schemas-microsoft-com:rowset' "
                                "xmlns:z='#RowsetSchema'><rs:data>" +
                                rows + "</rs:data></xml>"));
    }

    // The length 14 is given explicitly because the bytes contain a NUL. A 0xff byte and CR LF
    // also make any text-mode or NUL-terminated handling show up in the comparison.
    static inline const std::string kBytes = std::string("PK\x03\x04\x00\xff\r\n bytes", 14);
    // Static, so it keeps counting across all MailTest instances and every outbox name is new.
    static inline int counter_ = 0;
    vztest::TestServer server_;
    std::shared_ptr<office::SimulatedOutlook> outlook_;
    std::unique_ptr<wiro::SavedFileCopy> attachment_;
};

TEST_F(MailTest, TheTeamsAddressesInTheServersOrderEachFollowedByTheSeparator) {
    // Project 12's default team gives five addresses, each followed by "; ", including the last.
    // Project 40 gives the empty string.
    EXPECT_EQ(wiro::GetProjectTeamEmailList(12, server_.url()),
              "olivia.owner@example.test; wade.workflow@example.test; rita@example.test; "
              "lower@example.test; amy@example.test; ");
    EXPECT_EQ(wiro::GetProjectTeamEmailList(40, server_.url()), "");  // nobody has an address
    ScriptTeam(server_,
               "<z:row UserID='1' EMailAddress='ann@example.test;bob@example.test'/>"
               "<z:row UserID='2'/>"
               "<z:row UserID='3' EMailAddress='&quot;Doe, Q.&quot; &lt;q@example.test&gt;'/>"
               "<z:row UserID='4' EMailAddress=''/>");
    // A row without the attribute is skipped, while an empty attribute still adds an empty entry
    // with its separator. Separators and quotes inside an address are kept as sent.
    EXPECT_EQ(wiro::GetProjectTeamEmailList(12, server_.url()),
              "ann@example.test;bob@example.test; \"Doe, Q.\" <q@example.test>; ; ");
    server_.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS").status(500));
    // HTTP 500 from the team request reaches the caller as a com::Error.
    EXPECT_THROW(wiro::GetProjectTeamEmailList(12, server_.url()), com::Error);
}

TEST_F(MailTest, TheMailToTheTeamIsShownSentAndReadBackFromTheOutbox) {
    auto user = Open(12, "click cmdSend");
    EXPECT_EQ(user->Failure(), "");
    EXPECT_TRUE(user->Finished());

    ASSERT_EQ(outlook_->DisplayedMails().size(), 1u);
    const office::DisplayedMail& shown = outlook_->DisplayedMails()[0];
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.to,
              "olivia.owner@example.test; wade.workflow@example.test; rita@example.test; "
              "lower@example.test; amy@example.test; ");
    ASSERT_EQ(outlook_->SentFiles().size(), 1u);
    // The sent mail is read back from the outbox file, not from the displayed item.
    vztest::ParsedMail sent = vztest::ParseMime(ReadAll(outlook_->SentFiles()[0]));
    EXPECT_EQ(sent.headerNames,
              (std::vector<std::string>{"MIME-Version", "Date", "To", "Subject"}));
    // The "; "-joined list from the server comes back as five separate To addresses.
    EXPECT_EQ(sent.to, (std::vector<std::string>{"olivia.owner@example.test",
                                                 "wade.workflow@example.test", "rita@example.test",
                                                 "lower@example.test", "amy@example.test"}));
    EXPECT_EQ(sent.subject,
              "Grüße\r\nBcc: eve@example.test, Version 4 (12/14/2026) - Apollo & Partners");
    // The parsed body equals the shown body, so the link to project 12's deliverable 45 survives
    // sending.
    EXPECT_EQ(sent.body, shown.body);
    EXPECT_NE(sent.body.find("Link: " + server_.url() + "/?P=DD&PID=12&DID=45\r\n\r\n"),
              std::string::npos);
    ASSERT_EQ(sent.attachments.size(), 1u);
    // The non-ASCII display name and the raw bytes both come through unchanged.
    EXPECT_EQ(sent.attachments[0].fileName, "Plän 3.docx");
    EXPECT_EQ(sent.attachments[0].bytes, kBytes);
}

TEST_F(MailTest, AddressesFromTheServerThatHoldSeparatorsOrQuotesStillMakeAWellFormedMail) {
    ScriptTeam(server_,
               "<z:row UserID='1' EMailAddress='ann@example.test;bob@example.test'/>"
               "<z:row UserID='2'/>"
               "<z:row UserID='3' EMailAddress='&quot;Doe, Q.&quot; &lt;q@example.test&gt;'/>");
    auto user = Open(12, "click cmdSend");
    EXPECT_EQ(user->Failure(), "");
    ASSERT_EQ(outlook_->SentFiles().size(), 1u);
    vztest::ParsedMail sent = vztest::ParseMime(ReadAll(outlook_->SentFiles()[0]));
    EXPECT_EQ(sent.headerNames,
              (std::vector<std::string>{"MIME-Version", "Date", "To", "Subject"}));
    // The three rows yield three addresses: the one holding ';' splits into two, the row without
    // an address adds none, and the quoted one gives its bare address.
    EXPECT_EQ(sent.to,
              (std::vector<std::string>{"ann@example.test", "bob@example.test", "q@example.test"}));
}

TEST_F(MailTest, ATeamWithoutAddressesStillOpensTheMailInAnOutlookStartedForIt) {
    // Registers Outlook as not running, so the mail must open in an Outlook started for it.
    office::RegisterOutlook(outlook_, /*running=*/false);
    auto user = Open(40, "click cmdClose");
    EXPECT_EQ(user->Failure(), "");
    ASSERT_EQ(outlook_->DisplayedMails().size(), 1u);
    EXPECT_EQ(outlook_->DisplayedMails()[0].to, "");
    EXPECT_TRUE(outlook_->SentFiles().empty());
}

TEST_F(MailTest, FailuresReachTheCallerAndNoMailIsShown) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int32_t number;
    };
    const Case cases[] = {
        {"no Outlook to be had", [] { office::UnregisterOutlook(); }, com::kObjectVariableNotSet},
        {"the server fails the team request",
         [this] {
             server_.script(
                 vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS").status(500));
         },
         500},
        {"Outlook cannot attach the copy",
         [this] { outlook_->Faults().FailNext("Attachments.Add", com::kPathNotFound); },
         com::kPathNotFound},
        {"Outlook cannot make the item",
         [this] { outlook_->Faults().FailNext("Application.CreateItem", 287); }, 287},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Outlook per case, because one case unregisters Outlook and others arm faults on
        // it.
        InstallOutlook();
        // Clears any team answer that an earlier case scripted.
        server_.reset();
        c.prepare();
        try {
            // The empty script makes any message box unexpected. Every case must throw out of Open
            // instead.
            Open(12, "");
            ADD_FAILURE() << "no error";
        } catch (const com::Error& e) {
            // For the server case the expected number is the HTTP status 500 itself.
            EXPECT_EQ(e.Number(), c.number) << e.Description();
        }
        EXPECT_TRUE(outlook_->DisplayedMails().empty());
    }
}

}  // namespace
