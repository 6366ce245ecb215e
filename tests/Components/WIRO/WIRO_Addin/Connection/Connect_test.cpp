// The four add-in libraries as their hosts load them: the Office add-in registration, the
// connection's trace, menus or ribbon by host version, connect mode 0, Outlook's ribbon-id
// filter and inspector menus, Word's Normal template and PowerPoint's ribbon invalidation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/com/class_registry.h"
#include "platform/office/simulated.h"
#include "platform/registry/registry.h"
#include "platform/ui/user.h"
#include "tests/support/installed_addins.h"

namespace {

using vztest::InstalledAddins;

// The tests find one of these two customUI schema namespaces as a substring of the ribbon XML. The
// 2006 one is expected at 12.0 and for "11.5"; the 2009 one at 14.0, 16.0 and " 14.0". Outlook's
// mail compose ribbon takes the 2006 one at 11.0 and 12.0.
constexpr const char* kNamespace2006 = "http://schemas.microsoft.com/office/2006/01/customui";
constexpr const char* kNamespace2009 = "http://schemas.microsoft.com/office/2009/07/customui";

// Concatenates the fixed prefix, the host and the class, so "Word" with the default class ends in
// "Word.Connect". The registry key read by AddinValue and every CLSIDFromProgID lookup depend on
// this one spelling.
std::string ProgId(const std::string& host, const std::string& cls = "Connect") {
    return "VantoraVEZivire" + host + "." + cls;
}

// A simulated host of `host` at `version`, with its application and its menu bars.
struct Host {
    // The application as a COM unknown, which is the object passed to OnConnection.
    com::ObjectPtr app;
    std::shared_ptr<office::SimulatedHost> sim;
    std::shared_ptr<office::CommandBars> bars;  // null for Outlook
    // Names of the bars whose File and Help menus are counted. It stays empty for Outlook, so the
    // per-bar loops of the tests do nothing there.
    std::vector<std::string> menuBars;
};

Host MakeHost(const std::string& host, const std::string& version) {
    Host h;
    // The generic lambda takes any of the four simulated types and stores it both as an unknown
    // and as a SimulatedHost. It returns the typed pointer so that the caller can still reach that
    // type's CommandBars.
    auto take = [&](auto sim) {
        // Every simulated host reports this build, which the connection trace must echo as
        // "Application Build = 4711" for all hosts but Outlook.
        sim->SetBuild("4711");
        h.app = com::AsUnknown(sim);
        h.sim = sim;
        return sim;
    };
    if (host == "Excel") {
        h.bars = take(office::SimulatedExcel::Create(version))->CommandBars();
        h.menuBars = {"Worksheet Menu Bar", "Chart Menu Bar"};
    } else if (host == "Word") {
        h.bars = take(office::SimulatedWord::Create(version))->CommandBars();
        h.menuBars = {"Menu Bar"};
    } else if (host == "PowerPoint") {
        h.bars = take(office::SimulatedPowerPoint::Create(version))->CommandBars();
        h.menuBars = {"Menu Bar"};
    } else {
        // Outlook leaves bars null and menuBars empty, so callers check h.bars before counting.
        take(office::SimulatedOutlook::Create(version));
    }
    return h;
}

// The entries of a bar's File and Help menus.
int MenuEntries(const std::shared_ptr<office::CommandBars>& bars, const std::string& bar) {
    int n = 0;
    // The two menus' counts are summed. The add-in's three new entries then show as a difference
    // of 3 whichever of the two menus receives them.
    for (int32_t menu : {30002, 30010}) {
        auto popup = com::Query<office::CommandBarPopup>(office::FindControl(bars, bar, {menu}));
        n += popup->Controls()->Count();
    }
    return n;
}

// The interfaces of one created Connect object, plus its CLSID as text, which the trace must
// report as AddinInst.Guid.
struct AddIn {
    std::shared_ptr<office::AddInConnection> connection;
    std::shared_ptr<office::RibbonExtensibility> ribbon;
    std::shared_ptr<office::DispatchByName> callbacks;
    std::string guid;
};

// Creates the add-in's Connect by its ProgID, as Office does, and connects it.
AddIn Connect(const std::string& host, const Host& h, int32_t connectMode) {
    AddIn a;
    std::optional<com::GUID> clsid = com::CLSIDFromProgID(ProgId(host));
    // A missing registration records a non-fatal failure and returns an empty AddIn. Callers then
    // stop at ASSERT_TRUE(a.connection).
    if (!clsid) {
        ADD_FAILURE() << ProgId(host) << " is not registered";
        return a;
    }
    // The object is created by CLSID, asking for the connection interface. A failed creation is
    // reported with its message in the same way as a missing registration.
    com::Created created = com::TryCreateInstance(*clsid, office::AddInConnection::IID);
    if (!created) {
        ADD_FAILURE() << created.message;
        return a;
    }
    a.connection = std::static_pointer_cast<office::AddInConnection>(created.object);
    // The ribbon and the by-name callbacks are further interfaces of the same object. PowerPoint's
    // test uses the callbacks to deliver onLoad.
    a.ribbon = com::Query<office::RibbonExtensibility>(a.connection);
    a.callbacks = com::Query<office::DispatchByName>(a.connection);
    a.guid = clsid->ToString();
    // The add-in object passed here carries the same ProgID and GUID that the trace lines must
    // repeat. The last argument is an empty custom array.
    a.connection->OnConnection(h.app, connectMode, office::MakeAddIn(ProgId(host), a.guid), {});
    return a;
}

// Matches whole lines exactly, so a trace line with extra text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AddInConnections : public ::testing::Test {
  protected:
    // Registration runs once for the whole suite. Any test that unregisters must register again
    // for the tests after it.
    static void SetUpTestSuite() { InstalledAddins::Get().RegisterAll(); }
    void SetUp() override {
        // Each test reads only its own trace lines, so checks on trace.back() see this test's last
        // call.
        InstalledAddins::Get().ClearTraces();
        // Every test starts from a user with no answers, replacing the script of any earlier test.
        Answering("");
    }
    // Clears the global user so that nothing later talks to this fixture's scripted user.
    void TearDown() override { ui::SetUser(nullptr); }
    // The person answers message boxes with these steps; no box is expected without them.
    void Answering(const std::string& script) {
        user_ = std::make_shared<ui::ScriptedUser>(script);
        ui::SetUser(user_);
    }
    std::shared_ptr<ui::ScriptedUser> user_;
};

