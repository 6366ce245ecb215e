// A private copy of the file a save wrote, for a mail to carry: the bytes of that file, never
// those of whatever another program put at its path since.
#pragma once

#include <string>

#include "Common/DocumentSave.h"

namespace wiro {

class SavedFileCopy {
  public:
    // Copies the file at `saved.Path`, while it is still the file the save wrote, under its own
    // name into a new folder in the user's private temporary folder. A file there that is not
    // the saved one raises 70 from `source`, naming the path, with `afterwards` (what became of
    // the save) at the end; a file that cannot be read or copied raises the file error.
    SavedFileCopy(const SavedFile& saved, const std::string& source, const std::string& afterwards);
    // Removes the copy and its folder.
    ~SavedFileCopy();
    SavedFileCopy(const SavedFileCopy&) = delete;
    SavedFileCopy& operator=(const SavedFileCopy&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string folder_, path_;
};

}  // namespace wiro
