/*
 * Builds the about box's controls in code and fills its captions and logo when it loads; the
 * version text comes from the numbers fixed in the build.
 */
#include "Commands/frmAbout.h"

#include <cstdio>

#include "Common/ErrorHandling.h"
#include "Dialogs/DesignPictures.h"

namespace wiro {

LibraryVersion AddinLibraryVersion() {
    return LibraryVersion{VZ_ADDIN_VERSION_MAJOR, VZ_ADDIN_VERSION_MINOR, VZ_ADDIN_VERSION_BUILD,
                          VZ_ADDIN_VERSION_REVISION};
}

std::string VersionLabelText(const LibraryVersion& version) {
    char minor[16];
    // %02d pads to two digits but never cuts: minor 5 gives "05" and minor 12 stays "12"; the
    // build number is left out of the text.
    std::snprintf(minor, sizeof minor, "%02d", static_cast<int>(version.minor));
    return "Version " + std::to_string(version.major) + "." + minor + "." +
           std::to_string(version.revision);
}

frmAbout::frmAbout() : ui::Form("frmAbout") {
    // Every label is made with the same Verdana 8.25 font and the caption it is given.
    auto label = [&](const char* name, const char* caption) {
        ui::Label* l = Add<ui::Label>(name);
        l->Caption = caption;
        l->Font().Name = "Verdana";
        l->Font().Size = 8.25;
        return l;
    };
    lblComponentName = label("lblComponentName", "");
    lblVersion = label("lblVersion", "");
    lblCopyright = label("lblCopyright", "Copyright (C) Norvale. All rights reserved.");
    lblRights = label("lblRights",
                      "This program is protected by copyright law. Copying or distributing it, or "
                      "any part of it, without permission is not allowed.");
    Line1 = Add<ui::Line>("Line1");
    imgNorvale = Add<ui::Image>("imgNorvale");
    cmkOK = Add<ui::CommandButton>("cmkOK");
    cmkOK->Caption = "OK";
    // Default and cancel at once, so both Enter and Esc click OK, which only hides the box; the
    // caller unloads it.
    cmkOK->SetDefault(true);
    cmkOK->SetCancel(true);
    cmkOK->Click = [this] { cmkOK_Click(); };
}

void frmAbout::cmkOK_Click() {
    try {
        Hide();
    } catch (...) {
        HandleError();
    }
}

void frmAbout::Form_Load() {
    SetFormFonts(*this);
    Caption = "About Vantora for MS Office";
    lblComponentName->Caption = "Vantora for MS Office";
    lblVersion->Caption = VersionLabelText(AddinLibraryVersion());
    imgNorvale->Picture = DesignPicture("frmAbout_logo.bmp");
}

}  // namespace wiro
