/*
 * Builds answer documents as strings: xmlEscape makes text fit for an attribute, element turns a
 * Row into one self-closing tag, rowset wraps one z:row element per Row in fixed namespace
 * declarations, and errorElement puts an XML declaration before an error element. The functions
 * share no state and each returns a new string.
 */
#include "tools/testserver/xml_writer.h"

namespace testserver {

std::string xmlEscape(const std::string& text) {
    std::string out;
    // The extra 8 is only a guess at how much escaping adds; the string still grows as needed.
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                // The cast keeps bytes of 0x80 and above, such as UTF-8 sequences, which a signed
                // char would make negative and drop.
                if (static_cast<unsigned char>(c) >= 0x20) {
                    out += c;
                }
        }
    }
    return out;
}

std::string element(const std::string& name, const Row& attributes) {
    std::string out = "<" + name;
    for (const auto& [key, value] : attributes) {
        // Keys go out unescaped, so callers must pass valid attribute names; attributes keep the
        // Row's order.
        out += " " + key + "=\"" + xmlEscape(value) + "\"";
    }
    out += "/>";
    return out;
}

std::string rowset(const std::vector<Row>& rows) {
    std::string out =
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data>";
    for (const auto& row : rows) {
        // An empty rows vector yields an empty rs:data element.
        out += element("z:row", row);
    }
    out += "</rs:data></xml>";
    return out;
}

std::string errorElement(int number, const std::string& source, const std::string& description) {
    // The number goes out through std::to_string, so -5 becomes number="-5".
    return "<?xml version=\"1.0\"?>" + element("error", {{"number", std::to_string(number)},
                                                         {"source", source},
                                                         {"description", description}});
}

}  // namespace testserver
