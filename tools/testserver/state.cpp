/*
 * Holds the changing copy of the fixture, the received uploads and the accepted recordings,
 * optionally persisted as state.json in a store folder. Each recording goes through apply, which
 * adds a numbered version and updates the targeted item; the recording is then appended and saved.
 * load replays saved recordings through the same apply against the fixture, so the data after a
 * restart matches the data before it. reset restores the fixture copy kept in original_ and
 * deletes stored upload files. Without a store folder, files go to a temporary folder and nothing
 * is saved or loaded.
 */
#include "tools/testserver/state.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testserver {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json versionJson(const Version& v) {
    return {{"number", v.number},     {"date", v.date},    {"author", v.author},
            {"comments", v.comments}, {"notes", v.notes},  {"uploadName", v.uploadName},
            {"publish", v.publish},   {"status", v.status}};
}

// Missing keys fall back to zero or empty, so a store entry lacking a field still loads.
Version versionFromJson(const json& j) {
    Version v;
    v.number = j.value("number", 0);
    v.date = j.value("date", "");
    v.author = j.value("author", "");
    v.comments = j.value("comments", "");
    v.notes = j.value("notes", "");
    v.uploadName = j.value("uploadName", "");
    v.publish = j.value("publish", 0);
    v.status = j.value("status", 0);
    return v;
}

json recordingJson(const Recording& r) {
    json j = {{"operation", r.operation},
              {"kind", r.kind},
              {"itemId", r.itemId},
              {"projectId", r.projectId},
              {"userId", r.userId},
              {"created", r.created},
              {"host", r.host},
              {"version", versionJson(r.version)},
              {"uploadSize", r.uploadSize},
              {"uploadFile", r.uploadFile}};
    // Related-file fields are written only for that kind; recordingFromJson reads them back as
    // empty for the others.
    if (r.kind == "relatedFile") {
        j["name"] = r.name;
        j["category"] = r.category;
        j["description"] = r.description;
        j["published"] = r.published;
    }
    return j;
}

Recording recordingFromJson(const json& j) {
    Recording r;
    r.operation = j.value("operation", "");
    r.kind = j.value("kind", "");
    r.itemId = j.value("itemId", 0);
    r.projectId = j.value("projectId", 0);
    r.userId = j.value("userId", 0);
    r.created = j.value("created", false);
    r.host = j.value("host", "");
    r.version = versionFromJson(j.value("version", json::object()));
    r.name = j.value("name", "");
    r.category = j.value("category", "");
    r.description = j.value("description", "");
    r.published = j.value("published", "");
    r.uploadSize = j.value("uploadSize", std::uint64_t{0});
    r.uploadFile = j.value("uploadFile", "");
    return r;
}

template <typename Item>
void addVersion(Item& item, Version& v) {
    // Versions are numbered by position: an item with two versions gets number 3 for the next one,
    // overwriting whatever number the caller put in v.
    v.number = static_cast<int>(item.versions.size()) + 1;
    item.versions.push_back(v);
}

}  // namespace

State::State(Fixture fixture, const std::string& storeDir)
    : original_(std::move(fixture)), data_(original_) {
    if (storeDir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/testserver-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder for the uploads");
        }
        dir_ = pattern;
        temporary_ = true;
    } else {
        dir_ = storeDir;
    }
    fs::create_directories(fs::path(dir_) / "uploads");
    // A temporary folder is brand new, so there is no store to load.
    if (!temporary_) {
        load();
    }
}

