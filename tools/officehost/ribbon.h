// What a host shows of an add-in's customUI XML: the controls a person can click (every
// element with an onAction callback: ribbon buttons and backstage tasks), where they sit, and
// the callback the ribbon calls when the UI loads.
#pragma once

#include <string>
#include <vector>

namespace officehost {

struct RibbonControlView {
    std::string id;        // the control's id (the local part of a qualified id)
    std::string label;     // as shown ("&&" shown as "&")
    std::string where;     // the labels of the tab, group or menu above it, joined by " > "
    std::string onAction;  // the callback a click calls
    bool backstage = false;
};

struct RibbonView {
    std::string onLoad;  // the callback named by the root element; empty for none
    std::vector<RibbonControlView> controls;
    bool empty() const { return controls.empty() && onLoad.empty(); }
};

// A caption or label as the host shows it: a single "&" marks the access key and is not shown,
// "&&" shows one "&".
std::string ShownText(const std::string& caption);

// Reads a customUI XML text. An empty text gives an empty view; a text that is no XML gives
// false with the parser's reason in `error`.
bool ReadRibbon(const std::string& xml, RibbonView& view, std::string& error);

}  // namespace officehost
