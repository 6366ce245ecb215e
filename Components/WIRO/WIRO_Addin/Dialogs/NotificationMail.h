// The Save & Send mail: whether Outlook is the default mail program, the project team's
// addresses, the subject, body and item link of the notification, and the composition of the
// mail after a recorded save. Everything runs on the host's user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Common/SavedFileCopy.h"

namespace wiro {

// The item a notification mail is about.
enum NotificationItemType : int32_t {
    kNotifyActivity = 1,
    kNotifyDeliverable = 2,
    kNotifyRelatedDocument = 3,
    kNotifyGateDocument = 4,
};

// True when the open command of the mailto protocol (the default value of
// HKEY_CLASSES_ROOT\mailto\shell\open\command) names Outlook, compared in lower case, and is no
// Outlook Express command line. Never fails: a missing or unreadable value gives False.
bool IsOutlookDefaultMailClient() noexcept;

// The project members' mail addresses in the server's row order, each followed by "; ";
// empty when no member has one. Server and transport errors reach the caller.
std::string GetProjectTeamEmailList(int32_t lProjectID, const std::string& sServerURL);

// Item types 1 to 3. For a related document (3) `sVersion` is the author.
std::string BuildNotificationSubject(int32_t lItemType, const std::string& sName,
                                     const std::string& sVersion, const std::string& sDate,
                                     const std::string& sProjectName);
std::string BuildGateDocNotificationSubject(const std::string& sName, const std::string& sVersion,
                                            const std::string& sDate,
                                            const std::string& sProjectName,
                                            const std::string& sGateName);
// Plain-text bodies; every line ends with CR LF, and the body with an empty line.
std::string BuildNotificationBody(int32_t lItemType, int32_t lItemID, const std::string& sName,
                                  const std::string& sVersion, const std::string& sDate,
                                  int32_t lProjectID, const std::string& sProjectName,
                                  const std::string& sServerURL);
std::string BuildGateDocNotificationBody(int32_t lGateDocID, const std::string& sName,
                                         const std::string& sVersion, const std::string& sDate,
                                         int32_t lProjectID, const std::string& sProjectName,
                                         const std::string& sServerURL,
                                         const std::string& sGateName);

// The web link to the item: server URL (unchanged), "/?P=", the type's link code, the project
// id, the type's id key and the item id; S/?P=DD&PID=12&DID=77 for deliverable 77 of project 12.
std::string BuildItemLink(int32_t lItemType, int32_t lItemID, int32_t lProjectID,
                          const std::string& sServerURL);

// Opens the Save & Send mail after a save the server recorded: takes the running Outlook (or
// starts one), creates a mail item, addresses it to the project team, asks `Texts` for the
// subject and body (the dialog fetches the version and date there), attaches the copy of the
// uploaded bytes under the saved file's name (the copy goes as soon as the mail holds them) and
// shows the mail: modal (the call returns when the user closes the window) or not. Every
// failure reaches the caller (ComposeNotificationMail of SaveDialogSteps reports them as errors
// after the record); when no Outlook can be had, creating the item fails with 91.
void OpenNotificationMail(int32_t lProjectID, const std::string& sServerURL,
                          const std::function<void(std::string& Subject, std::string& Body)>& Texts,
                          SavedFileCopy& Attachment, bool bModal);

}  // namespace wiro
