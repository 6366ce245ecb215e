// Letter-case folding of key and value names, so that names compare without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace registry::detail {

// The lower-case form of a UTF-8 name: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals become their small letters; every other character (and any byte that is not valid
// UTF-8) is kept as it is.
std::string FoldCase(std::string_view utf8);

}  // namespace registry::detail
