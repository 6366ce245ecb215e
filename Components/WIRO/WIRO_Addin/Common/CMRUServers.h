// The server address history: the addresses the user went to most recently, most recent
// first, in a fixed number of slots, kept per user in the registry through Hivetool under
//   HKEY_CURRENT_USER\Software\Norvale\Vantora\ServerURLMRU
// "MRUServerURLCount" (REG_DWORD, read only, 5 when absent) is the number of slots, and
// "MRUServerURL1", "MRUServerURL2", ... (REG_SZ) hold them in order. Its one user is the
// target chooser, which loads it, records the server the user goes to, and saves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wiro {

class CMRUServers {
  public:
    // The number of slots when none is stored, and the range a stored number is held to:
    // fewer than one slot would leave no room for any address, and a huge number would only
    // exhaust memory.
    static constexpr int32_t kDefaultCount = 5;
    static constexpr int32_t kMinCount = 1;
    static constexpr int32_t kMaxCount = 50;

    // Loads the history from the registry. Raises error 429 when Hivetool cannot be created;
    // a value that cannot be read leaves its slot empty.
    CMRUServers();

    // Moves the address to slot 0, or inserts it there and drops the last slot's address.
    // Addresses compare exactly (letter case counts); an empty address matches the first empty
    // slot.
    void AddURL(const std::string& sServerURL);
    // A copy of every slot, empty ones included.
    std::vector<std::string> GetURLs() const { return m_asURLs; }
    // Writes every slot (empty ones too) back to the registry, making the key when missing;
    // the count is never written. Failing writes go unnoticed.
    void SaveURLs();
    // The address trimmed of blanks, in lower case, with "http://" in front unless it starts
    // with "http://" or "https://" ("http:" in front of one that starts with "//").
    std::string VerifyURL(const std::string& sURL) const;

  private:
    std::vector<std::string> m_asURLs;
};

}  // namespace wiro
