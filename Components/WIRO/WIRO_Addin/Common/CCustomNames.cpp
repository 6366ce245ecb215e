/*
 * Keeps the texts the product shows for its configurable names: a case-insensitive list starts
 * from defaults, takes values cached in the current user's registry when the key exists, and
 * Refresh replaces them with the server's configuration values and writes changed ones back to
 * that cache. GetCustomName reads the list; an unknown name answers an empty string.
 */
#include "Common/CCustomNames.h"

#include <algorithm>

#include "Common/Globals.h"
#include "Common/HivetoolAccess.h"
#include "Common/ServerOperations.h"
#include "platform/com/error.h"
#include "platform/sys/sys.h"
#include "platform/xml/dom.h"

namespace wiro {

namespace {

const char kHive[] = "HKEY_CURRENT_USER";
const char kKey[] = "Software\\Norvale\\Vantora\\CustomNames";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return sys::FoldCase(a) == sys::FoldCase(b);
}

// Where a token the server sends goes: the dictionary key and the registry
// value name. The known names keep their own spellings; any other token is
// both.
std::pair<std::string, std::string> PlacesOf(const std::string& token) {
    // A token matches a known entry by either of its spellings, ignoring case: "deliverable"
    // yields "Deliverable" for both places, so case differences from the server never make a
    // second entry.
    for (const auto& known : CCustomNames::KnownNames()) {
        if (SameIgnoringCase(token, known.key) || SameIgnoringCase(token, known.registryName))
            return {known.key, known.registryName};
    }
    return {token, token};
}

}  // namespace

const std::pair<std::string, std::string>* CNamesDictionary::Find(const std::string& key) const {
    // A linear search; the first entry equal to the key, ignoring case, wins.
    for (const auto& entry : entries_) {
        if (SameIgnoringCase(entry.first, key))
            return &entry;
    }
    return nullptr;
}

std::string CNamesDictionary::Item(const std::string& key) const {
    const auto* entry = Find(key);
    return entry ? entry->second : std::string();
}

void CNamesDictionary::SetItem(const std::string& key, const std::string& item) {
    // An existing entry keeps its first spelling and gets the new value; only an unknown key is
    // appended, so Keys lists entries in the order they were first set.
    if (auto* entry = const_cast<std::pair<std::string, std::string>*>(Find(key))) {
        entry->second = item;
    } else {
        entries_.emplace_back(key, item);
    }
}

std::vector<std::string> CNamesDictionary::Keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_)
        keys.push_back(entry.first);
    return keys;
}

const std::vector<CCustomNames::KnownName>& CCustomNames::KnownNames() {
    static const std::vector<KnownName> names = {
        {"Vantora", "Vantora", "Vantora"},
        {"Deliverable", "Deliverable", "Deliverable"},
        {"Deliverables", "Deliverables", "Deliverables"},
        {"Activity", "Activity", "Activity"},
        {"Activities", "Activities", "Activities"},
        {"Stage", "Stage", "Stage"},
        {"Gate", "Gate", "Gate"},
        {"Gate Document", "GateDocument", "Gate Document"},
        {"Gate Documents", "GateDocuments", "Gate Documents"},
        {"CorporateCurrencyCode", "CorporateCurrencyCode", "CorporateCurrencyCode"},
        {"CorporateCurrencyName", "CorporateCurrencyName", "CorporateCurrencyName"},
        {"Completed", "Completed", "Completed"},
        {"In Progress", "In Progress", "In Progress"},
        {"Not Started", "Not Started", "Not Started"},
        {"In Trouble", "In Trouble", "In Trouble"},
        {"Not Required", "Not Required", "Not Required"},
        {"Routed For Approval", "Routed For Approval", "Routed For Approval"},
    };
    return names;
}

CCustomNames::CCustomNames() : m_dicNames(std::make_shared<CNamesDictionary>()) {
    auto registry = CreateHivetool();
    const bool cached = KeyExists(*registry, kHive, kKey);
    // Every known name gets an entry, from the cache or its default, even when no registry key
    // exists.
    for (const auto& known : KnownNames()) {
        std::string text = known.defaultText;
        if (cached) {
            com::Variant value;
            // A value that cannot be read, or read as text, keeps the default.
            if (registry->QueryValue(value, kHive, kKey, known.registryName) == 0) {
                com::IgnoreErrors([&] { text = com::CStr(value); });
            }
        }
        m_dicNames->SetItem(known.key, text);
    }
}

std::string CCustomNames::GetCustomName(const std::string& sName) const {
    return m_dicNames->Item(sName);
}

std::string GetCustomName(const std::string& sName) {
    if (!g_oCustomNames)
        com::Raise(com::kObjectVariableNotSet);
    return g_oCustomNames->GetCustomName(sName);
}

void CCustomNames::Refresh(const std::string& sServer, const std::string& sWebService) {
    auto registry = CreateHivetool();
    // The key is made first so the values written below have somewhere to go.
    if (!KeyExists(*registry, kHive, kKey))
        registry->CreateNewKey(kHive, kKey);

    ops::Document answer = ops::GetConfigValues(sServer, sWebService);
    for (const xml::Node& row : answer->SelectNodes("//z:row")) {
        // A row without either attribute fails here with the error of an absent value.
        const std::string token = com::CStr(row.GetAttribute("TokenName"));
        const std::string value = com::CStr(row.GetAttribute("Value"));
        const auto [key, registryName] = PlacesOf(token);
        // A server value always replaces the dictionary's; a token met twice ends with its last
        // value.
        m_dicNames->SetItem(key, value);

        bool same = false;
        // The registry is written only when the value is absent, unreadable as text, or different,
        // so unchanged names cost no write.
        if (ValueExists(*registry, kHive, kKey, registryName)) {
            com::Variant cached;
            registry->QueryValue(cached, kHive, kKey, registryName);
            com::IgnoreErrors([&] { same = com::CStr(cached) == value; });
        }
        if (!same)
            registry->SetValue(kHive, kKey, registryName, com::Variant(value), kREG_SZ);
    }
    // Set only after every row is through; an error on any row leaves the flag false, so the next
    // save refreshes again.
    m_bRefreshed = true;
}

}  // namespace wiro
