// Hivetool's one class, Application: a small facade over the registry that creates, tests,
// reads, writes and deletes keys and values, by hive name and key path or below the key of a
// client application chosen from a fixed table.
//
// Callers create it by class id and interface id:
//   auto app = com::CreateInstance<hivetool::_Application>(hivetool::CLSID_Application);
// or by the ProgID "Hivetool.Application". Every method answers a result code: 0 for success,
// else a code built on the object error base 0x80040000 (see the class's documentation); no
// method raises an error. The identities and the order of the methods are fixed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace hivetool {

inline constexpr com::GUID CLSID_Application =
    com::GUID::Literal("{9B07A8E0-30C2-11D4-998B-0050DA52FC5F}");
inline constexpr com::GUID LIBID_Hivetool =
    com::GUID::Literal("{9B07A8DB-30C2-11D4-998B-0050DA52FC5F}");

// Hive names are "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE" (blanks at both ends and letter
// case ignored). ValueType is 1 (REG_SZ) or 4 (REG_DWORD).
class _Application : public virtual com::IUnknown {
  public:
    static constexpr com::GUID IID = com::GUID::Literal("{FD3EB750-4F81-4C5C-8EE8-9C65AD5A5EE3}");

    virtual int32_t ClientApp(const std::string& ApplicationName, const std::string& Version) = 0;
    virtual int32_t ClientAppOverrideHive(const std::string& HiveName) = 0;
    virtual int32_t CreateNewKey(const std::string& HiveName, const std::string& KeyName) = 0;
    virtual int32_t CreateNewKeyForClientApp(const std::string& KeyName) = 0;
    virtual int32_t SetDefaultValue(const std::string& HiveName, const std::string& KeyName,
                                    const com::Variant& ValueSetting, int32_t ValueType = 1) = 0;
    virtual int32_t SetDefaultValueForClientApp(const std::string& KeyName,
                                                const com::Variant& ValueSetting,
                                                int32_t ValueType = 1) = 0;
    virtual int32_t SetValue(const std::string& HiveName, const std::string& KeyName,
                             const std::string& ValueName, const com::Variant& ValueSetting,
                             int32_t ValueType = 1) = 0;
    virtual int32_t SetValueForClientApp(const std::string& KeyName, const std::string& ValueName,
                                         const com::Variant& ValueSetting,
                                         int32_t ValueType = 1) = 0;
    virtual int32_t CheckKeyExistence(com::Variant& KeyExists, const std::string& HiveName,
                                      const std::string& KeyName) = 0;
    virtual int32_t CheckKeyExistenceForClientApp(com::Variant& KeyExists,
                                                  const std::string& KeyName) = 0;
    virtual int32_t CheckValueExistence(com::Variant& ValueExists, const std::string& HiveName,
                                        const std::string& KeyName,
                                        const std::string& ValueName) = 0;
    virtual int32_t CheckValueExistenceForClientApp(com::Variant& ValueExists,
                                                    const std::string& KeyName,
                                                    const std::string& ValueName) = 0;
    virtual int32_t QueryValue(com::Variant& ValueSetting, const std::string& HiveName,
                               const std::string& KeyName, const std::string& ValueName) = 0;
    virtual int32_t QueryValueForClientApp(com::Variant& ValueSetting, const std::string& KeyName,
                                           const std::string& ValueName) = 0;
    virtual int32_t DeleteKey(const std::string& HiveName, const std::string& KeyName) = 0;
};

}  // namespace hivetool
