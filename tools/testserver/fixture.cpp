/*
 * Reads a JSON fixture into a Fixture. Top-level config, settings, users, classes and icon sets
 * are read first. Then each project goes through Loader, which walks its stages (with their
 * deliverables and activities), its gates (with their gate documents) and its related files.
 * Loader stores each item in an id-keyed map of the Fixture and records the child ids, in order,
 * on the parent. Project sets are expanded into project JSON and fed through the same Loader.
 * Every failure throws a runtime_error headed by a path such as "fixture project 7 stage 71", and
 * no partial Fixture is returned.
 */
#include "tools/testserver/fixture.h"

#include "tools/testserver/dates.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace testserver {

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// A misspelt key would silently take the default and show the wrong rule, so unknown keys fail.
void expectKeys(const json& object, const std::string& where,
                std::initializer_list<const char*> keys) {
    if (!object.is_object()) {
        fail(where, "must be an object");
    }
    for (const auto& item : object.items()) {
        bool known = std::any_of(keys.begin(), keys.end(),
                                 [&](const char* key) { return item.key() == key; });
        if (!known) {
            fail(where, "unknown key \"" + item.key() + "\"");
        }
    }
}

// A missing key gives the fallback. A present key whose value cannot convert to T fails with the
// key's name rather than the library's message.
template <typename T>
T get(const json& object, const char* key, const std::string& where, T fallback) {
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        fail(where, std::string("\"") + key + "\" has the wrong type");
    }
}

// The key must be present, and a present value either reads as an int or fails, so the fallback 0
// is never returned.
int requiredId(const json& object, const std::string& where) {
    if (!object.contains("id")) {
        fail(where, "needs an \"id\"");
    }
    return get<int>(object, "id", where, 0);
}

// Versions are numbered from 1 in the order written, and that number also names the version in
// errors, as in "... deliverable 71 version 2". Missing keys take empty texts, 0 codes and a fixed
// default stamp; a given date must pass isStamp.
std::vector<Version> readVersions(const json& object, const std::string& where) {
    std::vector<Version> versions;
    auto it = object.find("versions");
    if (it == object.end()) {
        return versions;
    }
    for (const auto& item : *it) {
        std::string at = where + " version " + std::to_string(versions.size() + 1);
        expectKeys(item, at,
                   {"date", "author", "comments", "notes", "uploadName", "publish", "status"});
        Version v;
        v.number = static_cast<int>(versions.size()) + 1;
        v.date = get<std::string>(item, "date", at, "2014-06-03T09:05:07");
        if (!isStamp(v.date)) {
            fail(at, "\"date\" must be written yyyy-mm-ddThh:mm:ss");
        }
        v.author = get<std::string>(item, "author", at, "");
        v.comments = get<std::string>(item, "comments", at, "");
        v.notes = get<std::string>(item, "notes", at, "");
        v.uploadName = get<std::string>(item, "uploadName", at, "");
        v.publish = get<int>(item, "publish", at, 0);
        v.status = get<int>(item, "status", at, 0);
        versions.push_back(v);
    }
    return versions;
}

// Ids must be unique only within one map. A stage and a deliverable may share an id, as generated
// projects do, but two deliverables may not, even in different projects.
template <typename Map>
void insertUnique(Map& map, int id, typename Map::mapped_type value, const std::string& where) {
    if (!map.emplace(id, std::move(value)).second) {
        fail(where, "the id " + std::to_string(id) + " is used twice");
    }
}

// Fills one Fixture. Each method reads one level and checks its keys, then loads the children,
// keeping their ids in order on the item, and inserts the item last.
class Loader {
  public:
    explicit Loader(Fixture& fx) : fx_(fx) {}

