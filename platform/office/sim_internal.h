// Inner parts of the simulated hosts: objects answering the base interfaces too, event
// sources, command bars, property collections and documents. Not for the add-ins.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/office/package.h"
#include "platform/office/simulated.h"
#include "platform/sys/sys.h"

namespace office {

// An object implementing `Iface` that also answers the interfaces `Bases` it derives from.
template <class Self, class Iface, class... Bases>
class SimObject : public com::Object<Self, Iface> {
  public:
    std::shared_ptr<void> QueryInterface(const com::GUID& iid) override {
        std::shared_ptr<Self> self = static_cast<Self*>(this)->shared_from_this();
        std::shared_ptr<void> found;
        auto offer = [&]<class B>() {
            if (!found && iid == B::IID)
                found = std::shared_ptr<B>(self, static_cast<B*>(self.get()));
        };
        (offer.template operator()<Bases>(), ...);
        (void)offer;
        return found ? found : com::Object<Self, Iface>::QueryInterface(iid);
    }
};

// The receivers of one kind of event.
template <class Sink>
class EventSource {
  public:
    int32_t Advise(std::weak_ptr<Sink> sink) {
        sinks_.emplace_back(next_, std::move(sink));
        return next_++;
    }
    void Unadvise(int32_t cookie) {
        std::erase_if(sinks_, [&](const auto& s) { return s.first == cookie; });
    }
    // Calls `f` on every live receiver. An error a receiver lets through is recorded: the
    // host carries on, as Office does.
    template <class F>
    void Raise(HostState& host, F&& f) {
        auto copy = sinks_;
        for (auto& [cookie, weak] : copy) {
            auto sink = weak.lock();
            if (!sink)
                continue;
            try {
                f(*sink);
            } catch (const com::Error& e) {
                host.escapedErrors.push_back(std::to_string(e.Number()) + ": " + e.Description());
            } catch (const std::exception& e) {
                host.escapedErrors.push_back(e.what());
            } catch (...) {
                host.escapedErrors.push_back("unknown exception");
            }
        }
    }

  private:
    std::vector<std::pair<int32_t, std::weak_ptr<Sink>>> sinks_;
    int32_t next_ = 1;
};

// The leading number of a version text ("12.0" gives 12, "abc" 0).
int MajorVersion(const std::string& version);
// The extension of a file name, lower-cased, with its dot ("" when none).
std::string LowerExtension(const std::string& path);
// What a save report answers of the file a save wrote: a new descriptor of it, the caller's
// own (nothing when no save wrote one); 75 from `source` when none can be made.
sys::HeldFile DuplicateSaved(const sys::HeldFile& saved, const std::string& source);

// ---- Command bars ------------------------------------------------------------------------

class SimControls;

struct ControlState {
    int32_t id = 1, type = msoControlButton, style = msoButtonAutomatic;
    std::string tag, caption, parameter;
    bool enabled = true, visible = true, temporary = false, deleted = false;
    std::weak_ptr<SimControls> parent;
};

class SimControls final : public SimObject<SimControls, CommandBarControls> {
  public:
    explicit SimControls(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    int32_t Count() override;
    std::shared_ptr<CommandBarControl> Item(int32_t index) override;
    std::shared_ptr<CommandBarControl> Add(std::optional<int32_t> type, std::optional<int32_t> id,
                                           std::optional<std::string> parameter,
                                           std::optional<int32_t> before,
                                           std::optional<bool> temporary) override;
    // Built-in entries of the simulated menus.
    std::shared_ptr<CommandBarControl> AddBuiltin(int32_t type, int32_t id,
                                                  const std::string& caption);
    int32_t IndexOf(const CommandBarControl* control) const;
    void Remove(const CommandBarControl* control);

  private:
    std::shared_ptr<HostState> host_;
    std::vector<std::shared_ptr<CommandBarControl>> items_;
};

template <class Self, class Iface>
class SimControlBase : public SimObject<Self, Iface, CommandBarControl> {
  public:
    SimControlBase(std::shared_ptr<HostState> host, ControlState state)
        : host_(std::move(host)), s_(std::move(state)) {}
    int32_t Id() override { return Live("Id"), s_.id; }
    int32_t Index() override {
        Live("Index");
        auto parent = s_.parent.lock();
        return parent ? parent->IndexOf(this) : 0;
    }
    int32_t Type() override { return Live("Type"), s_.type; }
    std::string Tag() override { return Live("Tag"), s_.tag; }
    void SetTag(const std::string& v) override { Live("Tag"), s_.tag = v; }
    std::string Caption() override { return Live("Caption"), s_.caption; }
    void SetCaption(const std::string& v) override {
        Live("Caption");
        s_.caption = v;
        ++host_->commandBarChanges;
    }
    std::string Parameter() override { return Live("Parameter"), s_.parameter; }
    void SetParameter(const std::string& v) override { Live("Parameter"), s_.parameter = v; }
    bool Enabled() override { return Live("Enabled"), s_.enabled; }
    void SetEnabled(bool v) override { Live("Enabled"), s_.enabled = v; }
    bool Visible() override { return Live("Visible"), s_.visible; }
    void SetVisible(bool v) override { Live("Visible"), s_.visible = v; }
    bool Temporary() override { return Live("Temporary"), s_.temporary; }
    void Delete() override {
        Live("Delete");
        ++host_->commandBarChanges;
        if (auto parent = s_.parent.lock())
            parent->Remove(this);
        s_.deleted = true;
    }
    ControlState& State() { return s_; }

