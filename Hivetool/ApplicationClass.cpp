/*
 * Implements the registry methods of Application. None of them lets an exception escape: a
 * catch-all returns kUnexpected, and MapRegistryError turns registry and internal statuses into
 * the result codes listed in the header. Hive names are trimmed and upper-cased, and only the
 * current-user and local-machine hives are recognised. ClientApp must succeed before the
 * ...ForClientApp methods do anything: it stores a hive, a key path and a selected flag,
 * ClientAppOverrideHive may replace the hive, and ClientKeyPath extends the path before the call
 * goes to the matching hive-and-key method. CheckValueExistence works through QueryValue, and
 * SetDefaultValue through SetValue.
 */
#include "Hivetool/ApplicationClass.h"

#include <cstring>
#include <vector>

#include "platform/com/error.h"
#include "platform/registry/registry.h"

namespace hivetool {
namespace {

using registry::HKEY;

// Internal statuses besides the registry's own.
constexpr int32_t kStatusBadHive = -2;
// Both are negative, so they stay apart from the registry statuses 0 to 8 that MapRegistryError
// handles by number.
constexpr int32_t kStatusBadType = -1;

// These are the ValueType numbers callers pass. SetValue answers kBadValueType for any other
// number.
constexpr int32_t kValueTypeString = 1;  // REG_SZ
constexpr int32_t kValueTypeNumber = 4;  // REG_DWORD

const std::string kLocalMachine = "HKEY_LOCAL_MACHINE";
const std::string kCurrentUser = "HKEY_CURRENT_USER";

struct ClientAppEntry {
    const char* name;
    const char* key;
};
// ClientApp compares its trimmed, upper-cased argument against these names, so a name stored with
// lower-case letters could never match.
const ClientAppEntry kClientApps[] = {
    {"CORVID WEB", "SOFTWARE\\Norvale\\Corvid Web"},
    {"TESSEL", "SOFTWARE\\Norvale\\Tessel"},
    {"TESSELVIEWER", "SOFTWARE\\Norvale\\TesselViewer"},
    {"PLINTH", "SOFTWARE\\Norvale\\Plinth"},
};

// Removes blanks (and only blanks) at both ends.
std::string Trim(const std::string& s) {
    // Only the space character counts: "  a b " gives "a b", a string of blanks gives an empty
    // string, and tabs or line ends are kept.
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Only ASCII a to z change; every other byte, including the bytes of UTF-8 letters, is left as it
// is.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The hive of a hive name, or kNoKey for a name that is not recognised.
HKEY GetHiveKey(const std::string& hiveName) {
    // Case and surrounding blanks are ignored, so " hkey_current_user" matches, but no other
    // spelling of a hive does.
    std::string name = Upper(Trim(hiveName));
    if (name == kCurrentUser)
        return registry::HKEY_CURRENT_USER;
    if (name == kLocalMachine)
        return registry::HKEY_LOCAL_MACHINE;
    return registry::kNoKey;
}

// Opens `keyName` below the named hive; kStatusBadHive for an unrecognised hive.
int32_t OpenBelowHive(const std::string& hiveName, const std::string& keyName, uint32_t access,
                      registry::Key* key) {
    HKEY hive = GetHiveKey(hiveName);
    if (hive == registry::kNoKey)
        return kStatusBadHive;
    return registry::OpenKey(hive, keyName, access, key->out());
}

}  // namespace

// Worked example: status 5 gives kRegistryStatusBase + 5, which is base + 11010. The internal
// statuses and the two listed registry statuses come next, and any other status becomes
// kUnexpected.
int32_t MapRegistryError(int32_t status) {
    if (status == 0)
        return 0;
    if (status >= 1 && status <= 8)
        return kRegistryStatusBase + status;
    switch (status) {
        case kStatusBadHive:
            return kBadHive;
        case kStatusBadType:
            return kBadValueType;
        case registry::kInvalidParameter:
            return kErrorBase + 11092;
        case registry::kNoMoreItems:
            return kErrorBase + 11264;
        default:
            return kUnexpected;
    }
}

int32_t Application::ClientApp(const std::string& ApplicationName, const std::string& Version) {
    try {
        std::string name = Upper(Trim(ApplicationName));
        // The earlier selection is cleared before the search. After a call with an unknown name,
        // no client is selected and the ...ForClientApp methods answer kNoClientApp.
        m_sClientHive.clear();
        m_sClientKey.clear();
        m_bClientSelected = false;
        for (const ClientAppEntry& entry : kClientApps) {
            if (name == entry.name) {
                m_sClientHive = kLocalMachine;
                m_sClientKey = entry.key;
                m_bClientSelected = true;
                break;
            }
        }
        // A non-blank version becomes one more key below the entry's key. For example, version "
        // 2.0 " appends "\\2.0" to the entry's key, while a blank version appends nothing.
        std::string version = Trim(Version);
        if (m_bClientSelected && !version.empty())
            m_sClientKey += "\\" + version;
        return m_bClientSelected ? 0 : kBadClientApp;
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::ClientAppOverrideHive(const std::string& HiveName) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        // The name is checked before it is stored, so a rejected name keeps the previous hive. The
        // stored form is trimmed and upper-cased, so it equals kLocalMachine or kCurrentUser
        // exactly.
        if (GetHiveKey(HiveName) == registry::kNoKey)
            return kBadHive;
        m_sClientHive = Upper(Trim(HiveName));
        return 0;
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::CreateNewKey(const std::string& HiveName, const std::string& KeyName) {
    try {
        // Because the status starts as kStatusBadHive, an unrecognised hive skips the registry
        // call and maps to kBadHive.
        int32_t status = kStatusBadHive;
        HKEY hive = GetHiveKey(HiveName);
        if (hive != registry::kNoKey) {
            registry::Key key;
            status = registry::CreateKey(hive, Trim(KeyName), registry::KEY_ALL_ACCESS, key.out());
        }
        return MapRegistryError(status);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::SetValue(const std::string& HiveName, const std::string& KeyName,
                              const std::string& ValueName, const com::Variant& ValueSetting,
                              int32_t ValueType) {
    try {
        registry::Key key;
        // The key is opened before the type is checked, so a bad hive or a missing key is reported
        // even when ValueType is also unsupported. ValueName is passed on untrimmed.
        int32_t status = OpenBelowHive(HiveName, Trim(KeyName), registry::KEY_SET_VALUE, &key);
        if (status == 0) {
            if (ValueType == kValueTypeString) {
                std::vector<uint8_t> data = registry::EncodeString(com::CStr(ValueSetting));
                status = registry::SetValue(key.get(), ValueName, registry::REG_SZ, data.data(),
                                            static_cast<uint32_t>(data.size()));
            } else if (ValueType == kValueTypeNumber) {
                // CLng's conversion decides the number. Its four bytes are copied in the machine's
                // byte order as the REG_DWORD data.
                int32_t number = com::CLng(ValueSetting);
                uint8_t data[4];
                std::memcpy(data, &number, 4);
                status = registry::SetValue(key.get(), ValueName, registry::REG_DWORD, data, 4);
            } else {
                status = kStatusBadType;
            }
        }
        return MapRegistryError(status);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::SetDefaultValue(const std::string& HiveName, const std::string& KeyName,
                                     const com::Variant& ValueSetting, int32_t ValueType) {
    try {
        // The value named by one blank, not the key's unnamed default value.
        return SetValue(HiveName, Trim(KeyName), " ", ValueSetting, ValueType);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::CheckKeyExistence(com::Variant& KeyExists, const std::string& HiveName,
                                       const std::string& KeyName) {
    try {
        registry::Key key;
        int32_t status = OpenBelowHive(HiveName, Trim(KeyName), registry::KEY_QUERY_VALUE, &key);
        // KeyExists is set before the status is examined, so it is false after every failure, not
        // only after a missing key.
        KeyExists = status == 0;
        // A missing key is an answer, not a failure.
        if (status == 0 || status == registry::kFileNotFound)
            return 0;
        return MapRegistryError(status);
    } catch (...) {
        KeyExists = false;
        return kUnexpected;
    }
}

int32_t Application::QueryValue(com::Variant& ValueSetting, const std::string& HiveName,
                                const std::string& KeyName, const std::string& ValueName) {
    try {
        registry::Key key;
        int32_t status = OpenBelowHive(HiveName, Trim(KeyName), registry::KEY_QUERY_VALUE, &key);
        if (status != 0)
            return MapRegistryError(status);
        // The type, the size and the data come from one read of the store, so they always
        // agree (and a read costs one transaction, not two).
        uint32_t type = registry::REG_NONE;
        std::vector<uint8_t> data;
        status = registry::QueryValue(key.get(), ValueName, &type, &data);
        if (status != 0)
            return MapRegistryError(status);
        if (type == registry::REG_SZ) {
            // A value of no bytes leaves no buffer to read into.
            if (data.empty())
                com::Raise(com::kSubscriptOutOfRange);
            // Only a terminating NUL is removed: text stored without one loses nothing.
            ValueSetting = registry::DecodeString(data);
        } else if (type == registry::REG_DWORD) {
            // Read into a signed 32-bit integer: more than 4 bytes do not fit.
            if (data.size() <= sizeof(int32_t)) {
                // Data shorter than four bytes fills the low-addressed bytes of a zeroed integer,
                // and data of no bytes reads as 0.
                int32_t number = 0;
                if (!data.empty())
                    std::memcpy(&number, data.data(), data.size());
                ValueSetting = number;
            } else {
                // Data longer than four bytes is refused with an empty Variant rather than being
                // cut to fit.
                status = registry::kMoreData;
                ValueSetting = com::Variant();
            }
        } else {
            status = kStatusBadType;
            ValueSetting = com::Variant();
        }
        return MapRegistryError(status);
    } catch (...) {
        // After any exception, ValueSetting holds an empty object reference and the method returns
        // kUnexpected.
        ValueSetting = com::Variant(com::ObjectPtr{});
        return kUnexpected;
    }
}

int32_t Application::CheckValueExistence(com::Variant& ValueExists, const std::string& HiveName,
                                         const std::string& KeyName, const std::string& ValueName) {
    try {
        com::Variant value;
        // Failures other than not-found pass through unchanged, with ValueExists false. A value
        // stored with an unsupported type therefore reports kBadValueType rather than existing.
        int32_t result = QueryValue(value, HiveName, Trim(KeyName), ValueName);
        ValueExists = result == 0;
        // A missing key or value is an answer, not a failure.
        if (result == kRegistryStatusBase + registry::kFileNotFound)
            return 0;
        return result;
    } catch (...) {
        ValueExists = false;
        return kUnexpected;
    }
}

int32_t Application::DeleteKey(const std::string& HiveName, const std::string& KeyName) {
    try {
        HKEY hive = GetHiveKey(HiveName);
        if (hive == registry::kNoKey)
            return MapRegistryError(kStatusBadHive);
        // An empty or blank path would name the whole hive: refused, nothing is touched.
        if (Trim(KeyName).empty())
            return MapRegistryError(registry::kInvalidParameter);
        // The name is split at its last backslash: "SOFTWARE\\A\\B" opens "SOFTWARE\\A" and
        // deletes "B" together with its subtree. A name with no backslash, or one that ends in a
        // backslash, keeps parent empty, so the whole name is deleted below the hive itself.
        std::string parent, child = KeyName;
        size_t slash = KeyName.rfind('\\');
        if (slash != std::string::npos && slash + 1 < KeyName.size()) {
            parent = KeyName.substr(0, slash);
            child = KeyName.substr(slash + 1);
        }
        registry::Key key;
        int32_t status = registry::OpenKey(hive, Trim(parent), registry::KEY_SET_VALUE, key.out());
        if (status == 0)
            status = registry::DeleteTree(key.get(), child);
        return MapRegistryError(status);
    } catch (...) {
        return kUnexpected;
    }
}

std::string Application::ClientKeyPath(const std::string& KeyName) const {
    std::string name = Trim(KeyName);
    // A blank KeyName returns the stored client key itself, so the ...ForClientApp methods then
    // act on the application's own key.
    return name.empty() ? m_sClientKey : m_sClientKey + "\\" + name;
}

int32_t Application::CreateNewKeyForClientApp(const std::string& KeyName) {
    try {
        // Each ...ForClientApp method answers kNoClientApp until ClientApp has succeeded. After
        // that it passes the stored hive and the extended path to the plain method, whose trimming
        // and status mapping then apply.
        if (!m_bClientSelected)
            return kNoClientApp;
        return CreateNewKey(m_sClientHive, ClientKeyPath(KeyName));
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::SetDefaultValueForClientApp(const std::string& KeyName,
                                                 const com::Variant& ValueSetting,
                                                 int32_t ValueType) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        return SetDefaultValue(m_sClientHive, ClientKeyPath(KeyName), ValueSetting, ValueType);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::SetValueForClientApp(const std::string& KeyName, const std::string& ValueName,
                                          const com::Variant& ValueSetting, int32_t ValueType) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        return SetValue(m_sClientHive, ClientKeyPath(KeyName), ValueName, ValueSetting, ValueType);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::CheckKeyExistenceForClientApp(com::Variant& KeyExists,
                                                   const std::string& KeyName) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        return CheckKeyExistence(KeyExists, m_sClientHive, ClientKeyPath(KeyName));
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::CheckValueExistenceForClientApp(com::Variant& ValueExists,
                                                     const std::string& KeyName,
                                                     const std::string& ValueName) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        return CheckValueExistence(ValueExists, m_sClientHive, ClientKeyPath(KeyName), ValueName);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t Application::QueryValueForClientApp(com::Variant& ValueSetting, const std::string& KeyName,
                                            const std::string& ValueName) {
    try {
        if (!m_bClientSelected)
            return kNoClientApp;
        return QueryValue(ValueSetting, m_sClientHive, ClientKeyPath(KeyName), ValueName);
    } catch (...) {
        return kUnexpected;
    }
}

}  // namespace hivetool