// Reads one value of the host's Addins key under the current user. It returns nullopt when the key
// or the value is missing, which is how the unregistration test sees removal.
std::optional<std::string> AddinValue(const std::string& host, const std::string& name,
                                      uint32_t* type = nullptr) {
    registry::Key key;
    if (registry::OpenKey(registry::HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Office\\" + host + "\\Addins\\" + ProgId(host),
                          registry::KEY_READ, key.out()) != registry::kSuccess)
        return std::nullopt;
    uint32_t t = 0;
    std::vector<uint8_t> data;
    if (registry::QueryValue(key.get(), name, &t, &data) != registry::kSuccess)
        return std::nullopt;
    if (type)
        *type = t;
    // A four-byte DWORD becomes decimal text, so a stored 3 reads as "3". Every other type is
    // decoded as a string.
    if (t == registry::REG_DWORD && data.size() == 4) {
        uint32_t v;
        std::memcpy(&v, data.data(), 4);
        return std::to_string(v);
    }
    return registry::DecodeString(data);
}

TEST_F(AddInConnections, RegistrationWritesWhatOfficeLoadsAndUnregistrationRemovesIt) {
    auto& machine = InstalledAddins::Get();
    auto classesOf = [](const std::string& host) {
        // Each host registers these four classes and Excel alone adds a fifth, so Excel is checked
        // for 5 ProgIDs and the others for 4.
        std::vector<std::string> classes = {"Connect", "CTraceLog", "CRbnBtnInfo", "CController"};
        if (host == "Excel")
            classes.push_back("CLogin");
        return classes;
    };
    for (const std::string& host : InstalledAddins::Hosts()) {
        SCOPED_TRACE(host);
        uint32_t type = 0;
        EXPECT_EQ(AddinValue(host, "FriendlyName"), "Vantora for MS Office - " + host);
        EXPECT_EQ(AddinValue(host, "Description"),
                  "Vantora Addin for MS Office Documents - " + host);
        // LoadBehavior is checked both as the text "3" and as type REG_DWORD, because a string "3"
        // would also read as "3".
        EXPECT_EQ(AddinValue(host, "LoadBehavior", &type), "3");
        EXPECT_EQ(type, registry::REG_DWORD);
        for (const std::string& cls : classesOf(host))
            EXPECT_TRUE(com::CLSIDFromProgID(ProgId(host, cls))) << cls;
    }
    // ASSERT ends the test on a failed unregistration before its removal is checked.
    for (const std::string& host : InstalledAddins::Hosts())
        ASSERT_EQ(machine.Unregister(host), com::S_OK);
    for (const std::string& host : InstalledAddins::Hosts()) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(AddinValue(host, "LoadBehavior"));
        for (const std::string& cls : classesOf(host))
            EXPECT_FALSE(com::CLSIDFromProgID(ProgId(host, cls))) << cls;
    }
    // Registers everything again, because suite setup registers only once and later tests create
    // Connect by ProgID.
    machine.RegisterAll();
}

