/*
 * Wraps the registry tool's Application by creating it from its class id and turning its
 * variant-filled existence tests into plain Booleans.
 */
#include "Common/HivetoolAccess.h"

#include "platform/com/class_registry.h"

namespace wiro {

namespace {

// The answer of an existence test: a Boolean, else False.
bool Answer(const com::Variant& v) {
    // Any answer whose type is not Boolean counts as False, as does a False Boolean.
    return v.Type() == com::VarType::Boolean && v.AsBoolean();
}

}  // namespace

std::shared_ptr<hivetool::_Application> CreateHivetool() {
    return com::CreateInstance<hivetool::_Application>(hivetool::CLSID_Application);
}

bool KeyExists(hivetool::_Application& registry, const std::string& hive, const std::string& key) {
    // Starts as a False Boolean, so an answer the tool never writes reads as "does not exist".
    com::Variant exists(false);
    registry.CheckKeyExistence(exists, hive, key);
    return Answer(exists);
}

bool ValueExists(hivetool::_Application& registry, const std::string& hive, const std::string& key,
                 const std::string& valueName) {
    com::Variant exists(false);
    registry.CheckValueExistence(exists, hive, key, valueName);
    return Answer(exists);
}

}  // namespace wiro
