// The Save & Send mail: the default mail program, the team's addresses, the notification's
// subject, body and item link, and the composition of the mail in Outlook.
#include <initializer_list>
#include <optional>

#include "Common/CCustomNames.h"
#include "Common/ServerOperations.h"
#include "Dialogs/NotificationMail.h"
#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/office/host.h"
#include "platform/registry/registry.h"
#include "platform/sys/sys.h"

namespace wiro {
namespace {

// A plain-text mail body: every line ends with a carriage return and a line feed.
std::string Body(std::initializer_list<std::string> lines) {
    // Each line gets its own CR LF, including the last one, so an empty last entry in the list
    // ends the body with an empty line.
    std::string s;
    for (const std::string& line : lines)
        s += line + "\r\n";
    return s;
}

// The related document's word is fixed text, whereas the other item types use the server's custom
// names.
constexpr const char* kRelatedDocumentWord = "Related Document";

// The word the subject and body use for an item of the type.
std::string ItemWord(int32_t lItemType) {
    switch (lItemType) {
        case kNotifyActivity:
            return GetCustomName("Activity");
        case kNotifyDeliverable:
            return GetCustomName("Deliverable");
        case kNotifyRelatedDocument:
            return kRelatedDocumentWord;
        case kNotifyGateDocument:
            return GetCustomName("Gate Document");
        // An unknown type gives an empty word, so the texts that use it keep only the spaces
        // around it.
        default:
            return {};
    }
}

// The default value of the mailto protocol's open command; nullopt when it cannot be read.
std::optional<std::string> MailtoOpenCommand() {
    // The key is opened only for reading; any failure on the way gives nullopt rather than an
    // error.
    registry::Key key;
    if (registry::OpenKey(registry::HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command",
                          registry::KEY_QUERY_VALUE, key.out()) != registry::kSuccess)
        return std::nullopt;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // The empty value name reads the key's default value, the one that holds the command line.
    if (registry::QueryValue(key.get(), "", &type, &data) != registry::kSuccess)
        return std::nullopt;
    // Only string types are decoded; a value of any other type counts as unreadable.
    if (type != registry::REG_SZ && type != registry::REG_EXPAND_SZ)
        return std::nullopt;
    return registry::DecodeString(data);
}

// The running Outlook, else a new one; null when neither can be had.
std::shared_ptr<office::OutlookApplication> GetOutlook() {
    // A running Outlook is preferred; a new one is started only when none is active, and a failed
    // start leaves the pointer null.
    com::ObjectPtr outlook = com::GetActiveObject("Outlook.Application");
    if (!outlook)
        com::IgnoreErrors([&] { outlook = com::CreateObject("Outlook.Application"); });
    // A null result of the query is also passed on as null, so callers test only one case.
    return outlook ? com::Query<office::OutlookApplication>(outlook) : nullptr;
}

}  // namespace

bool IsOutlookDefaultMailClient() noexcept {
    try {
        std::optional<std::string> command = MailtoOpenCommand();
        // A missing value and an empty command both mean "not Outlook".
        if (!command || command->empty())
            return false;
        std::string lower = sys::AsciiLower(*command);
        // "outlook express" also contains "outlook", so it must be ruled out before the general
        // match.
        if (lower.find("outlook express") != std::string::npos)
            return false;
        return lower.find("outlook") != std::string::npos;
    } catch (...) {
        return false;
    }
}

std::string GetProjectTeamEmailList(int32_t lProjectID, const std::string& sServerURL) {
    // One server call per list; only rows that carry an EMailAddress attribute are selected, so
    // members without one are skipped.
    auto members = ops::GetProjectTeamMembers(sServerURL, lProjectID);
    std::string sList;
    for (const xml::Node& row : members->SelectNodes("//z:row[@EMailAddress]"))
        sList += com::CStr(row.GetAttribute("EMailAddress")) + "; ";
    return sList;
}

std::string BuildItemLink(int32_t lItemType, int32_t lItemID, int32_t lProjectID,
                          const std::string& sServerURL) {
    // Activities and deliverables share the key "&DID="; the other two types override it below.
    std::string sCode, sKey = "&DID=";
    // A type outside 1 to 4 leaves the code empty, so the link reads S/?P=12&DID=77.
    switch (lItemType) {
        case kNotifyActivity:
            sCode = "AD&PID=";
            break;
        case kNotifyDeliverable:
            sCode = "DD&PID=";
            break;
        case kNotifyRelatedDocument:
            // The comma operator sets both the code and the key in one statement.
            sCode = "RFD&PID=", sKey = "&RFID=";
            break;
        case kNotifyGateDocument:
            sCode = "GD&PID=", sKey = "&GDID=";
            break;
    }
    // For gate document 5 of project 12 this gives S/?P=GD&PID=12&GDID=5.
    return sServerURL + "/?P=" + sCode + std::to_string(lProjectID) + sKey +
           std::to_string(lItemID);
}

std::string BuildNotificationSubject(int32_t lItemType, const std::string& sName,
                                     const std::string& sVersion, const std::string& sDate,
                                     const std::string& sProjectName) {
    // For a related document the author goes in as it stands; the other types get the prefix
    // "Version ": "Plan, Version 3 (D) - Alpha".
    std::string sSecond = lItemType == kNotifyRelatedDocument ? sVersion : "Version " + sVersion;
    return sName + ", " + sSecond + " (" + sDate + ") " + "- " + sProjectName;
}

std::string BuildGateDocNotificationSubject(const std::string& sName, const std::string& sVersion,
                                            const std::string& sDate,
                                            const std::string& sProjectName,
                                            const std::string& sGateName) {
    // The gate name sits between the date and the project: "Plan, Version 3 (D) - Gate 1 - Alpha".
    return sName + ", " + "Version " + sVersion + " (" + sDate + ") " + "- " + sGateName + " " +
           "- " + sProjectName;
}

std::string BuildNotificationBody(int32_t lItemType, int32_t lItemID, const std::string& sName,
                                  const std::string& sVersion, const std::string& sDate,
                                  int32_t lProjectID, const std::string& sProjectName,
                                  const std::string& sServerURL) {
    const std::string sWord = ItemWord(lItemType);
    // The link is built once and placed on the body's "Link:" line.
    const std::string sLink = BuildItemLink(lItemType, lItemID, lProjectID, sServerURL);
    // The related-document body puts the author in `sVersion` on an "Author:" line and has no
    // version line.
    if (lItemType == kNotifyRelatedDocument)
        return Body(
            {"A Related Document has been created or updated for the " + sProjectName + " project.",
             "Follow the link to view the " + sWord + ".", "", "Project: " + sProjectName,
             sWord + ": " + sName, "Author: " + sVersion, "Date: " + sDate, "Link: " + sLink, ""});
    return Body({"A new version (Version " + sVersion + ") of the " + sWord + " " + sName +
                     " has been created.",
                 "Follow the link to view the " + sWord + ".", "", "Project: " + sProjectName,
                 sWord + ": " + sName, "Version " + sVersion + " (" + sDate + ")", "Link: " + sLink,
                 ""});
}

std::string BuildGateDocNotificationBody(int32_t lGateDocID, const std::string& sName,
                                         const std::string& sVersion, const std::string& sDate,
                                         int32_t lProjectID, const std::string& sProjectName,
                                         const std::string& sServerURL,
                                         const std::string& sGateName) {
    // The gate document's word comes from the custom names, like the "Gate" label in the body
    // below.
    const std::string sWord = ItemWord(kNotifyGateDocument);
    const std::string sLink =
        BuildItemLink(kNotifyGateDocument, lGateDocID, lProjectID, sServerURL);
    return Body({"A new version (Version " + sVersion + ") of the " + sWord + " " + sName +
                     " has been created.",
                 "Follow the link to view the " + sWord + ".", "", "Project: " + sProjectName,
                 GetCustomName("Gate") + ": " + sGateName, sWord + ": " + sName,
                 "Version " + sVersion + " (" + sDate + ")", "Link: " + sLink, ""});
}

void OpenNotificationMail(int32_t lProjectID, const std::string& sServerURL,
                          const std::function<void(std::string& Subject, std::string& Body)>& Texts,
                          SavedFileCopy& Attachment, bool bModal) {
    auto oOutlook = GetOutlook();
    // Without Outlook the function raises 91 before any mail item exists.
    if (!oOutlook)
        com::Raise(com::kObjectVariableNotSet);
    // A created item that is not a mail item raises type mismatch instead of being used.
    auto oMail = com::Query<office::MailItem>(oOutlook->CreateItem(office::olMailItem));
    if (!oMail)
        com::Raise(com::kTypeMismatch);
    // The team list is fetched from the server before `Texts` runs, so a server error leaves the
    // mail unshown and the texts unbuilt.
    oMail->SetTo(GetProjectTeamEmailList(lProjectID, sServerURL));
    std::string sSubject, sBody;
    // The texts are asked for only now, once Outlook and the mail item are in hand.
    Texts(sSubject, sBody);
    oMail->SetSubject(sSubject);
    oMail->SetBody(sBody);
    // The copy is handed to the mail as an attachment by its path; HandOver decides when the copy
    // goes away.
    Attachment.HandOver([&](const std::string& path) { oMail->Attachments()->Add(path); });
    // A modal Display blocks this call until the user closes the mail window; otherwise it returns
    // at once.
    if (bModal)
        oMail->Display(true);
    else
        oMail->Display();
}

}  // namespace wiro
