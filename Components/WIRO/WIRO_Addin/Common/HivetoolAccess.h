// How the custom names and the server history reach the registry: through Hivetool's
// Application, created early bound by its class id and interface id for each load or save and
// released when done. Hivetool's result codes are not examined; a failed test answers False.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Hivetool/Application.h"

namespace wiro {

// Hivetool's value type for a REG_SZ value.
inline constexpr int32_t kREG_SZ = 1;

// A new Hivetool Application; raises error 429 when it cannot be created.
std::shared_ptr<hivetool::_Application> CreateHivetool();

// Whether the key, or the value of the key, exists; False when Hivetool cannot tell.
bool KeyExists(hivetool::_Application& registry, const std::string& hive, const std::string& key);
bool ValueExists(hivetool::_Application& registry, const std::string& hive, const std::string& key,
                 const std::string& valueName);

}  // namespace wiro
