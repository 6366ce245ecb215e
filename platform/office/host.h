// The Office host object model: the members of Word, Excel, PowerPoint and Outlook that the
// add-ins call, as interfaces. The add-ins see only these; the simulated hosts
// (platform/office/simulated.h) implement them.
//
// Every member can fail with a run-time error (com::Error) carrying the host's error number,
// as the real object models do: 4248 when Word has no document open, 438 for a member the
// object does not support, 5 for an item that does not exist, and so on.
//
// Properties are methods: Name(), Saved() / SetSaved(bool). Optional arguments are
// std::optional; an omitted one is left out of the call, as the host's own default applies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/sys/digest.h"
#include "platform/sys/sys.h"

namespace office {

using com::Variant;

// The type codes of document properties.
enum PropertyType : int32_t {
    msoPropertyTypeNumber = 1,
    msoPropertyTypeBoolean = 2,
    msoPropertyTypeDate = 3,
    msoPropertyTypeString = 4,
    msoPropertyTypeFloat = 5,
};

// Word document kinds; 2 is an e-mail message composed in Word.
enum WordDocumentKind : int32_t {
    wdDocumentNotSpecified = 0,
    wdDocumentLetter = 1,
    wdDocumentEmail = 2
};

// Word file formats used by SaveAs.
enum WordFileFormat : int32_t {
    wdFormatDocument = 0,
    wdFormatXMLDocument = 12,
    wdFormatXMLDocumentMacroEnabled = 13,
    wdFormatDocumentDefault = 16,
};

// Excel file formats (a workbook's FileFormat).
enum ExcelFileFormat : int32_t {
    xlWorkbookNormal = -4143,
    xlTemplate = 17,
    xlOpenXMLWorkbook = 51,
    xlOpenXMLWorkbookMacroEnabled = 52,
    xlOpenXMLTemplateMacroEnabled = 53,
    xlOpenXMLTemplate = 54,
    xlExcel12 = 50,  // binary workbook (.xlsb)
    xlExcel8 = 56,
};

// PowerPoint file types for SaveAs.
enum PowerPointFileType : int32_t {
    ppSaveAsPresentation = 1,
    ppSaveAsDefault = 11,
    ppSaveAsOpenXMLPresentation = 24,
    ppSaveAsOpenXMLPresentationMacroEnabled = 25,
};

// Outlook item classes and item types.
enum OutlookItemClass : int32_t { olAppointment = 26, olContact = 40, olMail = 43 };
enum OutlookItemType : int32_t { olMailItem = 0 };

// Command-bar control types and button styles.
enum ControlType : int32_t { msoControlButton = 1, msoControlPopup = 10 };
enum ButtonStyle : int32_t { msoButtonAutomatic = 0, msoButtonIcon = 1 };

// ---- Document properties ----------------------------------------------------------------

class DocumentProperty : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0001}");
    virtual std::string Name() = 0;
    virtual Variant Value() = 0;
    virtual void SetValue(const Variant& value) = 0;  // the type stays as it is
    virtual int32_t Type() = 0;
    // Removes a custom property from its collection (built-in ones raise 5).
    virtual void Delete() = 0;
};

// A document's custom or built-in property collection.
class DocumentProperties : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0002}");
    virtual int32_t Count() = 0;
    // 1-based; an index out of range or a name not in the collection raises error 5.
    virtual std::shared_ptr<DocumentProperty> Item(int32_t index) = 0;
    virtual std::shared_ptr<DocumentProperty> Item(const std::string& name) = 0;
    // Adds a property (custom collections only; the built-in one raises 5). The value must
    // convert to the type: a text that is no number for type 1 raises 13.
    virtual std::shared_ptr<DocumentProperty> Add(const std::string& name, bool linkToContent,
                                                  int32_t type, const Variant& value) = 0;
};

// ---- Documents ---------------------------------------------------------------------------

