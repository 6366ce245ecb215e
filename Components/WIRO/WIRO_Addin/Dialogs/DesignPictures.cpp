/*
 * Builds the picture's path in this library's folder and loads it, turning a load error into no
 * picture.
 */
#include "Dialogs/DesignPictures.h"

#include "Common/Globals.h"
#include "platform/com/error.h"

namespace wiro {

ui::PicturePtr DesignPicture(const std::string& name) {
    std::string path = ThisLibraryPath();
    path = path.substr(0, path.find_last_of('/') + 1) + name;
    try {
        return ui::LoadPicture(path);
    } catch (const com::Error&) {
        return nullptr;
    }
}

}  // namespace wiro
