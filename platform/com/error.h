// Run-time errors: what the system's code raises and catches inside a library.
//
// An error carries a number, a source and a description, as the language's run-time errors
// do. It is thrown as a C++ exception inside a library and never crosses a library's exports.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace com {

// Run-time error numbers that the runtime itself raises.
enum ErrorNumber : int32_t {
    kInvalidProcedureCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kFileNotFound = 53,
    kFileAlreadyOpen = 55,
    kDiskFull = 61,
    kPermissionDenied = 70,
    kPathNotFound = 76,
    kObjectVariableNotSet = 91,
    kInvalidUseOfNull = 94,
    kObjectRequired = 424,
    kCannotCreateObject = 429,
    kMethodNotSupported = 438,
    kAutomationError = 440,
};

class Error : public std::exception {
  public:
    Error(int32_t number, std::string source, std::string description);

    int32_t Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// Raises a run-time error; with an empty description the runtime's own text for the number
// is used ("Type mismatch" for 13, "Overflow" for 6, ...).
[[noreturn]] void Raise(int32_t number, std::string source = {}, std::string description = {});

// The runtime's own description of an error number, or "Application-defined or
// object-defined error" for a number it does not know.
std::string DescriptionOf(int32_t number);

// Runs `statement` and ignores any run-time error it raises: the visible form of a statement
// whose failure is deliberately passed over.
template <class F>
void IgnoreErrors(F&& statement) noexcept {
    try {
        statement();
    } catch (...) {
    }
}

}  // namespace com