  protected:
    // Checks the planned failures and that the control still exists.
    void Live(const char* member) {
        host_->Check(std::string("CommandBarControl.") + member);
        if (s_.deleted)
            com::Raise(com::kAutomationError, host_->name,
                       "Automation error: the control has been deleted.");
    }
    std::shared_ptr<HostState> host_;
    ControlState s_;
};

class SimButton final : public SimControlBase<SimButton, CommandBarButton> {
  public:
    using SimControlBase::SimControlBase;
    int32_t Style() override { return Live("Style"), s_.style; }
    void SetStyle(int32_t v) override { Live("Style"), s_.style = v; }
    int32_t Advise(std::weak_ptr<CommandBarButtonEvents> sink) override {
        return click_.Advise(std::move(sink));
    }
    void Unadvise(int32_t cookie) override { click_.Unadvise(cookie); }
    // Raises Click on this button, then on every other live button with the same tag.
    bool Click();

  private:
    EventSource<CommandBarButtonEvents> click_;
};

class SimPopup final : public SimControlBase<SimPopup, CommandBarPopup> {
  public:
    SimPopup(std::shared_ptr<HostState> host, ControlState state)
        : SimControlBase(host, std::move(state)), controls_(std::make_shared<SimControls>(host)) {}
    std::shared_ptr<CommandBarControls> Controls() override { return Live("Controls"), controls_; }
    std::shared_ptr<SimControls> Inner() { return controls_; }

  private:
    std::shared_ptr<SimControls> controls_;
};

class SimCommandBar final : public SimObject<SimCommandBar, CommandBar> {
  public:
    SimCommandBar(std::shared_ptr<HostState> host, std::string name)
        : host_(host), name_(std::move(name)), controls_(std::make_shared<SimControls>(host)) {}
    std::string Name() override { return host_->Check("CommandBar.Name"), name_; }
    std::shared_ptr<CommandBarControls> Controls() override {
        return host_->Check("CommandBar.Controls"), controls_;
    }
    std::shared_ptr<SimControls> Inner() { return controls_; }

