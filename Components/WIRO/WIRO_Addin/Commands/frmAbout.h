// The about box "About Vantora for MS Office": the product's name and the library's version.
//
// The help command's neighbour: the about command creates a new box, shows it modally and
// unloads it when OK has hidden it. The product word is fixed; the custom names do not reach it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/form.h"

namespace wiro {

// The add-in libraries' version, set once in the build.
struct LibraryVersion {
    int32_t major = 0, minor = 0, build = 0, revision = 0;
};
LibraryVersion AddinLibraryVersion();

// "Version " with the major number, the minor number with at least two digits and the
// revision: 8.5.0.100 shows "Version 8.05.100".
std::string VersionLabelText(const LibraryVersion& version);

class frmAbout : public ui::Form {
  public:
    frmAbout();

    ui::Label* lblComponentName;
    ui::Label* lblVersion;
    ui::Label* lblCopyright;
    ui::Label* lblRights;
    ui::Line* Line1;
    ui::Image* imgNorvale;
    ui::CommandButton* cmkOK;

  protected:
    void Form_Load() override;

  private:
    void cmkOK_Click();
};

}  // namespace wiro
