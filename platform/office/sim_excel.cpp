/*
 * Builds and runs the simulated spreadsheet host. Create gives a shared HostState to a workbook
 * collection: its factory picks a default file format from the major version, and its open hook
 * takes the format from the file's extension. Create then adds two menu bars. Most application
 * members check for a planned fault, then return shared state. ActivateWindow raises
 * WindowActivate to the advised sinks, and SetCellEditing enables or disables the File > New
 * entries. A closing workbook tells the application, which drops it from the collection.
 */
#include "platform/office/sim_internal.h"

namespace office {

struct SimulatedExcel::Sinks {
    EventSource<ExcelApplicationEvents> events;
};

std::shared_ptr<SimulatedExcel> SimulatedExcel::Create(const std::string& version) {
    auto state = std::make_shared<HostState>();
    state->name = kExcelName;
    state->version = version;
    // The build is the version text with a fixed suffix, so "16.0" gives "16.0.4266".
    state->build = version + ".4266";
    auto excel = std::make_shared<SimulatedExcel>(state);
    // The factory captures the application weakly. A strong capture would make the application own
    // a function that owns the application.
    std::weak_ptr<SimulatedExcel> weak = excel;
    excel->workbooks_ = std::make_shared<SimDocuments<SimWorkbook>>(
        state, "Workbooks", "Book",
        [state, weak] {
            auto wb = std::make_shared<SimWorkbook>(state, weak);
            // A major version above 11, such as "12.0", makes new workbooks default to the Open
            // XML format; "11.0" gives the older normal format.
            wb->fileFormat_ =
                MajorVersion(state->version) > 11 ? xlOpenXMLWorkbook : xlWorkbookNormal;
            return wb;
        },
        [state](const std::shared_ptr<SimWorkbook>& wb, bool isNew) {
            // Opened workbooks take their format from the file name; new ones keep the factory's
            // default.
            if (!isNew)
                wb->fileFormat_ = SimWorkbook::FormatOf(wb->path_, MajorVersion(state->version));
        });
    excel->bars_ = std::make_shared<SimCommandBars>(state);
    excel->bars_->AddMenuBar("Worksheet Menu Bar");
    excel->bars_->AddMenuBar("Chart Menu Bar");
    return excel;
}

SimulatedExcel::SimulatedExcel(std::shared_ptr<HostState> state)
    : SimulatedHost(std::move(state)), sinks_(std::make_shared<Sinks>()) {}

std::shared_ptr<void> SimulatedExcel::QueryInterface(const com::GUID& iid) {
    if (iid == Application::IID)
        return std::shared_ptr<Application>(shared_from_this(), this);
    return com::Object<SimulatedExcel, ExcelApplication>::QueryInterface(iid);
}

std::string SimulatedExcel::Name() {
    // The comma operator runs Check first, so a planned fault raises before the value is read.
    return state_->Check("Application.Name"), state_->name;
}
std::string SimulatedExcel::Version() {
    return state_->Check("Application.Version"), state_->version;
}
std::string SimulatedExcel::Build() {
    return state_->Check("Application.Build"), state_->build;
}
Variant SimulatedExcel::Run(const std::string& macroName) {
    return RunMacro(*state_, macroName);
}
std::shared_ptr<office::Workbooks> SimulatedExcel::Workbooks() {
    return state_->Check("Application.Workbooks"), workbooks_;
}

std::shared_ptr<Workbook> SimulatedExcel::ActiveWorkbook() {
    state_->Check("Application.ActiveWorkbook");
    auto wb = workbooks_->Active();
    if (!wb)
        com::Raise(com::kObjectVariableNotSet, state_->name, "Excel has no active workbook.");
    return wb;
}

std::shared_ptr<office::CommandBars> SimulatedExcel::CommandBars() {
    return state_->Check("Application.CommandBars"), bars_;
}
bool SimulatedExcel::Interactive() {
    return state_->Check("Application.Interactive"), interactive_;
}
void SimulatedExcel::SetInteractive(bool interactive) {
    state_->Check("Application.Interactive");
    interactive_ = interactive;
    // Every assignment is logged, including one that repeats the current value.
    interactiveLog_.push_back(interactive);
}
int32_t SimulatedExcel::Advise(std::weak_ptr<ExcelApplicationEvents> sink) {
    return sinks_->events.Advise(std::move(sink));
}
void SimulatedExcel::Unadvise(int32_t cookie) {
    sinks_->events.Unadvise(cookie);
}

void SimulatedExcel::SetCellEditing(bool editing) {
    cellEditing_ = editing;
    // Excel disables File > New on its menu bars while a cell is being edited.
    for (const char* bar : {"Worksheet Menu Bar", "Chart Menu Bar"}) {
        // Planned faults are set aside while the entries change, so this internal update cannot
        // trigger them; they are restored afterwards.
        office::Faults saved = state_->faults;
        state_->faults = {};
        // FindControl returns nullptr when the File > New entry is missing, and that bar is then
        // skipped.
        if (auto item = FindControl(bars_, bar, {30002, 18}))
            item->SetEnabled(!editing);
        state_->faults = saved;
    }
}

void SimulatedExcel::DocumentClosing(const SimWorkbook* workbook) {
    // Called from SimWorkbook::Close. When the active workbook is removed, Remove makes the last
    // remaining workbook active.
    workbooks_->Remove(workbook);
}

void SimulatedExcel::ActivateWindow(const std::shared_ptr<Workbook>& workbook) {
    // Find compares interface pointers, so only a workbook from this collection is accepted.
    auto wb = workbooks_->Find(workbook.get());
    if (!wb)
        com::Raise(com::kInvalidProcedureCall, state_->name, "The workbook is not open.");
    workbooks_->Activate(wb);
    // A fresh window object is made on each activation, with the workbook's name as its caption.
    auto window = MakeWindow(wb->NameOf());
    sinks_->events.Raise(*state_, [&](ExcelApplicationEvents& s) { s.WindowActivate(wb, window); });
}

// Known extensions map directly. ".xls" and any other name depend on the version: with major 12,
// an unknown ".txt" gives the Open XML workbook, and with 11 the normal one.
int32_t SimWorkbook::FormatOf(const std::string& path, int major) {
    std::string ext = LowerExtension(path);
    if (ext == ".xlsx")
        return xlOpenXMLWorkbook;
    if (ext == ".xlsm")
        return xlOpenXMLWorkbookMacroEnabled;
    if (ext == ".xltm")
        return xlOpenXMLTemplateMacroEnabled;
    if (ext == ".xltx")
        return xlOpenXMLTemplate;
    if (ext == ".xlsb")
        return xlExcel12;
    if (ext == ".xlt")
        return xlTemplate;
    if (ext == ".xls")
        return major > 11 ? xlExcel8 : xlWorkbookNormal;
    return major > 11 ? xlOpenXMLWorkbook : xlWorkbookNormal;
}

void SimWorkbook::Close() {
    Check("Close");
    // The application is held weakly; if it is already gone, the workbook is only marked closed.
    if (auto app = app_.lock())
        app->DocumentClosing(this);
    closed_ = true;
}

bool SimWorkbook::WantsPackage(const std::string& dest, std::optional<int32_t> format) {
    // An explicit format decides on its own; without one, the extension of dest decides.
    if (format) {
        switch (*format) {
            case xlOpenXMLWorkbook:
            case xlOpenXMLWorkbookMacroEnabled:
            case xlOpenXMLTemplate:
            case xlOpenXMLTemplateMacroEnabled:
            case xlExcel12:
                return true;
            default:
                return false;
        }
    }
    return IsPackageExtension(LowerExtension(dest));
}

std::string SimWorkbook::DefaultExtension(std::optional<int32_t> format) {
    return format && *format == xlExcel12 ? ".xlsb" : ".xlsx";
}

void SimWorkbook::AfterSaveAs(const std::string& dest) {
    // After SaveAs, the format follows the new name's extension, not the format argument passed to
    // SaveAs.
    fileFormat_ = FormatOf(dest, MajorVersion(host_->version));
}

}  // namespace office