// What Word documents, workbooks and presentations share.
class Document : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0010}");
    virtual std::shared_ptr<DocumentProperties> CustomDocumentProperties() = 0;
    virtual std::shared_ptr<DocumentProperties> BuiltinDocumentProperties() = 0;
    virtual bool Saved() = 0;
    virtual void SetSaved(bool saved) = 0;
    // The folder of the file, without a trailing separator; empty for a document never saved.
    virtual std::string Path() = 0;
    // The file name ("Budget.docx"), or the window name of a new document ("Document1").
    virtual std::string Name() = 0;
    // Path, separator and Name; the Name alone for a document never saved.
    virtual std::string FullName() = 0;
    // Saves to FullName. A document never saved has no file: Save raises an error.
    virtual void Save() = 0;
    // Saves under a new name, which is the document's file from then on. `format`: Word's
    // FileFormat, PowerPoint's FileType; Excel takes the format from the name's extension.
    virtual void SaveAs(const std::string& fileName, std::optional<int32_t> format = {}) = 0;
    virtual void Close() = 0;
};

// What a save tells of the file it wrote. A document or mail item that answers this interface
// hands over the file its last save wrote, held open by the host's own descriptor from before
// that file was given the document's name: what is read through it is the file the save wrote,
// whatever another program puts at the name afterwards, even a file that the file system gives
// the same number. A program that may write the document can still write into that very file;
// the digest of the bytes the save wrote tells what it wrote from what was written since. A
// host that does not answer it tells nothing; the file at the name is then all there is to go
// by.
class SaveReport : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0014}");
    // A new descriptor, the caller's own, of the file the last Save or SaveAs wrote (a Save
    // that found nothing to write leaves that file as it was); holds nothing when no save of
    // this host has written one. A descriptor that cannot be made raises 75.
    virtual sys::HeldFile LastSavedFile() = 0;
    // The digest of the bytes that save wrote (as sys::BytesDigest takes it), whole, taken as it
    // wrote them; nothing when the host does not know it or no save of this host has written a
    // file.
    virtual std::optional<sys::Digest> LastSavedDigest() = 0;
};

class WordDocument : public virtual Document {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0011}");
    virtual int32_t Kind() = 0;
};

class Workbook : public virtual Document {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0012}");
    virtual int32_t FileFormat() = 0;
};

class Presentation : public virtual Document {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0013}");
};

// A collection of open documents (Word's Documents, Excel's Workbooks, PowerPoint's
// Presentations): Add makes a new document, Open opens a file.
template <class D, uint8_t Tag>
class DocumentCollection : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = [] {
        auto g = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0020}");
        g.bytes[15] = Tag;
        return g;
    }();
    virtual int32_t Count() = 0;
    virtual std::shared_ptr<D> Item(int32_t index) = 0;  // 1-based; out of range raises 5
    virtual std::shared_ptr<D> Add() = 0;
    virtual std::shared_ptr<D> Open(const std::string& fileName) = 0;
};
using Documents = DocumentCollection<WordDocument, 0x21>;
using Workbooks = DocumentCollection<Workbook, 0x22>;
using Presentations = DocumentCollection<Presentation, 0x23>;

// A document window.
class Window : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0030}");
    virtual std::string Caption() = 0;
};

// Word's Normal template.
class Template : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0031}");
    virtual bool Saved() = 0;
    virtual void SetSaved(bool saved) = 0;
};

// ---- Command bars ------------------------------------------------------------------------

class CommandBarControls;

class CommandBarControl : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0040}");
    virtual int32_t Id() = 0;
    virtual int32_t Index() = 0;  // 1-based position among its siblings
    virtual int32_t Type() = 0;
    virtual std::string Tag() = 0;
    virtual void SetTag(const std::string& tag) = 0;
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Parameter() = 0;
    virtual void SetParameter(const std::string& parameter) = 0;
    virtual bool Enabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Temporary() = 0;
    virtual void Delete() = 0;
};

class CommandBarPopup : public virtual CommandBarControl {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0041}");
    virtual std::shared_ptr<CommandBarControls> Controls() = 0;
};

class CommandBarButton;

// The receiver of a button's Click event.
class CommandBarButtonEvents {
  public:
    virtual ~CommandBarButtonEvents() = default;
    virtual void Click(const std::shared_ptr<CommandBarButton>& ctrl, bool& cancelDefault) = 0;
};

class CommandBarButton : public virtual CommandBarControl {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0042}");
    virtual int32_t Style() = 0;
    virtual void SetStyle(int32_t style) = 0;
    // Hooks the Click event; the host holds the receiver weakly. Answers a cookie for Unadvise.
    virtual int32_t Advise(std::weak_ptr<CommandBarButtonEvents> sink) = 0;
    virtual void Unadvise(int32_t cookie) = 0;
};

