/*
 * Adapts the four simulated Office applications to the one Host interface that the session drives.
 * Word, Excel and PowerPoint keep their documents in 1-based collections and share two helpers:
 * FindByName looks a document up by Name or raises, and NamesOf lists the names with the active
 * one's index. Outlook has no document collection; its windows are the open inspectors, named by
 * their items' subjects, and its ribbon and command bars follow the inspector in front. MakeHost
 * picks the class by a case-insensitive name, and each host object owns the simulated application
 * it creates at the given version.
 */
#include "tools/officehost/hosts.h"

#include <algorithm>
#include <cctype>

#include "platform/com/error.h"

namespace officehost {
namespace {

// Raises the same invalid-procedure-call error for every host when no window matches, so
// FindByName and OutlookHost::Close report a missing name alike.
[[noreturn]] void NotOpen(const std::string& host, const std::string& name) {
    com::Raise(com::kInvalidProcedureCall, host, "No window named \"" + name + "\" is open.");
}

// The document of a collection by its Name.
template <class Collection>
auto FindByName(const std::shared_ptr<Collection>& docs, const std::string& host,
                const std::string& name) {
    // Items are numbered from 1 to Count; the first document whose Name equals name exactly,
    // letter case included, is returned.
    for (int32_t i = 1; i <= docs->Count(); ++i) {
        auto doc = docs->Item(i);
        if (doc->Name() == name)
            return doc;
    }
    // NotOpen never returns, so the end of the loop needs no value of its own.
    NotOpen(host, name);
}

// Gives the names in collection order and sets active to the 0-based index of the name equal to
// activeName, or -1 when none is. Example: documents "a" and "b" with activeName "b" give
// {"a","b"} and active 1. With duplicate names the later match wins.
template <class Collection>
std::vector<std::string> NamesOf(const std::shared_ptr<Collection>& docs,
                                 const std::string& activeName, int& active) {
    std::vector<std::string> names;
    active = -1;
    for (int32_t i = 1; i <= docs->Count(); ++i) {
        names.push_back(docs->Item(i)->Name());
        if (names.back() == activeName)
            active = i - 1;
    }
    return names;
}

class WordHost final : public Host {
  public:
    explicit WordHost(const std::string& version) : word_(office::SimulatedWord::Create(version)) {}
    std::string RegistryName() const override { return "Word"; }
    com::ObjectPtr Application() override { return com::AsUnknown(word_); }
    office::SimulatedHost& Simulated() override { return *word_; }
    std::string CurrentRibbonId() override { return "Microsoft.Word.Document"; }
    std::shared_ptr<office::CommandBars> CurrentCommandBars() override {
        return word_->CommandBars();
    }
    std::vector<std::string> MenuBarNames() override { return {"Menu Bar"}; }
    // The document Open returns is activated at once, so the opened file becomes the window in
    // front, as Host::Open promises.
    void Open(const std::string& path) override {
        word_->ActivateWindow(word_->Documents()->Open(path));
    }
    void Activate(const std::string& name) override {
        word_->ActivateWindow(FindByName(word_->Documents(), "Word", name));
    }
    void Close(const std::string& name) override {
        FindByName(word_->Documents(), "Word", name)->Close();
    }
    std::shared_ptr<office::Document> ActiveDocument() override { return word_->ActiveDocument(); }
    std::vector<std::string> Windows(int& active) override {
        std::string activeName;
        // A raise while reading the active document's name is swallowed and leaves activeName
        // empty. The window list is still drawn, and active stays -1 unless some document's name
        // is empty.
        com::IgnoreErrors([&] { activeName = word_->ActiveDocument()->Name(); });
        return NamesOf(word_->Documents(), activeName, active);
    }

  private:
    // Handed out both as the COM application object and as the simulated host.
    std::shared_ptr<office::SimulatedWord> word_;
};

class ExcelHost final : public Host {
  public:
    explicit ExcelHost(const std::string& version)
        : excel_(office::SimulatedExcel::Create(version)) {}
    std::string RegistryName() const override { return "Excel"; }
    com::ObjectPtr Application() override { return com::AsUnknown(excel_); }
    office::SimulatedHost& Simulated() override { return *excel_; }
    std::string CurrentRibbonId() override { return "Microsoft.Excel.Workbook"; }
    std::shared_ptr<office::CommandBars> CurrentCommandBars() override {
        return excel_->CommandBars();
    }
    std::vector<std::string> MenuBarNames() override { return {"Worksheet Menu Bar"}; }
    void Open(const std::string& path) override {
        excel_->ActivateWindow(excel_->Workbooks()->Open(path));
    }
    void Activate(const std::string& name) override {
        excel_->ActivateWindow(FindByName(excel_->Workbooks(), "Excel", name));
    }
    void Close(const std::string& name) override {
        FindByName(excel_->Workbooks(), "Excel", name)->Close();
    }
    std::shared_ptr<office::Document> ActiveDocument() override { return excel_->ActiveWorkbook(); }
    std::vector<std::string> Windows(int& active) override {
        std::string activeName;
        com::IgnoreErrors([&] { activeName = excel_->ActiveWorkbook()->Name(); });
        return NamesOf(excel_->Workbooks(), activeName, active);
    }
    // The only override of EditCell; the other hosts keep the base version, which raises.
    void EditCell(bool editing) override { excel_->SetCellEditing(editing); }

