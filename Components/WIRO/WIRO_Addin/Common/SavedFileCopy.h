// A private copy of the bytes an upload sent, for the team's mail to carry: taken from the saved
// file as the upload read it, so that the mail holds byte for byte what the server got,
// whatever stands at the document's path since.
//
// The copy lives in the user's private temporary folder as a save's copy does (named with the
// saves' mark, the folder held while it lives: see sys::SaveCopyFolder), so that what a killed
// process left is removed by a later save. It is handed to the mail under the saved file's name
// and goes as soon as the mail holds its bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/sys/save_copies.h"
#include "platform/sys/sys.h"

namespace wiro {

class SavedFileCopy {
  public:
    // Copies the open file `from` whole, from its start; `name` is the name the mail shows (the
    // saved file's). A copy that cannot be made raises the file error from `source`.
    SavedFileCopy(int from, const std::string& name, const std::string& source);
    // Removes the copy, unless it was handed over.
    ~SavedFileCopy();
    SavedFileCopy(const SavedFileCopy&) = delete;
    SavedFileCopy& operator=(const SavedFileCopy&) = delete;

    // A new descriptor of the copy, for reading; the file error when none can be made.
    sys::HeldFile Reader() const;
    // Gives the copy its name in a new folder of the private temporary folder and runs `take`
    // with that path (the mail attaches it there); then the copy and the folder go, whatever
    // `take` did. Once only: the copy is gone afterwards (a second call raises 53).
    void HandOver(const std::function<void(const std::string& path)>& take);

  private:
    std::string folder_, name_, source_;
    std::optional<sys::SaveCopyFolder> hold_;
    std::string path_;  // the copy, under its marked name; empty once handed over
    sys::HeldFile file_;
};

}  // namespace wiro
