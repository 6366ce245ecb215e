// The trace log: a diagnostic text log of what an add-in library does.
//
// Tracing is off unless the file "settings.config" in the library's folder holds
//   <settings><setting name="EnableTraceLogs" value="True"/></settings>
// (any value that reads as a true Boolean). Then every trace log object creates one new file,
//   <application data>/Norvale/Vantora for MS Office/<library>_<y>_<m>_<d>__<h>_<min>_<s>.log
// in the ANSI code page, and writes each line at once, ended by CR LF:
//   <local date-time> TAB [indent TABs] [level+1 TABs] text
// Tracing never disturbs the add-in: a failure to read the settings, make the folder or file,
// or write a line is swallowed. Only a traced value without a text form (WriteVariable) and a
// nesting level that overflows reach the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/inproc_server.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/sys/sys.h"

namespace wiro {

// The trace log's dual interface.
class _CTraceLog : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{6F2B0C41-7D1E-4E8A-9B35-2C4A81D7E601}");

    virtual void WriteError(int32_t lErrorNumber, const std::string& sErrorDescription,
                            const std::string& sErrorSource) = 0;
    virtual void WriteEventStart(const std::string& sEventName) = 0;
    virtual void WriteEventEnd(const std::string& sEventName) = 0;
    virtual std::string GetTabs() = 0;
    virtual void WriteVariable(const std::string& sName, const com::Variant& vValue) = 0;
    virtual void WriteLine(const std::string& sText, int32_t lIndent = 0) = 0;
    virtual bool bTimeStamp() = 0;
};

class CTraceLog : public com::Object<CTraceLog, _CTraceLog> {
  public:
    // Where a trace log looks for its settings and how it reads the time. The library path
    // gives both the settings folder and the log file's name; empty means the library that
    // holds this code.
    struct Setup {
        std::string libraryPath;
        std::function<sys::LocalTime()> now;
    };

    CTraceLog();
    explicit CTraceLog(Setup setup);
    ~CTraceLog() override;
    CTraceLog(const CTraceLog&) = delete;
    CTraceLog& operator=(const CTraceLog&) = delete;

    // One error record, when enabled: "ERROR HAS OCCURED", an empty line, then the number,
    // description and source on lines of their own that begin with one TAB.
    void WriteError(int32_t lErrorNumber, const std::string& sErrorDescription,
                    const std::string& sErrorSource) override;
    // "--> name" at the current level, then one level deeper (also when disabled). Raises
    // overflow (6) at the limit of the level.
    void WriteEventStart(const std::string& sEventName) override;
    // One level up (also when disabled), then "<-- name" and a line without text. Raises
    // overflow (6) at the limit of the level.
    void WriteEventEnd(const std::string& sEventName) override;
    // Level + 1 TABs; none while the level is negative.
    std::string GetTabs() override;
    // "name = value": the value is made text first, so a value without a text form raises its
    // conversion error even while tracing is off.
    void WriteVariable(const std::string& sName, const com::Variant& vValue) override;
    // One line in the layout above, when enabled.
    void WriteLine(const std::string& sText, int32_t lIndent = 0) override;
    bool bTimeStamp() override { return m_bTimeStamp; }

    // Whether the settings switched tracing on, and the file this log writes to (empty when
    // disabled or when the file could not be made). For diagnostics and tests.
    bool IsEnabled() const { return m_bEnabled; }
    const std::string& LogFilePath() const { return m_sLogFilePath; }

    // The folder that holds the log files: the application-data folder followed by
    // "Norvale/Vantora for MS Office/"; empty when there is no application-data folder.
    static std::string LogFolder();
    // The log file's name for a library path and a time:
    // "VantoraVEZivireExcel_2014_6_3__9_5_7.log" for ".../libVantoraVEZivireExcel.so".
    static std::string LogFileName(const std::string& libraryPath, const sys::LocalTime& time);

  private:
    void ReadSettings(const std::string& libraryPath);
    void OpenLogFile(const std::string& libraryPath);
    void CloseLogFile();
    std::string TimeStamp();

    bool m_bEnabled = false;
    bool m_bTimeStamp = true;
    int32_t m_lLevel = 0;
    int m_fd = -1;  // the open log file
    std::string m_sLogFilePath;
    std::function<sys::LocalTime()> m_now;
};

// The library's trace log (g_oTraceLog) for code that traces its events: start and end lines
// and traced values, written when the log exists. Errors of the log reach the caller.
// The registration of CTraceLog, a public class of every add-in library, in the library
// `libraryName` with its class id.
com::ClassInfo CTraceLogClass(const std::string& libraryName, const com::GUID& clsid);

void TraceEventStart(const std::string& sEventName);
void TraceEventEnd(const std::string& sEventName);
void TraceVariable(const std::string& sName, const com::Variant& vValue);

}  // namespace wiro