    void project(const json& p, const std::string& where) {
        expectKeys(
            p, where,
            {"id", "name", "classId", "iconSet", "omitIconSet", "closed", "teamLeaderId", "team",
             "managers", "categories", "createReply", "stages", "gates", "relatedFiles"});
        Project project;
        project.id = requiredId(p, where);
        project.name = get<std::string>(p, "name", where, "");
        project.classId = get<int>(p, "classId", where, 0);
        project.iconSet = get<std::string>(p, "iconSet", where, "Standard");
        project.omitIconSet = get<bool>(p, "omitIconSet", where, false);
        project.closed = get<bool>(p, "closed", where, false);
        project.teamLeaderId = get<int>(p, "teamLeaderId", where, 0);
        project.team = get<std::vector<int>>(p, "team", where, {});
        project.managers = get<std::vector<int>>(p, "managers", where, {});
        project.categories = get<std::vector<std::string>>(p, "categories", where, {});
        project.createReply = get<std::string>(p, "createReply", where, "");
        for (const auto& s : p.value("stages", json::array())) {
            project.stageIds.push_back(stage(s, project.id, where));
        }
        for (const auto& g : p.value("gates", json::array())) {
            project.gateIds.push_back(gate(g, project.id, where));
        }
        for (const auto& r : p.value("relatedFiles", json::array())) {
            project.relatedFileIds.push_back(relatedFile(r, project.id, where));
        }
        // projectOrder keeps projects in load order: the file's projects first, then each set's
        // generated ones.
        fx_.projectOrder.push_back(project.id);
        insertUnique(fx_.projects, project.id, std::move(project), where);
    }

  private:
    int stage(const json& s, int projectId, const std::string& parent) {
        std::string where = parent + " stage";
        expectKeys(s, where, {"id", "name", "locked", "deliverables"});
        Stage stage;
        stage.id = requiredId(s, where);
        where.append(" ").append(std::to_string(stage.id));
        stage.projectId = projectId;
        stage.name = get<std::string>(s, "name", where, "");
        stage.locked = get<bool>(s, "locked", where, false);
        for (const auto& d : s.value("deliverables", json::array())) {
            stage.deliverableIds.push_back(deliverable(d, stage.id, projectId, where));
        }
        // The id is kept before the move, since stage itself is moved into the map.
        int id = stage.id;
        insertUnique(fx_.stages, id, std::move(stage), where);
        return id;
    }

    int deliverable(const json& d, int stageId, int projectId, const std::string& parent) {
        std::string where = parent + " deliverable";
        expectKeys(d, where,
                   {"id", "name", "ownerId", "statusCode", "statusComment", "routingTypeId",
                    "workflowState", "hasWorkflow", "requireActivitiesComplete", "isWebDoc",
                    "authenticationRequired", "enRoute", "actionOwners", "recordReply", "versions",
                    "activities"});
        Deliverable item;
        item.id = requiredId(d, where);
        where.append(" ").append(std::to_string(item.id));
        item.stageId = stageId;
        item.projectId = projectId;
        item.name = get<std::string>(d, "name", where, "");
        item.ownerId = get<int>(d, "ownerId", where, 0);
        item.statusCode = get<int>(d, "statusCode", where, 0);
        item.statusComment = get<std::string>(d, "statusComment", where, "");
        // The routing type defaults to 1, unlike the other numbers, which default to 0.
        item.routingTypeId = get<int>(d, "routingTypeId", where, 1);
        item.workflowState = get<int>(d, "workflowState", where, 0);
        item.hasWorkflow = get<bool>(d, "hasWorkflow", where, false);
        item.requireActivitiesComplete = get<bool>(d, "requireActivitiesComplete", where, false);
        item.isWebDoc = get<bool>(d, "isWebDoc", where, false);
        item.authenticationRequired = get<bool>(d, "authenticationRequired", where, false);
        item.enRoute = get<bool>(d, "enRoute", where, false);
        item.actionOwners = get<std::vector<int>>(d, "actionOwners", where, {});
        item.recordReply = get<std::string>(d, "recordReply", where, "");
        item.versions = readVersions(d, where);
        for (const auto& a : d.value("activities", json::array())) {
            item.activityIds.push_back(activity(a, item.id, where));
        }
        int id = item.id;
        insertUnique(fx_.deliverables, id, std::move(item), where);
        return id;
    }

