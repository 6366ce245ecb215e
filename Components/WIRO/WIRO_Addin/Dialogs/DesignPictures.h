// The pictures the forms are designed with (the chooser's tree images, the about box's logo).
// They are kept as files in Dialogs/pictures and installed beside the library that holds the
// forms, so a form reads them from its own library's folder when it loads.
#pragma once

#include <string>

#include "platform/ui/controls.h"

namespace wiro {

// The design picture `name` from the library's folder. One that cannot be read gives no
// picture: the control that shows it stays empty and the form keeps working.
ui::PicturePtr DesignPicture(const std::string& name);

}  // namespace wiro
