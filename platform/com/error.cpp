// Run-time errors.
#include "platform/com/error.h"

#include <utility>

namespace com {

Error::Error(int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

// An empty description is replaced by DescriptionOf's text, so Raise(kOverflow) throws an Error
// whose description, and so its what(), is "Overflow", with an empty source.
void Raise(int32_t number, std::string source, std::string description) {
    if (description.empty())
        description = DescriptionOf(number);
    // Thrown by value; a handler can catch com::Error to read number and source, or std::exception
    // to read only the description.
    throw Error(number, std::move(source), std::move(description));
}

// Only the listed numbers have their own text; every other number, including any a library defines
// for itself, falls to the default case, so DescriptionOf(1000) answers "Application-defined or
// object-defined error".
std::string DescriptionOf(int32_t number) {
    switch (number) {
        case kInvalidProcedureCall:
            return "Invalid procedure call or argument";
        case kOverflow:
            return "Overflow";
        case kOutOfMemory:
            return "Out of memory";
        case kSubscriptOutOfRange:
            return "Subscript out of range";
        case kDivisionByZero:
            return "Division by zero";
        case kTypeMismatch:
            return "Type mismatch";
        case kFileNotFound:
            return "File not found";
        case kFileAlreadyOpen:
            return "File already open";
        case kDiskFull:
            return "Disk full";
        case kPermissionDenied:
            return "Permission denied";
        case kPathNotFound:
            return "Path not found";
        case kObjectVariableNotSet:
            return "Object variable or With block variable not set";
        case kInvalidUseOfNull:
            return "Invalid use of Null";
        case kObjectRequired:
            return "Object required";
        case kCannotCreateObject:
            return "ActiveX component can't create object";
        case kMethodNotSupported:
            return "Object doesn't support this property or method";
        case kAutomationError:
            return "Automation error";
        default:
            return "Application-defined or object-defined error";
    }
}

}  // namespace com