    int activity(const json& a, int deliverableId, const std::string& parent) {
        std::string where = parent + " activity";
        expectKeys(a, where,
                   {"id", "name", "description", "ownerId", "statusCode", "statusNote",
                    "workflowState", "hasWorkflow", "actionOwners", "recordReply", "versions"});
        Activity item;
        item.id = requiredId(a, where);
        where.append(" ").append(std::to_string(item.id));
        item.deliverableId = deliverableId;
        item.name = get<std::string>(a, "name", where, "");
        item.description = get<std::string>(a, "description", where, "");
        item.ownerId = get<int>(a, "ownerId", where, 0);
        item.statusCode = get<int>(a, "statusCode", where, 0);
        item.statusNote = get<std::string>(a, "statusNote", where, "");
        item.workflowState = get<int>(a, "workflowState", where, 0);
        item.hasWorkflow = get<bool>(a, "hasWorkflow", where, false);
        item.actionOwners = get<std::vector<int>>(a, "actionOwners", where, {});
        item.recordReply = get<std::string>(a, "recordReply", where, "");
        item.versions = readVersions(a, where);
        int id = item.id;
        insertUnique(fx_.activities, id, std::move(item), where);
        return id;
    }

    int gate(const json& g, int projectId, const std::string& parent) {
        std::string where = parent + " gate";
        expectKeys(g, where, {"id", "name", "documents"});
        Gate gate;
        gate.id = requiredId(g, where);
        where.append(" ").append(std::to_string(gate.id));
        gate.projectId = projectId;
        gate.name = get<std::string>(g, "name", where, "");
        for (const auto& d : g.value("documents", json::array())) {
            gate.documentIds.push_back(gateDocument(d, gate.id, projectId, where));
        }
        int id = gate.id;
        insertUnique(fx_.gates, id, std::move(gate), where);
        return id;
    }

    int gateDocument(const json& d, int gateId, int projectId, const std::string& parent) {
        std::string where = parent + " document";
        expectKeys(
            d, where,
            {"id", "name", "ownerId", "statusComment", "updaters", "recordReply", "versions"});
        GateDocument item;
        item.id = requiredId(d, where);
        where.append(" ").append(std::to_string(item.id));
        item.gateId = gateId;
        item.projectId = projectId;
        item.name = get<std::string>(d, "name", where, "");
        item.ownerId = get<int>(d, "ownerId", where, 0);
        item.statusComment = get<std::string>(d, "statusComment", where, "");
        item.updaters = get<std::vector<int>>(d, "updaters", where, {});
        item.recordReply = get<std::string>(d, "recordReply", where, "");
        item.versions = readVersions(d, where);
        int id = item.id;
        insertUnique(fx_.gateDocuments, id, std::move(item), where);
        return id;
    }

    int relatedFile(const json& r, int projectId, const std::string& parent) {
        std::string where = parent + " related file";
        expectKeys(r, where,
                   {"id", "name", "description", "author", "group", "published", "recordReply",
                    "versions"});
        RelatedFile item;
        item.id = requiredId(r, where);
        where.append(" ").append(std::to_string(item.id));
        item.projectId = projectId;
        item.name = get<std::string>(r, "name", where, "");
        item.description = get<std::string>(r, "description", where, "");
        item.author = get<std::string>(r, "author", where, "");
        item.group = get<std::string>(r, "group", where, "");
        item.published = get<bool>(r, "published", where, false);
        item.recordReply = get<std::string>(r, "recordReply", where, "");
        item.versions = readVersions(r, where);
        int id = item.id;
        insertUnique(fx_.relatedFiles, id, std::move(item), where);
        return id;
    }