State::~State() {
    if (temporary_) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

std::string State::newUploadFile() {
    // nextUpload_ only grows (reset keeps it, load restores it), so each upload gets a file name
    // not used before in this store.
    return (fs::path(dir_) / "uploads" / ("upload-" + std::to_string(nextUpload_++) + ".bin"))
        .string();
}

void State::addUpload(const std::string& name, const std::string& file, std::uint64_t size) {
    auto same = std::find_if(uploads_.begin(), uploads_.end(),
                             [&](const Upload& u) { return u.name == name; });
    if (same != uploads_.end()) {
        std::error_code ignored;
        // Re-uploading a name deletes the previous file unless it is the very same path, and moves
        // the entry to the end, keeping uploads_ in arrival order.
        if (same->file != file) {
            fs::remove(same->file, ignored);
        }
        uploads_.erase(same);
    }
    uploads_.push_back({name, file, size});
    save();
}

const Upload* State::upload(const std::string& name) const {
    for (const auto& u : uploads_) {
        if (u.name == name) {
            return &u;
        }
    }
    return nullptr;
}

void State::record(Recording& recording) {
    // apply runs first: for a creation it fills in the itemId, so the kept and saved copy carries
    // the assigned id and replays to the same id. If apply throws, the recording is neither kept
    // nor saved.
    apply(recording);
    recordings_.push_back(recording);
    save();
}

void State::apply(Recording& r) {
    if (r.kind == "deliverable") {
        // .at throws std::out_of_range for an id the data lacks.
        auto& d = data_.deliverables.at(r.itemId);
        addVersion(d, r.version);
        d.statusCode = r.version.status;
        d.statusComment = r.version.notes;
    } else if (r.kind == "activity") {
        auto& a = data_.activities.at(r.itemId);
        addVersion(a, r.version);
        a.statusCode = r.version.status;
        a.statusNote = r.version.notes;
    } else if (r.kind == "gateDocument") {
        auto& g = data_.gateDocuments.at(r.itemId);
        addVersion(g, r.version);
        g.statusComment = r.version.notes;
    } else if (r.kind == "relatedFile") {
        if (r.created) {
            if (r.itemId <= 0) {
                // relatedFiles is an ordered map, so rbegin is the largest id: with ids 3 and 7
                // the new file gets 8, and an empty or all-negative map gives 1.
                int last = data_.relatedFiles.empty() ? 0 : data_.relatedFiles.rbegin()->first;
                r.itemId = std::max(last, 0) + 1;
            }
            RelatedFile f;
            f.id = r.itemId;
            f.projectId = r.projectId;
            data_.relatedFiles.emplace(f.id, f);
            data_.projects.at(r.projectId).relatedFileIds.push_back(f.id);
        }
        auto& f = data_.relatedFiles.at(r.itemId);
        f.name = r.name;
        f.author = r.version.author;
        f.group = r.category;
        f.description = r.description;
        // Only the exact text "True" publishes; anything else leaves the file unpublished.
        f.published = r.published == "True";
        addVersion(f, r.version);
    } else {
        throw std::runtime_error("unknown recording kind " + r.kind);
    }
}

void State::reset() {
    std::error_code ignored;
    for (const auto& u : uploads_) {
        fs::remove(u.file, ignored);
    }
    uploads_.clear();
    recordings_.clear();
    // nextUpload_ is left as is, so later uploads keep getting fresh file names.
    data_ = original_;
    save();
}

json State::recordingsJson() const {
    json list = json::array();
    for (const auto& r : recordings_) {
        list.push_back(recordingJson(r));
    }
    return list;
}

json State::uploadsJson() const {
    json list = json::array();
    for (const auto& u : uploads_) {
        list.push_back({{"name", u.name}, {"file", u.file}, {"size", u.size}});
    }
    return list;
}

void State::save() const {
    if (temporary_) {
        return;
    }
    json j = {
        {"nextUpload", nextUpload_}, {"uploads", uploadsJson()}, {"recordings", recordingsJson()}};
    // Writing to state.json.part and renaming it over state.json replaces the store in one step,
    // so an interrupted write leaves the previous store intact.
    fs::path target = fs::path(dir_) / "state.json";
    fs::path part = fs::path(dir_) / "state.json.part";
    {
        std::ofstream out(part, std::ios::trunc);
        // error_handler_t::replace substitutes invalid UTF-8 in client-supplied texts instead of
        // throwing during dump.
        out << j.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
        if (!out) {
            throw std::runtime_error("cannot write " + part.string());
        }
    }
    fs::rename(part, target);
}

void State::load() {
    fs::path file = fs::path(dir_) / "state.json";
    if (!fs::exists(file)) {
        return;
    }
    std::ifstream in(file);
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error("the store " + file.string() + " is damaged: " + e.what());
    }
    // Restoring the counter keeps new upload files from overwriting ones listed in the store.
    nextUpload_ = j.value("nextUpload", std::uint64_t{1});
    for (const auto& u : j.value("uploads", json::array())) {
        uploads_.push_back(
            {u.value("name", ""), u.value("file", ""), u.value("size", std::uint64_t{0})});
    }
    for (const auto& item : j.value("recordings", json::array())) {
        Recording r = recordingFromJson(item);
        try {
            // Replaying through apply rebuilds data_ from the fixture; an id the fixture does not
            // have makes the start fail with a message naming the store.
            apply(r);
        } catch (const std::exception& e) {
            throw std::runtime_error("the store " + file.string() +
                                     " does not fit the fixture: " + e.what());
        }
        recordings_.push_back(r);
    }
}

}  // namespace testserver
