// Writers for the answer documents the add-ins read: server rowsets, the error element and
// plain elements with escaped attributes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testserver {

// Escapes a text for an attribute value or element text. Line breaks and tabs become character
// references so that they survive attribute-value normalisation; other control characters,
// which XML 1.0 cannot carry, are dropped.
std::string xmlEscape(const std::string& text);

// One row of a server rowset: attribute name and value, in column order. A column the data has
// no value for is simply left out of the row.
using Row = std::vector<std::pair<std::string, std::string>>;

// A server rowset: <xml ...namespaces...><rs:data><z:row .../>...</rs:data></xml>.
std::string rowset(const std::vector<Row>& rows);

// An element with attributes, e.g. element("prj:version", {{"vtype", "latest"}}).
std::string element(const std::string& name, const Row& attributes);

// The error element of an error answer, with the number in decimal.
std::string errorElement(int number, const std::string& source, const std::string& description);

}  // namespace testserver