// Each host at each version: the trace of the connection, the menus (11.0) or the ribbon in
// the namespace of the version, and the disconnection that takes the menus away again.
TEST_F(AddInConnections, EachHostAtEachVersionTracesAndOffersItsCommands) {
    struct Case {
        std::string host, version;
    };
    std::vector<Case> cases;
    // Excel, Word and PowerPoint run at four versions each and Outlook at three, giving 15 cases
    // in all.
    for (const char* host : {"Excel", "Word", "PowerPoint"})
        for (const char* version : {"11.0", "12.0", "14.0", "16.0"})
            cases.push_back({host, version});
    for (const char* version : {"11.0", "12.0", "14.0"})
        cases.push_back({"Outlook", version});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " " + c.version);
        // Cleared per case, because the expected trace is compared from its first line.
        InstalledAddins::Get().ClearTraces();
        Host h = MakeHost(c.host, c.version);
        // Menus are expected only for the exact text "11.0". Every other version here expects the
        // ribbon instead.
        const bool menus = c.version == "11.0";
        std::vector<int> before;
        for (const std::string& bar : h.menuBars)
            before.push_back(MenuEntries(h.bars, bar));

        AddIn a = Connect(c.host, h, office::AddInConnection::ext_cm_Startup);
        ASSERT_TRUE(a.connection);
        // The expected opening lines of the trace. Outlook gets no build line, so it has one line
        // fewer than the other hosts.
        std::vector<std::string> expected = {
            "--> Connect.AddinInstance_OnConnection",
            "Application Name = " + com::Query<office::Application>(h.app)->Name(),
            "Application Version = " + c.version};
        if (c.host != "Outlook")
            expected.push_back("Application Build = 4711");
        expected.insert(expected.end(), {"ConnectMode = 1", "AddinInst.ProgId = " + ProgId(c.host),
                                         "AddinInst.Guid = " + a.guid});
        std::vector<std::string> trace = InstalledAddins::Get().Trace(c.host);
        // Guards the next comparison, which builds a prefix of expected.size() lines from the
        // trace.
        ASSERT_GE(trace.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()),
                  expected);
        EXPECT_EQ(trace.back(), "<-- Connect.AddinInstance_OnConnection");

        // At 11.0 each bar must gain exactly 3 entries; at every later version, none.
        for (size_t i = 0; i < h.menuBars.size(); ++i) {
            EXPECT_EQ(MenuEntries(h.bars, h.menuBars[i]), before[i] + (menus ? 3 : 0))
                << h.menuBars[i];
        }
        if (c.host == "Outlook") {
            auto outlook = std::static_pointer_cast<office::SimulatedOutlook>(h.sim);
            const std::string explorer = a.ribbon->GetCustomUI("Microsoft.Outlook.Explorer");
            const std::string mail = a.ribbon->GetCustomUI("Microsoft.Outlook.Mail.Compose");
            // Outlook's mail compose ribbon uses the 2009 namespace only at 14.0, and the 2006 one
            // at 11.0 and 12.0.
            EXPECT_NE(mail.find(c.version == "14.0" ? kNamespace2009 : kNamespace2006),
                      std::string::npos);
            // From 2010 on only the mail inspectors' ribbons get the add-in's controls.
            EXPECT_EQ(explorer.empty(), c.version == "14.0");
            // Inspectors get menus on 2003, and only those of mails in Outlook's editor.
            auto mailInspector = outlook->OpenInspector(outlook->CreateItem(office::olMailItem));
            auto wordMail = outlook->OpenInspector(outlook->CreateItem(office::olMailItem), true);
            auto meeting =
                outlook->OpenInspector(outlook->CreateOtherItem(office::olAppointment, "Meeting"));
            // The meeting inspector is the baseline. At 11.0 the plain mail inspector must exceed
            // it by 3, while the mail edited in the editor must equal it at every version.
            const int plain = MenuEntries(meeting->CommandBars(), "Menu Bar");
            EXPECT_EQ(MenuEntries(mailInspector->CommandBars(), "Menu Bar"),
                      plain + (menus ? 3 : 0));
            EXPECT_EQ(MenuEntries(wordMail->CommandBars(), "Menu Bar"), plain);
            // The new-inspector handler must have run, which shows the add-in subscribed to
            // Outlook's inspectors.
            EXPECT_TRUE(Contains(InstalledAddins::Get().Trace(c.host),
                                 "--> Connect.m_oOutlookInspectors_NewInspector"));
        } else if (!menus) {  // Office 2003 has no ribbon to ask for
            const std::string xml = a.ribbon->GetCustomUI("Microsoft.Any");
            // At 12.0 the 2006 namespace is expected, and at 14.0 and 16.0 the 2009 one.
            EXPECT_NE(xml.find(c.version == "12.0" ? kNamespace2006 : kNamespace2009),
                      std::string::npos);
        }

        // After disconnection the last trace line must be the closing marker, and every bar's
        // count must return to its count before connection.
        a.connection->OnDisconnection(0, {});
        trace = InstalledAddins::Get().Trace(c.host);
        EXPECT_TRUE(Contains(trace, "--> Connect.AddinInstance_OnDisconnection"));
        EXPECT_EQ(trace.back(), "<-- Connect.AddinInstance_OnDisconnection");
        for (size_t i = 0; i < h.menuBars.size(); ++i)
            EXPECT_EQ(MenuEntries(h.bars, h.menuBars[i]), before[i]) << h.menuBars[i];
        // No error escaped from the add-in into the simulated host during this case.
        EXPECT_TRUE(h.sim->EscapedErrors().empty());
    }
    // Checked once after all 15 cases: the scripted user saw nothing unexpected and no message box
    // came up.
    EXPECT_EQ(user_->Failure(), "");
    EXPECT_TRUE(user_->MessageBoxes().empty());
}

