/*
 * Turns an add-in's customUI XML into a flat list of clickable controls. ReadRibbon parses the
 * text, takes onLoad from the root element and lets Walk visit every element depth first. Each
 * element that has an onAction attribute is recorded with its id, its shown label and the path of
 * labels above it. ShownText strips access-key ampersands from ribbon labels and menu captions
 * alike.
 */
#include "tools/officehost/ribbon.h"

#include "platform/com/variant.h"
#include "platform/xml/dom.h"

namespace officehost {
namespace {

std::string Attribute(const xml::Node& node, const char* name) {
    com::Variant value = node.GetAttribute(name);
    // Anything GetAttribute gives that is not a string reads as an empty string.
    return value.IsString() ? value.AsString() : std::string();
}

std::string ControlId(const xml::Node& node) {
    std::string id = Attribute(node, "id");
    if (id.empty()) {
        id = Attribute(node, "idQ");
        // A qualified idQ keeps only what follows the first colon: "ns:btnSend" gives "btnSend".
        if (auto colon = id.find(':'); colon != std::string::npos)
            id.erase(0, colon + 1);
    }
    return id;
}

void Walk(const xml::Node& node, std::string where, bool backstage, RibbonView& view) {
    for (const xml::Node& child : node.ChildNodes()) {
        if (child.NodeType() != 1)  // elements only
            continue;
        const std::string name = child.BaseName();
        // Once an element named backstage is met, every element below it is marked as backstage.
        const bool inBackstage = backstage || name == "backstage";
        const std::string label = ShownText(Attribute(child, "label"));
        if (std::string onAction = Attribute(child, "onAction"); !onAction.empty()) {
            view.controls.push_back({ControlId(child), label, where, onAction, inBackstage});
        }
        std::string below = where;
        // A label that is empty or a single space adds no level, so its children keep the parent's
        // path. Otherwise labels "Home" and then "Tools" give the path "Home > Tools".
        if (!label.empty() && label != " ")
            below = where.empty() ? label : where + " > " + label;
        Walk(child, below, inBackstage, view);
    }
}

}  // namespace

std::string ShownText(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

bool ReadRibbon(const std::string& xml, RibbonView& view, std::string& error) {
    // Reset first, so an empty or unparsable text leaves no controls from an earlier call.
    view = {};
    if (xml.empty())
        return true;
    xml::Document doc;
    if (!doc.LoadXML(xml)) {
        error = doc.GetParseError().reason;
        return false;
    }
    xml::Node root = doc.DocumentElement();
    view.onLoad = Attribute(root, "onLoad");
    Walk(root, "", false, view);
    return true;
}

}  // namespace officehost
