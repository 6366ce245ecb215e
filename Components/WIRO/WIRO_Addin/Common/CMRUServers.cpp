#include "Common/CMRUServers.h"

#include <algorithm>

#include "Common/HivetoolAccess.h"
#include "platform/com/error.h"
#include "platform/sys/sys.h"

namespace wiro {

namespace {

const char kHive[] = "HKEY_CURRENT_USER";
const char kKey[] = "Software\\Norvale\\Vantora\\ServerURLMRU";
const char kCountName[] = "MRUServerURLCount";
const char kSlotName[] = "MRUServerURL";

std::string SlotName(size_t slot) {
    return kSlotName + std::to_string(slot + 1);
}

}  // namespace

CMRUServers::CMRUServers() {
    auto registry = CreateHivetool();
    int32_t count = kDefaultCount;
    if (KeyExists(*registry, kHive, kKey)) {
        if (ValueExists(*registry, kHive, kKey, kCountName)) {
            com::Variant stored;
            registry->QueryValue(stored, kHive, kKey, kCountName);
            // A count that is no number is treated as absent.
            com::IgnoreErrors([&] { count = com::CLng(stored); });
        }
        count = std::clamp(count, kMinCount, kMaxCount);
        m_asURLs.assign(static_cast<size_t>(count), std::string());
        for (size_t i = 0; i < m_asURLs.size(); ++i) {
            if (!ValueExists(*registry, kHive, kKey, SlotName(i)))
                continue;
            com::Variant text;
            registry->QueryValue(text, kHive, kKey, SlotName(i));
            // A value that does not read as text leaves the slot empty, as a failed
            // read does.
            com::IgnoreErrors([&] { m_asURLs[i] = com::CStr(text); });
        }
    } else {
        m_asURLs.assign(kDefaultCount, std::string());
    }
}

void CMRUServers::AddURL(const std::string& sServerURL) {
    auto found = std::find(m_asURLs.begin(), m_asURLs.end(), sServerURL);
    // Found: the slots before it move one down over it; not found: every slot
    // moves one down and the last address is dropped.
    auto end = found == m_asURLs.end() ? m_asURLs.end() - 1 : found;
    std::move_backward(m_asURLs.begin(), end, end + 1);
    m_asURLs.front() = sServerURL;
}

void CMRUServers::SaveURLs() {
    auto registry = CreateHivetool();
    if (!KeyExists(*registry, kHive, kKey))
        registry->CreateNewKey(kHive, kKey);
    for (size_t i = 0; i < m_asURLs.size(); ++i)
        registry->SetValue(kHive, kKey, SlotName(i), com::Variant(m_asURLs[i]), kREG_SZ);
}

std::string CMRUServers::VerifyURL(const std::string& sURL) const {
    std::string url = sURL;
    url.erase(0, url.find_first_not_of(' '));
    url.erase(url.find_last_not_of(' ') + 1);
    url = sys::FoldCase(url);
    if (url.starts_with("http://") || url.starts_with("https://"))
        return url;
    if (url.starts_with("//"))
        return "http:" + url;
    return "http://" + url;
}

}  // namespace wiro