// The host's version is the decimal number its Version text starts with: "11.5" is past Office
// 2003 (no menus, the 2006 ribbon schema) and a leading blank does not hide " 14.0" (the 2009
// schema).
TEST_F(AddInConnections, VersionTextsAreReadAsDecimalNumbers) {
    for (const std::string host : {"Excel", "Word", "PowerPoint"}) {
        for (const std::string version : {"11.5", " 14.0"}) {
            SCOPED_TRACE(host + " \"" + version + "\"");
            InstalledAddins::Get().ClearTraces();
            // MakeHost hands the version text unchanged to the simulated host's Create.
            Host h = MakeHost(host, version);
            std::vector<int> before;
            for (const std::string& bar : h.menuBars)
                before.push_back(MenuEntries(h.bars, bar));
            AddIn a = Connect(host, h, office::AddInConnection::ext_cm_Startup);
            ASSERT_TRUE(a.connection);
            // Neither "11.5" nor " 14.0" may add menu entries.
            for (size_t i = 0; i < h.menuBars.size(); ++i)
                EXPECT_EQ(MenuEntries(h.bars, h.menuBars[i]), before[i]) << h.menuBars[i];
            const std::string xml = a.ribbon->GetCustomUI("Microsoft.Any");
            EXPECT_NE(xml.find(version == "11.5" ? kNamespace2006 : kNamespace2009),
                      std::string::npos);
            a.connection->OnDisconnection(0, {});
            EXPECT_TRUE(h.sim->EscapedErrors().empty());
        }
    }
    EXPECT_EQ(user_->Failure(), "");
}

