#include "Common/CTraceLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "Common/ClientAddinCommonFunctions.h"
#include "Common/Globals.h"
#include "platform/com/error.h"
#include "platform/xml/dom.h"

namespace wiro {

namespace {

const char kSettingsFileName[] = "settings.config";
const char kEnableSetting[] = "EnableTraceLogs";

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes `folder`, for the user alone, unless it exists; a failure shows later as a file that
// cannot be made. The log holds event names, server error texts and file paths.
void MakeFolder(const std::string& folder) {
    if (!sys::FolderExists(folder))
        ::mkdir(folder.c_str(), 0700);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CTraceLog::CTraceLog() : CTraceLog(Setup{}) {}

CTraceLog::CTraceLog(Setup setup) : m_now(std::move(setup.now)) {
    if (!m_now)
        m_now = [] { return sys::Now(); };
    std::string libraryPath = setup.libraryPath;
    if (libraryPath.empty())
        libraryPath = ThisLibraryPath();
    m_bTimeStamp = true;
    m_bEnabled = false;
    com::IgnoreErrors([&] { ReadSettings(libraryPath); });
    if (m_bEnabled) {
        m_lLevel = 0;
        com::IgnoreErrors([&] { OpenLogFile(libraryPath); });
    }
}

CTraceLog::~CTraceLog() {
    if (m_bEnabled)
        CloseLogFile();
}

void CTraceLog::ReadSettings(const std::string& libraryPath) {
    std::string settingsPath = FolderOf(libraryPath) + kSettingsFileName;
    if (libraryPath.empty() || !sys::FileExists(settingsPath))
        return;
    auto bytes = sys::ReadFile(settingsPath);
    if (!bytes)
        return;
    // The file is ANSI text; the parser takes UTF-8.
    std::string text = sys::AnsiToUtf8(std::string(bytes->begin(), bytes->end()));
    // The parser loads no DTD, expands no entity and reaches no network.
    xml::Document settings;
    if (!settings.LoadXML(text))
        return;
    xml::Node setting =
        settings.SelectSingleNode(std::string("settings/setting[@name='") + kEnableSetting + "']");
    if (!setting)
        return;
    // A missing attribute is Null, which reads as off.
    m_bEnabled = CBoolSafe(setting.GetAttribute("value"));
}

std::string CTraceLog::LogFolder() {
    std::string appData = sys::SpecialFolderPath(sys::SpecialFolder::AppData);
    if (appData.empty())
        return {};
    return appData + "/Norvale/Vantora for MS Office/";
}

std::string CTraceLog::LogFileName(const std::string& libraryPath, const sys::LocalTime& t) {
    const std::string name = LibraryNameOf(libraryPath);
    return name + "_" + std::to_string(t.year) + "_" + std::to_string(t.month) + "_" +
           std::to_string(t.day) + "__" + std::to_string(t.hour) + "_" + std::to_string(t.minute) +
           "_" + std::to_string(t.second) + ".log";
}

void CTraceLog::OpenLogFile(const std::string& libraryPath) {
    std::string appData = sys::SpecialFolderPath(sys::SpecialFolder::AppData);
    // Without an application-data folder there is nowhere to write: the log stays enabled and
    // its lines are lost. The application-data folder itself is never made.
    if (appData.empty())
        return;
    MakeFolder(appData + "/Norvale/");
    std::string folder = LogFolder();
    MakeFolder(folder);
    std::string path = folder + LogFileName(libraryPath, m_now());
    // Always a new file. Removing the old name first means that a trace log created in the
    // same second as the one it replaces gets a file of its own, while the earlier log, still
    // open, writes to its unlinked file; and a link planted under the name is not followed.
    ::unlink(path.c_str());
    int fd = sys::CreatePrivateFile(path);
    if (fd < 0)
        return;
    m_fd = fd;
    m_sLogFilePath = path;
}

void CTraceLog::CloseLogFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string CTraceLog::TimeStamp() {
    sys::LocalTime t = m_now();
    com::DateParts parts{t.year, t.month, t.day, t.hour, t.minute, t.second};
    return com::CStr(com::Variant(com::DateFromParts(parts)));
}

std::string CTraceLog::GetTabs() {
    std::string tabs;
    for (int64_t i = 0; i <= m_lLevel; ++i)
        tabs += '\t';
    return tabs;
}

void CTraceLog::WriteLine(const std::string& sText, int32_t lIndent) {
    if (!m_bEnabled)
        return;
    com::IgnoreErrors([&] {
        std::string line = m_bTimeStamp ? TimeStamp() + "\t" : std::string();
        for (int32_t i = 0; i < lIndent; ++i)
            line += '\t';
        line += GetTabs();
        line += sText;
        line += "\r\n";
        if (m_fd >= 0)
            WriteAll(m_fd, sys::Utf8ToAnsi(line));
    });
}

void CTraceLog::WriteError(int32_t lErrorNumber, const std::string& sErrorDescription,
                           const std::string& sErrorSource) {
    if (!m_bEnabled)
        return;
    WriteLine("ERROR HAS OCCURED\r\n\r\n\tNumber = " + std::to_string(lErrorNumber) +
              "\r\n\tDescription = " + sErrorDescription + "\r\n\tSource = " + sErrorSource +
              "\r\n");
}

void CTraceLog::WriteEventStart(const std::string& sEventName) {
    if (m_lLevel == std::numeric_limits<int32_t>::max())
        com::Raise(com::kOverflow);
    WriteLine("--> " + sEventName);
    ++m_lLevel;
}

void CTraceLog::WriteEventEnd(const std::string& sEventName) {
    if (m_lLevel == std::numeric_limits<int32_t>::min())
        com::Raise(com::kOverflow);
    --m_lLevel;
    WriteLine("<-- " + sEventName);
    WriteLine("");
}

void CTraceLog::WriteVariable(const std::string& sName, const com::Variant& vValue) {
    std::string text = com::CStr(vValue);
    WriteLine(sName + " = " + text);
}

com::ClassInfo CTraceLogClass(const std::string& libraryName, const com::GUID& clsid) {
    std::string progId = libraryName + ".CTraceLog";
    return com::ClassInfo{clsid, progId, progId,
                          [] { return com::AsUnknown(std::make_shared<CTraceLog>()); }};
}

}  // namespace wiro
