// The custom names: the words a project server uses in place of the defaults ("Work Package"
// for "Deliverable", the product's own name for "Vantora") and the server's configuration
// tokens for its clients.
//
// At creation the 17 known names are loaded from the per-user registry cache
//   HKEY_CURRENT_USER\Software\Norvale\Vantora\CustomNames
// through Hivetool, each falling back on its English default. Refresh asks the server for its
// values ("WIRO_API.CConfig.GetValues"), adds every token it sends, and writes what changed
// back to the cache as REG_SZ values. Names are looked up ignoring letter case.
//
// Two names are spelt differently in the cache and in the dictionary: the dictionary keys
// "Gate Document" and "Gate Documents" (what the dialogs read) are cached as "GateDocument"
// and "GateDocuments" (what the next start-up reads). The server may send either spelling as
// its token: both update the dictionary key with the blank and the cache value without it, so a
// refreshed gate-document name is read by the dialogs at once and survives into the next load.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wiro {

// A dictionary of texts whose keys match ignoring letter case, in the order they were added;
// a key keeps the spelling it was added with.
class CNamesDictionary {
  public:
    bool Exists(const std::string& key) const { return Find(key) != nullptr; }
    // The item of the key; an empty text when there is none.
    std::string Item(const std::string& key) const;
    // Replaces the item of the key, or adds the key with the item.
    void SetItem(const std::string& key, const std::string& item);
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    // The keys, in the order added.
    std::vector<std::string> Keys() const;

  private:
    const std::pair<std::string, std::string>* Find(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> entries_;
};

class CCustomNames {
  public:
    // One of the 17 names loaded at creation: its dictionary key, the registry value it is
    // cached under, and its default.
    struct KnownName {
        const char* key;
        const char* registryName;
        const char* defaultText;
    };
    static const std::vector<KnownName>& KnownNames();

    // Loads the 17 names from the registry cache (or their defaults). Raises error 429 when
    // Hivetool cannot be created.
    CCustomNames();

    // The live dictionary itself, not a copy.
    std::shared_ptr<CNamesDictionary> GetAllCustomNames() const { return m_dicNames; }
    // The item of the name (ignoring letter case), or an empty text for an unknown name.
    std::string GetCustomName(const std::string& sName) const;
    bool IsRefreshed() const { return m_bRefreshed; }

    // Refreshes the names from the server `sServer`. `sWebService` is the web-service page the
    // callers name, "wiro.asp", where the operation catalogue sends every operation. Every error
    // reaches the caller: a failing request before anything changes; a row without "TokenName" or
    // "Value" at that row, the rows before it staying applied. Only a refresh that completes
    // sets IsRefreshed.
    void Refresh(const std::string& sServer, const std::string& sWebService);

  private:
    std::shared_ptr<CNamesDictionary> m_dicNames;
    bool m_bRefreshed = false;
};

// The custom name of `sName` from this library's set (g_oCustomNames); raises 91 when the
// library has not created its custom names.
std::string GetCustomName(const std::string& sName);

}  // namespace wiro
