// What the help of a tool that uses the registry store says about it: the file it uses now
// and how another one is chosen. Lines of 80 columns at most (a path that is longer keeps its
// own line whole).
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace tools {

inline std::string RegistryStoreNote() {
    const std::string store = registry::StorePath();
    const std::string head = "The registry store:";
    std::string note;
    if (store.empty())
        note = head + " none (there is no home folder to keep it in)\n";
    else if (head.size() + 1 + store.size() <= 80)
        note = head + " " + store + "\n";
    else
        note = head + "\n  " + store + "\n";
    return note +
           "(VZ_REGISTRY=FILE moves it to FILE; else it is vantora/registry.db in\n"
           "$XDG_DATA_HOME, by default ~/.local/share)\n";
}

}  // namespace tools