    Fixture& fx_;
};

// A set of generated projects (for users with many projects): each has one stage with one
// deliverable and one gate with one gate document, all owned by the set's first team member.
void generateProjects(Loader& loader, const json& set, const std::string& where) {
    expectKeys(set, where, {"idFrom", "count", "namePrefix", "classId", "iconSet", "team"});
    int from = get<int>(set, "idFrom", where, 0);
    int count = get<int>(set, "count", where, 0);
    auto team = get<std::vector<int>>(set, "team", where, {});
    // idFrom and count must be positive, and team must name at least one user.
    if (from <= 0 || count <= 0 || team.empty()) {
        fail(where, "needs a positive \"idFrom\" and \"count\" and a \"team\"");
    }
    std::string prefix = get<std::string>(set, "namePrefix", where, "Project ");
    // With idFrom 100, count 2 and team [5, 6], this gives projects 100 and 101, named "Project 1"
    // and "Project 2". Project 100 gets stage and deliverable 1001 and gate and gate document
    // 1002, with both items owned by user 5.
    for (int i = 0; i < count; ++i) {
        int id = from + i;
        json p = {
            {"id", id},
            {"name", prefix + std::to_string(i + 1)},
            {"classId", get<int>(set, "classId", where, 0)},
            {"iconSet", get<std::string>(set, "iconSet", where, "Standard")},
            {"team", team},
            {"categories", {"[Default]"}},
            {"stages",
             {{{"id", id * 10 + 1},
               {"name", "Stage 1"},
               {"deliverables",
                {{{"id", id * 10 + 1}, {"name", "Deliverable 1"}, {"ownerId", team[0]}}}}}}},
            {"gates",
             {{{"id", id * 10 + 2},
               {"name", "Gate 1"},
               {"documents",
                {{{"id", id * 10 + 2}, {"name", "Gate Document 1"}, {"ownerId", team[0]}}}}}}}};
        // The generated project goes through the same Loader, so it gets the same key checks and
        // duplicate-id failures as a written one. Its classId and iconSet default as for a written
        // project.
        loader.project(p, where + " project " + std::to_string(id));
    }
}

// Keeps pairs in file order, duplicates included. A missing TokenName or Value becomes an empty
// text, and type errors name only the parent path, not the item.
std::vector<std::pair<std::string, std::string>> readConfig(const json& object,
                                                            const std::string& where) {
    std::vector<std::pair<std::string, std::string>> config;
    for (const auto& item : object.value("config", json::array())) {
        expectKeys(item, where + " config", {"TokenName", "Value"});
        config.emplace_back(get<std::string>(item, "TokenName", where, ""),
                            get<std::string>(item, "Value", where, ""));
    }
    return config;
}

}  // namespace

// Linear search by id. The pointer points into users and is null when no user has that id.
const User* Fixture::user(int id) const {
    for (const auto& u : users) {
        if (u.id == id) {
            return &u;
        }
    }
    return nullptr;
}

// The user's entries replace a fixture entry with the same token in place, and new tokens are
// appended. For example, fixture [(A,1),(B,2)] with user [(B,9),(C,3)] gives [(A,1),(B,9),(C,3)].
std::vector<std::pair<std::string, std::string>> Fixture::configFor(const User& u) const {
    auto result = config;
    for (const auto& [token, value] : u.config) {
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const auto& entry) { return entry.first == token; });
        if (it != result.end()) {
            it->second = value;
        } else {
            result.emplace_back(token, value);
        }
    }
    return result;
}

// The user's own setting wins over the fixture-wide one. The result is null when neither has the
// name.
const std::string* Fixture::setting(const User& u, const std::string& name) const {
    if (auto it = u.settings.find(name); it != u.settings.end()) {
        return &it->second;
    }
    if (auto it = settings.find(name); it != settings.end()) {
        return &it->second;
    }
    return nullptr;
}