  private:
    std::shared_ptr<HostState> host_;
    std::string name_;
    std::shared_ptr<SimControls> controls_;
};

class SimCommandBars final : public SimObject<SimCommandBars, CommandBars> {
  public:
    explicit SimCommandBars(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    int32_t Count() override;
    std::shared_ptr<CommandBar> Item(int32_t index) override;
    std::shared_ptr<CommandBar> Item(const std::string& name) override;
    // Adds a menu bar with the File, Edit and Help menus of an Office menu bar.
    void AddMenuBar(const std::string& name);

  private:
    std::shared_ptr<HostState> host_;
    std::vector<std::shared_ptr<SimCommandBar>> bars_;
};

// ---- Document properties -----------------------------------------------------------------

struct PropStore {
    PackageProperties props;
    bool customDirty = false;
    std::set<std::string> builtinDirty;
};

class SimProperty final : public SimObject<SimProperty, DocumentProperty> {
  public:
    SimProperty(std::shared_ptr<HostState> host, std::shared_ptr<PropStore> store, bool builtin,
                size_t index)
        : host_(std::move(host)), store_(std::move(store)), builtin_(builtin), index_(index) {}
    std::string Name() override;
    Variant Value() override;
    void SetValue(const Variant& value) override;
    int32_t Type() override;
    void Delete() override;

  private:
    void Valid() const;
    std::shared_ptr<HostState> host_;
    std::shared_ptr<PropStore> store_;
    bool builtin_;
    size_t index_;
};

class SimProperties final : public SimObject<SimProperties, DocumentProperties> {
  public:
    SimProperties(std::shared_ptr<HostState> host, std::shared_ptr<PropStore> store, bool builtin)
        : host_(std::move(host)), store_(std::move(store)), builtin_(builtin) {}
    int32_t Count() override;
    std::shared_ptr<DocumentProperty> Item(int32_t index) override;
    std::shared_ptr<DocumentProperty> Item(const std::string& name) override;
    std::shared_ptr<DocumentProperty> Add(const std::string& name, bool linkToContent, int32_t type,
                                          const Variant& value) override;

  private:
    std::shared_ptr<HostState> host_;
    std::shared_ptr<PropStore> store_;
    bool builtin_;
};

// The value a property of `type` holds for `value`; raises 13 when it does not convert.
Variant CoerceProperty(int32_t type, const Variant& value, const std::string& source);

// ---- Documents ---------------------------------------------------------------------------

// The state and file handling that Word documents, workbooks and presentations share.
class DocCore {
  public:
    DocCore(std::shared_ptr<HostState> host, std::string iface)
        : host_(std::move(host)), iface_(std::move(iface)) {}

    void NewBlank(const std::string& name);
    void OpenFrom(const std::string& path);

    std::string PathOf() const;
    std::string NameOf() const;
    std::string FullNameOf() const;
    // Writes the document to `dest` as a package, as an OpenDocument file (one opened as
    // such, to a name of that kind) or as a legacy file, and makes it the document's file. A
    // file that can hold no custom properties is refused, before anything is written, while
    // the document has any: no save drops them.
    void WriteTo(const std::string& dest, bool asPackage, const std::string& newExtension);
    std::string Resolve(const std::string& fileName) const;
    void Check(const std::string& member) {
        host_->Check(iface_ + "." + member);
        if (closed_)
            com::Raise(com::kAutomationError, host_->name,
                       "Automation error: the document is closed.");
    }