class CommandBarControls : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0043}");
    virtual int32_t Count() = 0;
    virtual std::shared_ptr<CommandBarControl> Item(int32_t index) = 0;  // 1-based
    // Adds a control of `type` (1 button, 10 pop-up) before the 1-based position `before`
    // (at the end when omitted). Answers the new control (a CommandBarButton or
    // CommandBarPopup).
    virtual std::shared_ptr<CommandBarControl> Add(std::optional<int32_t> type = {},
                                                   std::optional<int32_t> id = {},
                                                   std::optional<std::string> parameter = {},
                                                   std::optional<int32_t> before = {},
                                                   std::optional<bool> temporary = {}) = 0;
};

class CommandBar : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0044}");
    virtual std::string Name() = 0;
    virtual std::shared_ptr<CommandBarControls> Controls() = 0;
};

class CommandBars : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0045}");
    virtual int32_t Count() = 0;
    virtual std::shared_ptr<CommandBar> Item(int32_t index) = 0;
    virtual std::shared_ptr<CommandBar> Item(const std::string& name) = 0;  // unknown: error 5
};

// ---- Ribbon and the add-in model ---------------------------------------------------------

class RibbonUI : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0050}");
    virtual void Invalidate() = 0;
};

class RibbonControl : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0051}");
    virtual std::string Id() = 0;
};

// What an add-in offers for the ribbon: the customUI XML for a ribbon id.
class RibbonExtensibility : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0052}");
    virtual std::string GetCustomUI(const std::string& ribbonId) = 0;
};

// The members an add-in offers by name, as the ribbon calls its callbacks ("onLoad",
// "RibbonHandler", "GetEnabled", ...). An unknown name raises 438.
class DispatchByName : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0053}");
    virtual Variant Invoke(const std::string& member, const std::vector<Variant>& args) = 0;
};

// The add-in instance the host hands to an add-in when it connects it.
class AddIn : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0054}");
    virtual std::string ProgId() = 0;
    virtual std::string GUID() = 0;  // "{XXXXXXXX-...}"
};

// The connection events of an add-in (what the host calls on the add-in's Connect class).
class AddInConnection : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0055}");
    enum ConnectMode : int32_t { ext_cm_AfterStartup = 0, ext_cm_Startup = 1 };
    virtual void OnConnection(const com::ObjectPtr& application, int32_t connectMode,
                              const std::shared_ptr<AddIn>& addInInst,
                              const std::vector<Variant>& custom) = 0;
    virtual void OnDisconnection(int32_t removeMode, const std::vector<Variant>& custom) = 0;
};

// ---- Applications ------------------------------------------------------------------------

// What every host application offers. Name is also the application's default value.
class Application : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0060}");
    virtual std::string Name() = 0;     // "Microsoft Word", "Microsoft Excel", ... "Outlook"
    virtual std::string Version() = 0;  // "16.0"
    virtual std::string Build() = 0;    // Outlook raises 438
    // Runs a macro by name ("TLXEvents.TLXBeforeSave"; PowerPoint: "Plan.pptm!TLXEvents...").
    // A macro the documents do not hold raises an error; Outlook raises 438.
    virtual Variant Run(const std::string& macroName) = 0;
};

// Receivers of the hosts' events. Every handler has an empty default, so a receiver
// overrides only what it handles.
class WordApplicationEvents {
  public:
    virtual ~WordApplicationEvents() = default;
    virtual void WindowActivate(const std::shared_ptr<WordDocument>&,
                                const std::shared_ptr<Window>&) {}
    virtual void DocumentChange() {}
    virtual void DocumentBeforeClose(const std::shared_ptr<WordDocument>&, bool& /*cancel*/) {}
    virtual void DocumentBeforeSave(const std::shared_ptr<WordDocument>&, bool& /*saveAsUI*/,
                                    bool& /*cancel*/) {}
    virtual void NewDocument(const std::shared_ptr<WordDocument>&) {}
};
class ExcelApplicationEvents {
  public:
    virtual ~ExcelApplicationEvents() = default;
    virtual void WindowActivate(const std::shared_ptr<Workbook>&, const std::shared_ptr<Window>&) {}
};
class PowerPointApplicationEvents {
  public:
    virtual ~PowerPointApplicationEvents() = default;
    virtual void PresentationClose(const std::shared_ptr<Presentation>&) {}
    // `pres` may be null (a window without a presentation).
    virtual void WindowActivate(const std::shared_ptr<Presentation>& /*pres*/,
                                const std::shared_ptr<Window>&) {}
};

