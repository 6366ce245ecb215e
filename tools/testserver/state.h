// The server's changing state: the fixture data with every recorded version applied, the
// stored uploads and the list of recordings. With a store folder, uploads and recordings are
// kept on disk and replayed at the next start.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/testserver/fixture.h"

namespace testserver {

// A file received by the upload handler. Files are stored under generated names: the upload
// name comes from the client and never becomes part of a path.
struct Upload {
    std::string name;
    std::string file;  // path of the stored bytes
    std::uint64_t size = 0;
};

// One recording call that the server accepted: a new version of an item, or a new related
// document with its first version.
struct Recording {
    std::string operation;
    std::string kind;  // "deliverable", "activity", "gateDocument", "relatedFile"
    int itemId = 0;    // for a creation: the new related document's id
    int projectId = 0;
    int userId = 0;
    bool created = false;
    std::string host;  // first value of the version operations
    Version version;
    // Related documents only:
    std::string name;
    std::string category;
    std::string description;
    std::string published;  // "True" or "False" as sent
    std::uint64_t uploadSize = 0;
    std::string uploadFile;
};

class State {
  public:
    // storeDir empty: uploads go to a private temporary folder that is removed at exit.
    State(Fixture fixture, const std::string& storeDir);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Every member below expects the caller to hold this lock.
    std::mutex mutex;

    Fixture& data() { return data_; }

    // A fresh path for an upload being received.
    std::string newUploadFile();
    // Makes a received file the upload of that name (a later upload of the same name wins).
    void addUpload(const std::string& name, const std::string& file, std::uint64_t size);
    const Upload* upload(const std::string& name) const;

    // Applies a recording to the data (new version, status, notes, created document) and keeps
    // it; for a creation, fills in the new id first.
    void record(Recording& recording);

    // Back to the fixture: recordings and uploads are dropped (also from the store).
    void reset();

    nlohmann::json recordingsJson() const;
    nlohmann::json uploadsJson() const;

  private:
    void apply(Recording& recording);
    void save() const;
    void load();

    Fixture original_;
    Fixture data_;
    std::string dir_;
    bool temporary_ = false;
    std::uint64_t nextUpload_ = 1;
    std::vector<Upload> uploads_;  // in arrival order
    std::vector<Recording> recordings_;
};

}  // namespace testserver
