#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/com/class_registry.h"
#include "platform/office/errors.h"
#include "platform/office/mail_window.h"
#include "platform/office/mime_mail.h"
#include "platform/office/sim_internal.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace office {
namespace {

class SimOtherItem final : public SimObject<SimOtherItem, OutlookItem> {
  public:
    SimOtherItem(std::shared_ptr<HostState> host, int32_t cls, std::string subject)
        : host_(std::move(host)), class_(cls), subject_(std::move(subject)) {}
    int32_t Class() override { return host_->Check("Item.Class"), class_; }
    std::string Subject() override { return host_->Check("Item.Subject"), subject_; }
    void SetSubject(const std::string& s) override { host_->Check("Item.Subject"), subject_ = s; }

  private:
    std::shared_ptr<HostState> host_;
    int32_t class_;
    std::string subject_;
};

class SimAttachments final : public SimObject<SimAttachments, Attachments> {
  public:
    explicit SimAttachments(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    int32_t Count() override {
        return host_->Check("Attachments.Count"), static_cast<int32_t>(items_.size());
    }
    void Add(const std::string& source) override {
        host_->Check("Attachments.Add");
        std::string data = ReadFileOrRaise(source, "attach", host_->name);
        items_.push_back({source.substr(source.rfind('/') + 1), std::move(data)});
        added = true;
    }
    std::vector<DisplayedMail::Attachment> items_;
    bool added = false;  // since the mail was read

  private:
    std::shared_ptr<HostState> host_;
};

class SimMailItem final : public SimObject<SimMailItem, MailItem, OutlookItem, SaveReport>,
                          public SaveReport {
  public:
    explicit SimMailItem(std::shared_ptr<HostState> host)
        : host_(host), attachments_(std::make_shared<SimAttachments>(host)) {}
    // A mail read from a file: it keeps the message, which its SaveAs and Send write back
    // with what changed.
    SimMailItem(std::shared_ptr<HostState> host, MimeMail mail) : SimMailItem(host) {
        to_ = std::move(mail.to);
        subject_ = std::move(mail.subject);
        body_ = std::move(mail.body);
        source_ = std::move(mail.source);
        attachments_->items_ = std::move(mail.attachments);
    }
    int32_t Class() override { return host_->Check("MailItem.Class"), olMail; }
    std::string Subject() override { return host_->Check("MailItem.Subject"), subject_; }
    void SetSubject(const std::string& s) override {
        host_->Check("MailItem.Subject"), subject_ = s, edited_ = true;
    }
    std::string To() override { return host_->Check("MailItem.To"), to_; }
    void SetTo(const std::string& s) override {
        host_->Check("MailItem.To"), to_ = s, edited_ = true;
    }
    std::string Body() override { return host_->Check("MailItem.Body"), body_; }
    void SetBody(const std::string& s) override {
        host_->Check("MailItem.Body"), body_ = s, edited_ = true;
    }
    std::shared_ptr<office::Attachments> Attachments() override {
        return host_->Check("MailItem.Attachments"), attachments_;
    }
    void SaveAs(const std::string& path, std::optional<int32_t>) override {
        host_->Check("MailItem.SaveAs");
        std::optional<WrittenFile> written;
        if (source_ && !edited_ && !attachments_->added) {
            // A received mail left as it was is its message, byte for byte, as the writer would
            // give it back: written as it stands, without reading it once more.
            written = WriteFileAtomically(path, *source_, host_->name);
        } else {
            LentMail mail(*this);
            written = WriteFileAtomically(path, WriteMailWith(mail.get(), attachments_->items_),
                                          host_->name);
        }
        host_->AfterSave(path);
        savedFile_ = written ? std::move(written->file) : sys::HeldFile();
        savedDigest_ = written ? written->digest : std::nullopt;
    }
    sys::HeldFile LastSavedFile() override {
        host_->Check("MailItem.LastSavedFile");
        return DuplicateSaved(savedFile_, host_->name);
    }
    std::optional<sys::Digest> LastSavedDigest() override {
        host_->Check("MailItem.LastSavedDigest");
        return savedDigest_;
    }
    void Display(std::optional<bool> modal) override {
        host_->Check("MailItem.Display");
        DisplayedMail shown{to_, subject_, body_, modal.value_or(false), attachments_->items_};
        shown.source = source_;
        auto window = std::make_shared<MailWindow>(host_, shown);
        host_->displayedMails.push_back(std::move(shown));
        window->Show(modal.value_or(false) ? ui::vbModal : ui::vbModeless);
    }

  private:
    // The item's texts for one message written: lent, not copied (a received mail's To can be as
    // large as the mail), and given back when the message is written or fails.
    class LentMail {
      public:
        explicit LentMail(SimMailItem& item) : item_(item) {
            mail_.to.swap(item.to_);
            mail_.subject.swap(item.subject_);
            mail_.body.swap(item.body_);
            mail_.source = item.source_;
        }
        ~LentMail() {
            mail_.to.swap(item_.to_);
            mail_.subject.swap(item_.subject_);
            mail_.body.swap(item_.body_);
        }
        LentMail(const LentMail&) = delete;
        LentMail& operator=(const LentMail&) = delete;
        MimeMail& get() { return mail_; }

      private:
        SimMailItem& item_;
        MimeMail mail_;
    };

    std::shared_ptr<HostState> host_;
    std::string to_, subject_, body_;
    std::shared_ptr<SimAttachments> attachments_;
    std::shared_ptr<const std::string> source_;
    bool edited_ = false;                     // To, Subject or Body set since the mail was read
    sys::HeldFile savedFile_;                 // what the last SaveAs wrote, held
    std::optional<sys::Digest> savedDigest_;  // the digest of the bytes it wrote
};

class SimInspector final : public SimObject<SimInspector, Inspector> {
  public:
    SimInspector(std::shared_ptr<HostState> host, std::shared_ptr<OutlookItem> item, bool wordMail)
        : host_(host),
          item_(std::move(item)),
          wordMail_(wordMail),
          bars_(std::make_shared<SimCommandBars>(host)) {
        bars_->AddMenuBar("Menu Bar");
    }
    std::shared_ptr<OutlookItem> CurrentItem() override {
        return host_->Check("Inspector.CurrentItem"), item_;
    }
    bool IsWordMail() override { return host_->Check("Inspector.IsWordMail"), wordMail_; }
    std::shared_ptr<office::CommandBars> CommandBars() override {
        return host_->Check("Inspector.CommandBars"), bars_;
    }