class WordApplication : public virtual Application {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0061}");
    virtual std::shared_ptr<office::Documents> Documents() = 0;
    virtual std::shared_ptr<WordDocument> ActiveDocument() = 0;  // none open: error 4248
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual std::shared_ptr<Template> NormalTemplate() = 0;
    virtual std::shared_ptr<office::CommandBars> CommandBars() = 0;
    virtual int32_t Advise(std::weak_ptr<WordApplicationEvents> sink) = 0;
    virtual void Unadvise(int32_t cookie) = 0;
};

class ExcelApplication : public virtual Application {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0062}");
    virtual std::shared_ptr<office::Workbooks> Workbooks() = 0;
    virtual std::shared_ptr<Workbook> ActiveWorkbook() = 0;  // none open: error 91
    virtual std::shared_ptr<office::CommandBars> CommandBars() = 0;
    virtual bool Interactive() = 0;
    virtual void SetInteractive(bool interactive) = 0;
    virtual int32_t Advise(std::weak_ptr<ExcelApplicationEvents> sink) = 0;
    virtual void Unadvise(int32_t cookie) = 0;
};

class PowerPointApplication : public virtual Application {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0063}");
    virtual std::shared_ptr<office::Presentations> Presentations() = 0;
    virtual std::shared_ptr<Presentation> ActivePresentation() = 0;  // none open: error 91
    virtual std::shared_ptr<office::CommandBars> CommandBars() = 0;
    virtual int32_t Advise(std::weak_ptr<PowerPointApplicationEvents> sink) = 0;
    virtual void Unadvise(int32_t cookie) = 0;
};

// ---- Outlook -----------------------------------------------------------------------------

class Attachments : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0070}");
    virtual int32_t Count() = 0;
    // Attaches a copy of the file as it is now; a file that cannot be read raises an error.
    virtual void Add(const std::string& source) = 0;
};

// Any Outlook item (mail, appointment, contact, ...).
class OutlookItem : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0071}");
    virtual int32_t Class() = 0;
    virtual std::string Subject() = 0;
    virtual void SetSubject(const std::string& subject) = 0;
};

class MailItem : public virtual OutlookItem {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0072}");
    virtual std::string To() = 0;
    virtual void SetTo(const std::string& to) = 0;
    virtual std::string Body() = 0;
    virtual void SetBody(const std::string& body) = 0;
    virtual std::shared_ptr<office::Attachments> Attachments() = 0;
    // Writes the item to a file as a MIME message (whatever the name's extension says).
    virtual void SaveAs(const std::string& path, std::optional<int32_t> type = {}) = 0;
    // Shows the mail window; modal (True) waits until the user closes it.
    virtual void Display(std::optional<bool> modal = {}) = 0;
};

class Inspector : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0073}");
    virtual std::shared_ptr<OutlookItem> CurrentItem() = 0;
    virtual bool IsWordMail() = 0;
    virtual std::shared_ptr<office::CommandBars> CommandBars() = 0;
};

class InspectorsEvents {
  public:
    virtual ~InspectorsEvents() = default;
    virtual void NewInspector(const std::shared_ptr<Inspector>&) {}
};

class Inspectors : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0074}");
    virtual int32_t Count() = 0;
    virtual std::shared_ptr<Inspector> Item(int32_t index) = 0;
    virtual int32_t Advise(std::weak_ptr<InspectorsEvents> sink) = 0;
    virtual void Unadvise(int32_t cookie) = 0;
};

class OutlookApplication : public virtual Application {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6C1E2A01-5D0B-4E55-9F21-0A11C0DE0075}");
    virtual std::shared_ptr<office::Inspectors> Inspectors() = 0;
    virtual std::shared_ptr<Inspector> ActiveInspector() = 0;  // null when none is open
    // Type 0 makes a new mail item (a MailItem); other types raise 5.
    virtual std::shared_ptr<OutlookItem> CreateItem(int32_t itemType) = 0;
};

// The texts of the hosts' names.
inline constexpr const char* kWordName = "Microsoft Word";
inline constexpr const char* kExcelName = "Microsoft Excel";
inline constexpr const char* kPowerPointName = "Microsoft PowerPoint";
inline constexpr const char* kOutlookName = "Outlook";

}  // namespace office