// An add-in switched on while the host runs (connect mode 0) traces its connection and sets
// nothing else up: no menus, and the ribbon request reports its error and answers "".
TEST_F(AddInConnections, ConnectModeZeroLeavesNoMenuManager) {
    for (const std::string& host : InstalledAddins::Hosts()) {
        SCOPED_TRACE(host);
        // The ribbon request reports; Word's and PowerPoint's disconnection reports the missing
        // host too, while Excel's reports nothing and Outlook's has no menus to remove.
        const bool reportsDisconnection = host == "Word" || host == "PowerPoint";
        // One "answer OK" per expected box: two for Word and PowerPoint (ribbon and
        // disconnection), one for Excel and Outlook.
        Answering(reportsDisconnection ? "answer OK\nanswer OK\n" : "answer OK\n");
        Host h = MakeHost(host, "11.0");
        // Outlook has no bars, so its baseline is 0 and is never compared.
        const int before = h.bars ? MenuEntries(h.bars, h.menuBars[0]) : 0;
        // AfterStartup is the mode the trace must show as "ConnectMode = 0".
        AddIn a = Connect(host, h, office::AddInConnection::ext_cm_AfterStartup);
        ASSERT_TRUE(a.connection);
        std::vector<std::string> trace = InstalledAddins::Get().Trace(host);
        EXPECT_TRUE(Contains(trace, "ConnectMode = 0"));
        EXPECT_EQ(trace.back(), "<-- Connect.AddinInstance_OnConnection");
        if (h.bars) {
            EXPECT_EQ(MenuEntries(h.bars, h.menuBars[0]), before);
        }

        // The ribbon request fails inside the add-in and answers the empty string. It shows the
        // single box checked next.
        EXPECT_EQ(a.ribbon->GetCustomUI("Microsoft.Outlook.Mail.Read"), "");
        ASSERT_EQ(user_->MessageBoxes().size(), 1u);
        // The rfind with position 0 is a prefix test: the prompt must begin with the error header
        // and number 91.
        EXPECT_EQ(user_->MessageBoxes()[0].Prompt.rfind("ERROR\r\nNumber: 91\r\n", 0), 0u)
            << user_->MessageBoxes()[0].Prompt;
        a.connection->OnDisconnection(0, {});
        // Only Word's and PowerPoint's disconnection adds a second box.
        EXPECT_EQ(user_->MessageBoxes().size(), reportsDisconnection ? 2u : 1u);
        EXPECT_EQ(InstalledAddins::Get().Trace(host).back(),
                  "<-- Connect.AddinInstance_OnDisconnection");
        EXPECT_EQ(user_->Failure(), "");
        // Finished requires every scripted answer to have been used, so a missing second box for
        // Word or PowerPoint fails here.
        EXPECT_TRUE(user_->Finished());
    }
}

