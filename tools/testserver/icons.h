// The pictures of the icon sets: small valid GIF images, drawn per set and file so that two
// sets never look the same.
#pragma once

#include <string>

namespace testserver {

// The three files every icon set offers.
bool isIconFile(const std::string& file);

// A 17 x 17 GIF picture for the set and file.
std::string iconGif(const std::string& set, const std::string& file);

}  // namespace testserver