// A user takes part as leader, team member or manager, or as owner of a deliverable, activity or
// gate document of the project. Action owners, updaters and related files are not checked.
bool Fixture::takesPart(const Project& p, int userId) const {
    auto has = [userId](const std::vector<int>& ids) {
        return std::find(ids.begin(), ids.end(), userId) != ids.end();
    };
    if (p.teamLeaderId == userId || has(p.team) || has(p.managers)) {
        return true;
    }
    // The at() lookups find every id in a Fixture built by loadFixture, since each recorded child
    // id was inserted and a duplicate fails the load.
    for (int sid : p.stageIds) {
        for (int did : stages.at(sid).deliverableIds) {
            const auto& d = deliverables.at(did);
            if (d.ownerId == userId) {
                return true;
            }
            for (int aid : d.activityIds) {
                if (activities.at(aid).ownerId == userId) {
                    return true;
                }
            }
        }
    }
    for (int gid : p.gateIds) {
        for (int docId : gates.at(gid).documentIds) {
            if (gateDocuments.at(docId).ownerId == userId) {
                return true;
            }
        }
    }
    return false;
}

Fixture loadFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open the fixture " + path);
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error("the fixture " + path + " is no valid JSON: " + e.what());
    }
    Fixture fx;
    const std::string where = "fixture";
    // "comment" is accepted here and never read.
    expectKeys(root, where,
               {"comment", "defaultUserId", "users", "classes", "iconSets", "config", "settings",
                "projects", "projectSets"});
    // defaultUserId defaults to 0, so a fixture without it fails at the check below unless some
    // user has id 0.
    fx.defaultUserId = get<int>(root, "defaultUserId", where, 0);
    fx.config = readConfig(root, where);
    fx.settings = get<std::map<std::string, std::string>>(root, "settings", where, {});
    // Users live in a vector, so their ids are checked for duplicates with this set.
    std::set<int> userIds;
    for (const auto& u : root.value("users", json::array())) {
        std::string at = where + " user";
        expectKeys(u, at, {"id", "name", "email", "roleList", "roles", "config", "settings"});
        User user;
        user.id = requiredId(u, at);
        at.append(" ").append(std::to_string(user.id));
        if (!userIds.insert(user.id).second) {
            fail(at, "the id is used twice");
        }
        user.name = get<std::string>(u, "name", at, "");
        user.email = get<std::string>(u, "email", at, "");
        user.roleList = get<std::string>(u, "roleList", at, "");
        user.roles = get<std::vector<std::string>>(u, "roles", at, {});
        user.config = readConfig(u, at);
        user.settings = get<std::map<std::string, std::string>>(u, "settings", at, {});
        fx.users.push_back(std::move(user));
    }
    // Checked after all users are read, so the default user may appear anywhere in the list.
    if (!fx.user(fx.defaultUserId)) {
        fail(where, "\"defaultUserId\" names no user");
    }
    // Classes and icon sets are kept in file order without a duplicate check.
    for (const auto& c : root.value("classes", json::array())) {
        expectKeys(c, where + " class", {"id", "name"});
        fx.classes.push_back(
            {requiredId(c, where + " class"), get<std::string>(c, "name", where + " class", "")});
    }
    for (const auto& s : root.value("iconSets", json::array())) {
        expectKeys(s, where + " icon set", {"name", "fails"});
        fx.iconSets.push_back({get<std::string>(s, "name", where + " icon set", ""),
                               get<bool>(s, "fails", where + " icon set", false)});
    }
    Loader loader(fx);
    // Written projects are loaded before project sets, so a generated id that clashes with a
    // written one fails as used twice.
    for (const auto& p : root.value("projects", json::array())) {
        loader.project(p, where + " project " + std::to_string(p.value("id", 0)));
    }
    for (const auto& set : root.value("projectSets", json::array())) {
        generateProjects(loader, set, where + " project set");
    }
    return fx;
}

}  // namespace testserver