  private:
    std::shared_ptr<HostState> host_;
    std::shared_ptr<OutlookItem> item_;
    bool wordMail_;
    std::shared_ptr<SimCommandBars> bars_;
};

}  // namespace

class SimInspectors final : public SimObject<SimInspectors, Inspectors> {
  public:
    explicit SimInspectors(std::shared_ptr<HostState> host) : host_(std::move(host)) {}
    int32_t Count() override {
        return host_->Check("Inspectors.Count"), static_cast<int32_t>(items_.size());
    }
    std::shared_ptr<Inspector> Item(int32_t index) override {
        host_->Check("Inspectors.Item");
        if (index < 1 || index > static_cast<int32_t>(items_.size()))
            com::Raise(com::kInvalidProcedureCall, host_->name);
        return items_[static_cast<size_t>(index - 1)];
    }
    int32_t Advise(std::weak_ptr<InspectorsEvents> sink) override {
        return events_.Advise(std::move(sink));
    }
    void Unadvise(int32_t cookie) override { events_.Unadvise(cookie); }

    std::shared_ptr<HostState> host_;
    std::vector<std::shared_ptr<Inspector>> items_;
    std::weak_ptr<Inspector> active_;
    EventSource<InspectorsEvents> events_;
};

std::shared_ptr<SimulatedOutlook> SimulatedOutlook::Create(const std::string& version) {
    auto state = std::make_shared<HostState>();
    state->name = kOutlookName;
    state->version = version;
    state->outboxFolder = sys::XdgDataHome() + "/vantora/outlook/Outbox";
    auto outlook = std::make_shared<SimulatedOutlook>(state);
    outlook->inspectors_ = std::make_shared<SimInspectors>(state);
    return outlook;
}

SimulatedOutlook::SimulatedOutlook(std::shared_ptr<HostState> state)
    : SimulatedHost(std::move(state)) {}

std::shared_ptr<void> SimulatedOutlook::QueryInterface(const com::GUID& iid) {
    if (iid == Application::IID)
        return std::shared_ptr<Application>(shared_from_this(), this);
    return com::Object<SimulatedOutlook, OutlookApplication>::QueryInterface(iid);
}

std::string SimulatedOutlook::Name() {
    return state_->Check("Application.Name"), state_->name;
}
std::string SimulatedOutlook::Version() {
    return state_->Check("Application.Version"), state_->version;
}
std::string SimulatedOutlook::Build() {
    state_->Check("Application.Build");
    com::Raise(com::kMethodNotSupported, state_->name);
}
Variant SimulatedOutlook::Run(const std::string& macroName) {
    state_->Check("Application.Run");
    state_->runLog.push_back(macroName);
    com::Raise(com::kMethodNotSupported, state_->name);
}
std::shared_ptr<office::Inspectors> SimulatedOutlook::Inspectors() {
    return state_->Check("Application.Inspectors"), inspectors_;
}
std::shared_ptr<Inspector> SimulatedOutlook::ActiveInspector() {
    state_->Check("Application.ActiveInspector");
    return inspectors_->active_.lock();
}

std::shared_ptr<OutlookItem> SimulatedOutlook::CreateItem(int32_t itemType) {
    state_->Check("Application.CreateItem");
    if (itemType != olMailItem)
        com::Raise(com::kInvalidProcedureCall, state_->name, "Unsupported item type.");
    return std::make_shared<SimMailItem>(state_);
}

std::shared_ptr<OutlookItem> SimulatedOutlook::CreateOtherItem(int32_t itemClass,
                                                               const std::string& subject) {
    return std::make_shared<SimOtherItem>(state_, itemClass, subject);
}

std::shared_ptr<Inspector> SimulatedOutlook::OpenInspector(const std::shared_ptr<OutlookItem>& item,
                                                           bool isWordMail) {
    auto inspector = std::make_shared<SimInspector>(state_, item, isWordMail);
    inspectors_->items_.push_back(inspector);
    inspectors_->active_ = inspector;
    std::shared_ptr<Inspector> i = inspector;
    inspectors_->events_.Raise(*state_, [&](InspectorsEvents& s) { s.NewInspector(i); });
    return inspector;
}

std::shared_ptr<Inspector> SimulatedOutlook::OpenMailFile(const std::string& path) {
    std::string fault;
    std::optional<MimeMail> mail =
        ReadMimeMail(ReadFileOrRaise(path, "open", state_->name), &fault);
    if (!mail)
        com::Raise(kCorruptFile, state_->name,
                   "The file " + path + " is not a mail message: " + fault + ".");
    return OpenInspector(std::make_shared<SimMailItem>(state_, std::move(*mail)));
}

void SimulatedOutlook::CloseInspector(const std::shared_ptr<Inspector>& inspector) {
    std::erase_if(inspectors_->items_, [&](const auto& x) { return x.get() == inspector.get(); });
    if (inspectors_->active_.lock() == inspector)
        inspectors_->active_ =
            inspectors_->items_.empty() ? std::weak_ptr<Inspector>() : inspectors_->items_.back();
}

namespace {
constexpr const char* kMailtoCommandKey = "Software\\Classes\\mailto\\shell\\open\\command";

// The mailto command is one value in the registry store, shared by every process on the store,
// while each process installs the class in itself alone. So each process that has installed
// Outlook holds a shared lock (flock) on a file beside the store until it removes Outlook or
// ends; the one that removes Outlook while no other holds that file is the last to offer it,
// and only it removes the command. A killed process's hold goes with it.
sys::HeldFile& OutlookHold() {
    static sys::HeldFile hold;
    return hold;
}

// The file beside the store that the holds are taken on, made (mode 0600) when it is not there;
// holds nothing when it cannot be opened.
sys::HeldFile OpenOutlookHoldFile() {
    const std::string store = registry::StorePath();
    if (store.empty())
        return {};
    const std::string path = store + ".outlook-lock";
    return sys::HeldFile(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Takes this process's hold, unless it has one: waits while a process that removes Outlook
// looks whether it is the last, so that the command written next is not removed behind it. A
// hold that cannot be had is done without: the command is then removed as if no other process
// offered Outlook.
void HoldOutlook() {
    if (OutlookHold())
        return;
    sys::HeldFile hold = OpenOutlookHoldFile();
    if (!hold)
        return;
    int locked;
    while ((locked = flock(hold.get(), LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (locked == 0)
        OutlookHold() = std::move(hold);
}

}  // namespace

void RegisterOutlook(const std::shared_ptr<SimulatedOutlook>& outlook, bool running) {
    registry::Key key;
    registry::Status status = registry::CreateKey(registry::HKEY_CURRENT_USER, kMailtoCommandKey,
                                                  registry::KEY_SET_VALUE, key.out());
    if (status == registry::kSuccess) {
        HoldOutlook();  // before the command is written
        status = registry::WriteString(key.get(), "", kOutlookMailtoCommand);
    }
    if (status != registry::kSuccess)
        com::Raise(com::kAutomationError, kOutlookName,
                   "Outlook cannot be made the default mail program: registry status " +
                       std::to_string(status));
    std::weak_ptr<SimulatedOutlook> weak = outlook;
    com::RegisterLocalClass(kOutlookClassId, "Outlook.Application", [weak]() -> com::ObjectPtr {
        auto o = weak.lock();
        return o ? com::AsUnknown(o) : nullptr;
    });
    if (running)
        com::RegisterActiveObject("Outlook.Application", com::AsUnknown(outlook));
    else
        com::RevokeActiveObject("Outlook.Application");
}

void UnregisterOutlook() {
    // This process's hold, made exclusive while the command is removed, so that no process
    // installs Outlook meanwhile; it goes at the end. When another process holds the file, it
    // still offers Outlook, and the command stays.
    sys::HeldFile hold = std::move(OutlookHold());
    if (!hold)
        hold = OpenOutlookHoldFile();
    const bool othersHold =
        hold && flock(hold.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    registry::Key key;
    std::string command;
    if (!othersHold &&
        registry::OpenKey(registry::HKEY_CURRENT_USER, kMailtoCommandKey,
                          registry::KEY_QUERY_VALUE | registry::KEY_SET_VALUE,
                          key.out()) == registry::kSuccess &&
        registry::ReadString(key.get(), "", &command) == registry::kSuccess &&
        command == kOutlookMailtoCommand)
        registry::DeleteValue(key.get(), "");
    com::RevokeActiveObject("Outlook.Application");
    com::UnregisterLocalClass(kOutlookClassId);
}

}  // namespace office
