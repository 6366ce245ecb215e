// Decoding of the web-service page's parameters (query or form body) and typed access to them.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testserver {

// Joins texts by appending (which also keeps GCC 12's -Wrestrict false alarm on
// `"literal" + std::string` out of optimised builds).
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string text;
    (text += ... += parts);
    return text;
}

// "+" becomes a blank and %XX the byte XX; an escape that is no escape stays as it stands.
std::string formDecode(std::string_view text);

// name=value pairs separated by "&", each decoded; the first occurrence of a name counts.
std::map<std::string, std::string> parseForm(std::string_view text);

// A failure that the server answers with an error element.
class ServerError : public std::runtime_error {
  public:
    ServerError(int number, std::string source, const std::string& description)
        : std::runtime_error(description), number(number), source(std::move(source)) {}
    int number;
    std::string source;
};

// Error numbers of the answers. The "does not exist" numbers are the ones the dialogs know.
namespace errors {
constexpr int kBadRequest = static_cast<int>(0x80040200u);
constexpr int kUnknownUser = static_cast<int>(0x80040201u);
constexpr int kUploadFailed = static_cast<int>(0x80040202u);
constexpr int kProjectMissing = static_cast<int>(0x80040708u);
constexpr int kActivityMissing = static_cast<int>(0x80040709u);  // also gate documents
constexpr int kDeliverableMissing = static_cast<int>(0x8004070Eu);
constexpr int kRelatedFileMissing = static_cast<int>(0x80040710u);
constexpr int kNotOwner = static_cast<int>(0x8004C6A3u);
constexpr int kProjectClosed = static_cast<int>(0x8004C6A4u);
constexpr int kStageLocked = static_cast<int>(0x8004C6A5u);
constexpr int kRelatedProjectClosed = static_cast<int>(0x8004073Cu);
}  // namespace errors

// The parameters of one operation call: P2, P4, ... by their number.
class Params {
  public:
    Params(std::string operation, std::map<std::string, std::string> values)
        : operation_(std::move(operation)), values_(std::move(values)) {}

    const std::string& operation() const { return operation_; }
    // P<n> as text; a missing parameter is an error.
    const std::string& text(int n) const;
    // P<n> as a signed 32-bit whole number written in decimal.
    std::int32_t number(int n) const;
    // P<n> as "True" or "False".
    bool boolean(int n) const;

  private:
    std::string operation_;
    std::map<std::string, std::string> values_;
};

}  // namespace testserver