  private:
    std::shared_ptr<office::SimulatedExcel> excel_;
};

class PowerPointHost final : public Host {
  public:
    explicit PowerPointHost(const std::string& version)
        : powerPoint_(office::SimulatedPowerPoint::Create(version)) {}
    std::string RegistryName() const override { return "PowerPoint"; }
    com::ObjectPtr Application() override { return com::AsUnknown(powerPoint_); }
    office::SimulatedHost& Simulated() override { return *powerPoint_; }
    std::string CurrentRibbonId() override { return "Microsoft.PowerPoint.Presentation"; }
    std::shared_ptr<office::CommandBars> CurrentCommandBars() override {
        return powerPoint_->CommandBars();
    }
    std::vector<std::string> MenuBarNames() override { return {"Menu Bar"}; }
    void Open(const std::string& path) override {
        // PowerPoint's ActivateWindow takes the presentation's name as well as the presentation,
        // unlike Word's and Excel's.
        auto pres = powerPoint_->Presentations()->Open(path);
        powerPoint_->ActivateWindow(pres, pres->Name());
    }
    void Activate(const std::string& name) override {
        auto pres = FindByName(powerPoint_->Presentations(), "PowerPoint", name);
        powerPoint_->ActivateWindow(pres, pres->Name());
    }
    void Close(const std::string& name) override {
        FindByName(powerPoint_->Presentations(), "PowerPoint", name)->Close();
    }
    std::shared_ptr<office::Document> ActiveDocument() override {
        return powerPoint_->ActivePresentation();
    }
    std::vector<std::string> Windows(int& active) override {
        std::string activeName;
        com::IgnoreErrors([&] { activeName = powerPoint_->ActivePresentation()->Name(); });
        return NamesOf(powerPoint_->Presentations(), activeName, active);
    }

  private:
    std::shared_ptr<office::SimulatedPowerPoint> powerPoint_;
};

class OutlookHost final : public Host {
  public:
    explicit OutlookHost(const std::string& version)
        : outlook_(office::SimulatedOutlook::Create(version)) {}
    // The only host that returns its application here; Session::Start uses it as the Outlook that
    // the add-ins' mails go to, instead of creating a second one.
    std::shared_ptr<office::SimulatedOutlook> Outlook() override { return outlook_; }
    std::string RegistryName() const override { return "Outlook"; }
    com::ObjectPtr Application() override { return com::AsUnknown(outlook_); }
    office::SimulatedHost& Simulated() override { return *outlook_; }
    std::string CurrentRibbonId() override {
        // With an inspector in front the read-mail ribbon applies, otherwise the main window's.
        return outlook_->ActiveInspector() ? "Microsoft.Outlook.Mail.Read"
                                           : "Microsoft.Outlook.Explorer";
    }
    std::shared_ptr<office::CommandBars> CurrentCommandBars() override {
        auto inspector = outlook_->ActiveInspector();
        // Without an inspector this gives null, which leaves Session::Screen without menus and
        // makes a menu step raise "no menu is shown".
        return inspector ? inspector->CommandBars() : nullptr;
    }
    std::vector<std::string> MenuBarNames() override { return {"Menu Bar"}; }
    void Open(const std::string& path) override { outlook_->OpenMailFile(path); }
    void Activate(const std::string& name) override {
        // Always raises: this host cannot bring an item forward.
        com::Raise(com::kInvalidProcedureCall, "Outlook",
                   "Outlook shows the last opened item; close the ones in front of \"" + name +
                       "\" instead.");
    }
    void Close(const std::string& name) override {
        auto inspectors = outlook_->Inspectors();
        // Inspectors are matched by their item's Subject. The first one with that subject is
        // closed and the search stops, so of two equal subjects only the lower-numbered one
        // closes.
        for (int32_t i = 1; i <= inspectors->Count(); ++i) {
            auto inspector = inspectors->Item(i);
            if (inspector->CurrentItem()->Subject() == name) {
                outlook_->CloseInspector(inspector);
                return;
            }
        }
        NotOpen("Outlook", name);
    }
    std::shared_ptr<office::Document> ActiveDocument() override {
        // Always raises, so the properties step fails for Outlook with this message.
        com::Raise(com::kInvalidProcedureCall, "Outlook", "Outlook's items are no documents.");
    }
    std::vector<std::string> Windows(int& active) override {
        std::vector<std::string> names;
        active = -1;
        auto inspectors = outlook_->Inspectors();
        auto front = outlook_->ActiveInspector();
        for (int32_t i = 1; i <= inspectors->Count(); ++i) {
            auto inspector = inspectors->Item(i);
            names.push_back(inspector->CurrentItem()->Subject());
            // The front inspector is found by object identity, not by subject, so equal subjects
            // still mark the right entry.
            if (inspector == front)
                active = i - 1;
        }
        return names;
    }

  private:
    std::shared_ptr<office::SimulatedOutlook> outlook_;
};

}  // namespace

// The default for every host but Excel: it raises, with the host's registry name as the source.
void Host::EditCell(bool) {
    com::Raise(com::kInvalidProcedureCall, RegistryName(), "Only Excel edits cells.");
}

std::unique_ptr<Host> MakeHost(const std::string& name, const std::string& version) {
    std::string lower = name;
    // Lower-cases through unsigned char so that bytes above 127 never reach tolower as negative
    // values; "Excel" and "EXCEL" both match "excel".
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "word")
        return std::make_unique<WordHost>(version);
    if (lower == "excel")
        return std::make_unique<ExcelHost>(version);
    if (lower == "powerpoint")
        return std::make_unique<PowerPointHost>(version);
    if (lower == "outlook")
        return std::make_unique<OutlookHost>(version);
    // Any other name gives null, which Session::Start turns into an error message.
    return nullptr;
}

}  // namespace officehost