    std::shared_ptr<HostState> host_;
    std::string iface_;
    std::shared_ptr<PropStore> store_ = std::make_shared<PropStore>();
    std::string path_;     // full path of the file; empty until saved
    std::string newName_;  // window name of a new document
    bool saved_ = true;
    bool closed_ = false;
    bool isPackage_ = false;
    bool isOpenDocument_ = false;
    std::optional<std::string> legacyBytes_;
    // The document's file as it was when opened or last saved here. A save builds on what was
    // read of it (the places of its properties, a legacy file's bytes): one that another
    // program wrote since is not saved over.
    std::optional<sys::FileStamp> stamp_;
    // The file the last save here wrote, held by the save's own descriptor, and the digest of
    // the bytes it wrote.
    sys::HeldFile savedFile_;
    std::optional<sys::Digest> savedDigest_;
};

template <class Self, class Iface>
class SimDocBase : public SimObject<Self, Iface, Document, SaveReport>,
                   public SaveReport,
                   public DocCore {
  public:
    SimDocBase(std::shared_ptr<HostState> host, std::string iface)
        : DocCore(std::move(host), std::move(iface)) {}

    std::shared_ptr<DocumentProperties> CustomDocumentProperties() override {
        Check("CustomDocumentProperties");
        return std::make_shared<SimProperties>(host_, store_, false);
    }
    std::shared_ptr<DocumentProperties> BuiltinDocumentProperties() override {
        Check("BuiltinDocumentProperties");
        return std::make_shared<SimProperties>(host_, store_, true);
    }
    bool Saved() override { return Check("Saved"), saved_; }
    void SetSaved(bool saved) override { Check("Saved"), saved_ = saved; }
    std::string Path() override { return Check("Path"), PathOf(); }
    std::string Name() override { return Check("Name"), NameOf(); }
    std::string FullName() override { return Check("FullName"), FullNameOf(); }
    void Save() override {
        Check("Save");
        if (path_.empty())
            com::Raise(
                kDocumentNeverSaved, host_->name,
                "The document " + newName_ + " has never been saved: it has no file to save to.");
        if (!BeforeSave(false))
            return;
        // A document the host thinks unchanged is not written again.
        if (saved_)
            return;
        WriteTo(path_, isPackage_, DefaultExtension({}));
    }
    sys::HeldFile LastSavedFile() override {
        Check("LastSavedFile");
        return DuplicateSaved(savedFile_, host_->name);
    }
    std::optional<sys::Digest> LastSavedDigest() override {
        Check("LastSavedDigest");
        return savedDigest_;
    }
    void SaveAs(const std::string& fileName, std::optional<int32_t> format) override {
        Check("SaveAs");
        if (fileName.empty())
            com::Raise(com::kInvalidProcedureCall, host_->name, "SaveAs needs a file name.");
        if (!BeforeSave(true))
            return;
        std::string dest = Resolve(fileName);
        WriteTo(dest, WantsPackage(dest, format), DefaultExtension(format));
        AfterSaveAs(dest);
    }

  protected:
    virtual bool BeforeSave(bool /*saveAs*/) { return true; }
    virtual bool WantsPackage(const std::string& dest, std::optional<int32_t> format) = 0;
    virtual std::string DefaultExtension(std::optional<int32_t> format) = 0;
    virtual void AfterSaveAs(const std::string&) {}
};

class SimWordDocument final : public SimDocBase<SimWordDocument, WordDocument> {
  public:
    using Interface = WordDocument;
    using Collection = office::Documents;
    SimWordDocument(std::shared_ptr<HostState> host, std::weak_ptr<SimulatedWord> app)
        : SimDocBase(std::move(host), "Document"), app_(std::move(app)) {}
    int32_t Kind() override { return Check("Kind"), kind_; }
    void Close() override;
    int32_t kind_ = wdDocumentNotSpecified;

  protected:
    bool BeforeSave(bool saveAs) override;
    bool WantsPackage(const std::string& dest, std::optional<int32_t> format) override;
    std::string DefaultExtension(std::optional<int32_t> format) override;

  private:
    std::weak_ptr<SimulatedWord> app_;
};

class SimWorkbook final : public SimDocBase<SimWorkbook, Workbook> {
  public:
    using Interface = Workbook;
    using Collection = office::Workbooks;
    SimWorkbook(std::shared_ptr<HostState> host, std::weak_ptr<SimulatedExcel> app)
        : SimDocBase(std::move(host), "Workbook"), app_(std::move(app)) {}
    int32_t FileFormat() override { return Check("FileFormat"), fileFormat_; }
    void Close() override;
    int32_t fileFormat_ = xlOpenXMLWorkbook;
    // The FileFormat of a file name's extension for this Excel version.
    static int32_t FormatOf(const std::string& path, int majorVersion);