// Word leaves the Normal template's saved state as it was around every menu change it makes.
TEST_F(AddInConnections, WordKeepsTheNormalTemplatesSavedState) {
    // Runs once with the template saved and once unsaved. The state must come out unchanged after
    // connection, a new mail document and disconnection.
    for (bool saved : {true, false}) {
        auto word = office::SimulatedWord::Create("11.0");
        word->NormalTemplate()->SetSaved(saved);
        // The Host is built by hand to keep the typed Word pointer for NormalTemplate and
        // NewMailDocument.
        Host h{com::AsUnknown(word), word, word->CommandBars(), {"Menu Bar"}};
        const int before = MenuEntries(h.bars, "Menu Bar");
        AddIn a = Connect("Word", h, office::AddInConnection::ext_cm_Startup);
        EXPECT_EQ(MenuEntries(h.bars, "Menu Bar"), before + 3);
        EXPECT_EQ(word->NormalTemplate()->Saved(), saved);
        // The count stays at before + 3, so handling the new mail document must not add the
        // entries twice.
        word->NewMailDocument();  // an e-mail document gets the menus anew
        EXPECT_EQ(MenuEntries(h.bars, "Menu Bar"), before + 3);
        EXPECT_EQ(word->NormalTemplate()->Saved(), saved);
        a.connection->OnDisconnection(0, {});
        EXPECT_EQ(MenuEntries(h.bars, "Menu Bar"), before);
        EXPECT_EQ(word->NormalTemplate()->Saved(), saved);
    }
    EXPECT_TRUE(user_->MessageBoxes().empty());
}

// PowerPoint 2007 and later redraw the add-in's ribbon controls on every activation of a
// presentation window; 2003 has no ribbon to redraw.
TEST_F(AddInConnections, PowerPointInvalidatesTheRibbonOnActivation) {
    // At 11.0 no invalidation is expected, though the window traces still are.
    for (const std::string version : {"11.0", "14.0"}) {
        SCOPED_TRACE(version);
        InstalledAddins::Get().ClearTraces();
        auto powerPoint = office::SimulatedPowerPoint::Create(version);
        Host h{com::AsUnknown(powerPoint), powerPoint, powerPoint->CommandBars(), {"Menu Bar"}};
        AddIn a = Connect("PowerPoint", h, office::AddInConnection::ext_cm_Startup);
        // The ribbon shares the PowerPoint simulation's state. Without the onLoad call that
        // follows, the add-in would hold no ribbon to invalidate.
        auto ribbon = std::make_shared<office::SimulatedRibbonUI>(powerPoint->State());
        a.callbacks->Invoke("onLoad", {com::Variant(com::AsUnknown(ribbon))});
        auto pres = powerPoint->Presentations()->Add();
        // Two activations, one with a presentation and one without. The count of 1 at 14.0 means
        // only the one with a presentation invalidates.
        powerPoint->ActivateWindow(pres, "Plan - window 1");
        powerPoint->ActivateWindow(nullptr, "Slide Sorter");
        EXPECT_EQ(ribbon->Invalidations(), version == "14.0" ? 1 : 0);
        std::vector<std::string> trace = InstalledAddins::Get().Trace("PowerPoint");
        EXPECT_TRUE(Contains(trace, "Wn.Caption = Plan - window 1"));
        EXPECT_TRUE(Contains(trace, "Pres.Name = " + pres->Name()));
        EXPECT_TRUE(Contains(trace, "Wn.Caption = Slide Sorter"));
        // The trace marks the version branch only past 11, so it appears at 14.0 and not at 11.0.
        EXPECT_EQ(Contains(trace, "PPT Version > 11"), version == "14.0");
        a.connection->OnDisconnection(0, {});
    }
    EXPECT_TRUE(user_->MessageBoxes().empty());
}

}  // namespace
