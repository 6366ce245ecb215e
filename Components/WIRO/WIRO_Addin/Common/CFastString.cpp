#include "Common/CFastString.h"

#include <cstddef>

namespace wiro {

namespace {
// The store grows in steps of this many slots, so a long build resizes it only now and then.
constexpr int32_t kStep = 1000;
}  // namespace

CFastString::CFastString() {
    Reset();
}

void CFastString::Reset() {
    m_lCount = 0;
    m_asChunks.assign(kStep + 1, std::string());  // slots 0 to 1000
}

void CFastString::Append(const std::string& sValue) {
    // Grows to slots 0 to (count / 1000 + 1) * 1000 at every thousandth piece; also after
    // ToString has trimmed the store, so appending then stays safe.
    if (m_lCount % kStep == 0 || static_cast<size_t>(m_lCount) >= m_asChunks.size()) {
        m_asChunks.resize(static_cast<size_t>(m_lCount / kStep + 1) * kStep + 1);
    }
    m_asChunks[static_cast<size_t>(m_lCount)] = sValue;
    ++m_lCount;
}

com::Variant CFastString::ToString(const std::string& sDelimiter) {
    if (m_lCount < 1)
        return com::Variant();
    m_asChunks.resize(static_cast<size_t>(m_lCount));
    size_t length = sDelimiter.size() * (m_asChunks.size() - 1);
    for (const std::string& piece : m_asChunks)
        length += piece.size();
    std::string joined;
    joined.reserve(length);
    for (size_t i = 0; i < m_asChunks.size(); ++i) {
        if (i > 0)
            joined += sDelimiter;
        joined += m_asChunks[i];
    }
    return com::Variant(std::move(joined));
}

}  // namespace wiro
