// What a call raises, for tests that compare error numbers, sources and descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/com/error.h"

namespace vztest {

// The error a call raised, or a number of 0 when it returned.
struct Raised {
    int32_t number = 0;
    std::string source;
    std::string description;
};

template <class Call>
Raised RaisedBy(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const com::Error& e) {
        return {e.Number(), e.Source(), e.Description()};
    }
    return {};
}

// Only the number of what the call raised; 0 when it returned.
template <class Call>
int32_t ErrorOf(Call&& call) {
    return RaisedBy(std::forward<Call>(call)).number;
}

}  // namespace vztest
