// The class Application behind the interface _Application (Hivetool/Application.h).
//
// Result codes, built on the object error base 0x80040000:
//   0                  success
//   base + 11000       a run-time error inside the method, or a registry status not listed
//   base + 11001       a value type other than 1 (REG_SZ) or 4 (REG_DWORD)
//   base + 11002       no client application selected
//   base + 11003       an unrecognised hive name
//   base + 11004       an unrecognised client application name
//   base + 11005 + n   registry status n for n = 1 to 8 (2: key or value not found,
//                      5: access denied)
//   base + 11092       registry status 87 (invalid parameter)
//   base + 11264       registry status 259 (no more items)
#pragma once

#include <string>

#include "Hivetool/Application.h"

namespace hivetool {

inline constexpr int32_t kErrorBase = static_cast<int32_t>(0x80040000u);
inline constexpr int32_t kUnexpected = kErrorBase + 11000;
inline constexpr int32_t kBadValueType = kErrorBase + 11001;
inline constexpr int32_t kNoClientApp = kErrorBase + 11002;
inline constexpr int32_t kBadHive = kErrorBase + 11003;
inline constexpr int32_t kBadClientApp = kErrorBase + 11004;
inline constexpr int32_t kRegistryStatusBase = kErrorBase + 11005;  // + status 1..8

// The result code of a registry status, or of the two internal statuses: -2 (unrecognised
// hive) and -1 (unsupported value type).
int32_t MapRegistryError(int32_t status);

class Application : public com::Object<Application, _Application> {
  public:
    int32_t ClientApp(const std::string& ApplicationName, const std::string& Version) override;
    int32_t ClientAppOverrideHive(const std::string& HiveName) override;
    int32_t CreateNewKey(const std::string& HiveName, const std::string& KeyName) override;
    int32_t CreateNewKeyForClientApp(const std::string& KeyName) override;
    int32_t SetDefaultValue(const std::string& HiveName, const std::string& KeyName,
                            const com::Variant& ValueSetting, int32_t ValueType = 1) override;
    int32_t SetDefaultValueForClientApp(const std::string& KeyName,
                                        const com::Variant& ValueSetting,
                                        int32_t ValueType = 1) override;
    int32_t SetValue(const std::string& HiveName, const std::string& KeyName,
                     const std::string& ValueName, const com::Variant& ValueSetting,
                     int32_t ValueType = 1) override;
    int32_t SetValueForClientApp(const std::string& KeyName, const std::string& ValueName,
                                 const com::Variant& ValueSetting, int32_t ValueType = 1) override;
    int32_t CheckKeyExistence(com::Variant& KeyExists, const std::string& HiveName,
                              const std::string& KeyName) override;
    int32_t CheckKeyExistenceForClientApp(com::Variant& KeyExists,
                                          const std::string& KeyName) override;
    int32_t CheckValueExistence(com::Variant& ValueExists, const std::string& HiveName,
                                const std::string& KeyName, const std::string& ValueName) override;
    int32_t CheckValueExistenceForClientApp(com::Variant& ValueExists, const std::string& KeyName,
                                            const std::string& ValueName) override;
    int32_t QueryValue(com::Variant& ValueSetting, const std::string& HiveName,
                       const std::string& KeyName, const std::string& ValueName) override;
    int32_t QueryValueForClientApp(com::Variant& ValueSetting, const std::string& KeyName,
                                   const std::string& ValueName) override;
    int32_t DeleteKey(const std::string& HiveName, const std::string& KeyName) override;

  private:
    // The key path of the selected client followed by the trimmed `KeyName`, if any.
    std::string ClientKeyPath(const std::string& KeyName) const;

    std::string m_sClientHive;
    std::string m_sClientKey;
    bool m_bClientSelected = false;
};

}  // namespace hivetool