  protected:
    bool WantsPackage(const std::string& dest, std::optional<int32_t> format) override;
    std::string DefaultExtension(std::optional<int32_t> format) override;
    void AfterSaveAs(const std::string& dest) override;

  private:
    std::weak_ptr<SimulatedExcel> app_;
};

class SimPresentation final : public SimDocBase<SimPresentation, Presentation> {
  public:
    using Interface = Presentation;
    using Collection = office::Presentations;
    SimPresentation(std::shared_ptr<HostState> host, std::weak_ptr<SimulatedPowerPoint> app)
        : SimDocBase(std::move(host), "Presentation"), app_(std::move(app)) {}
    void Close() override;

  protected:
    bool WantsPackage(const std::string& dest, std::optional<int32_t> format) override;
    std::string DefaultExtension(std::optional<int32_t> format) override;

  private:
    std::weak_ptr<SimulatedPowerPoint> app_;
};

// The open documents of a host, in the order they were opened; the last one activated is
// the active one.
template <class D>
class SimDocuments final : public SimObject<SimDocuments<D>, typename D::Collection> {
  public:
    using I = typename D::Interface;
    SimDocuments(std::shared_ptr<HostState> host, std::string iface, std::string newPrefix,
                 std::function<std::shared_ptr<D>()> make,
                 std::function<void(const std::shared_ptr<D>&, bool isNew)> added)
        : host_(std::move(host)),
          iface_(std::move(iface)),
          prefix_(std::move(newPrefix)),
          make_(std::move(make)),
          added_(std::move(added)) {}

    int32_t Count() override {
        return host_->Check(iface_ + ".Count"), static_cast<int32_t>(docs_.size());
    }
    std::shared_ptr<I> Item(int32_t index) override {
        host_->Check(iface_ + ".Item");
        if (index < 1 || index > static_cast<int32_t>(docs_.size()))
            com::Raise(com::kSubscriptOutOfRange, host_->name);
        return docs_[static_cast<size_t>(index - 1)];
    }
    std::shared_ptr<I> Add() override {
        host_->Check(iface_ + ".Add");
        return AddNew(wdDocumentNotSpecified);
    }
    std::shared_ptr<I> Open(const std::string& fileName) override {
        host_->Check(iface_ + ".Open");
        auto d = make_();
        d->OpenFrom(fileName);
        Push(d);
        if (added_)
            added_(d, false);
        return d;
    }
    std::shared_ptr<D> AddNew(int32_t kind) {
        auto d = make_();
        int n = ++host_->newNameCounter[prefix_];
        d->NewBlank(prefix_ + std::to_string(n));
        if constexpr (std::is_same_v<D, SimWordDocument>)
            d->kind_ = kind;
        Push(d);
        if (added_)
            added_(d, true);
        return d;
    }
    std::shared_ptr<D> Active() const { return active_.lock(); }
    void Activate(const std::shared_ptr<D>& d) { active_ = d; }
    void Remove(const D* d) {
        std::erase_if(docs_, [&](const auto& x) { return x.get() == d; });
        if (active_.expired() || active_.lock().get() == d)
            active_ = docs_.empty() ? std::weak_ptr<D>() : std::weak_ptr<D>(docs_.back());
    }
    std::shared_ptr<D> Find(const I* d) const {
        for (auto& x : docs_)
            if (static_cast<const I*>(x.get()) == d)
                return x;
        return nullptr;
    }
    bool Empty() const { return docs_.empty(); }

  private:
    void Push(const std::shared_ptr<D>& d) {
        docs_.push_back(d);
        active_ = d;
    }
    std::shared_ptr<HostState> host_;
    std::string iface_, prefix_;
    std::function<std::shared_ptr<D>()> make_;
    std::function<void(const std::shared_ptr<D>&, bool)> added_;
    std::vector<std::shared_ptr<D>> docs_;
    std::weak_ptr<D> active_;
};

}  // namespace office

namespace office {
Variant RunMacro(HostState& host, const std::string& macroName);
}  // namespace office
