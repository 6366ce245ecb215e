// CFastString: a string builder that collects pieces in a pre-sized list and joins them once,
// so that building a long text costs no repeated concatenation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace wiro {

class CFastString {
  public:
    CFastString();

    // The number of pieces appended so far.
    int32_t Chunks() const { return m_lCount; }
    // The pieces joined in order with `sDelimiter` between neighbours; the empty variant when
    // nothing was appended. Trims the store to the pieces it holds.
    com::Variant ToString(const std::string& sDelimiter);
    // Adds one piece (a copy of `sValue`).
    void Append(const std::string& sValue);

  private:
    void Reset();

    std::vector<std::string> m_asChunks;
    int32_t m_lCount = 0;
};

}  // namespace wiro
