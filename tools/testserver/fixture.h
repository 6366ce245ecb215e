// The server's data: users, projects with their stages, deliverables, activities, gates, gate
// documents and related documents, classes, icon sets, configuration values and settings.
// Loaded from a JSON fixture; items are kept in maps by id, parents list their children's ids
// in fixture order (the order the trees show).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testserver {

// One version of an item, as the fixture declares it or a recording call adds it.
struct Version {
    int number = 0;
    std::string date;  // local time, "yyyy-mm-ddThh:mm:ss"
    std::string author;
    std::string comments;
    std::string notes;
    std::string uploadName;
    int publish = 0;
    int status = 0;
};

struct User {
    int id = 0;
    std::string name;
    std::string email;     // empty: the user has no mail address
    std::string roleList;  // the "RoleList" column of GetUser
    std::vector<std::string> roles;
    // Per-user overrides of the server's configuration values and settings, so that one fixture
    // serves several vocabularies (the user is chosen by the base path).
    std::vector<std::pair<std::string, std::string>> config;
    std::map<std::string, std::string> settings;
};

struct Activity {
    int id = 0;
    int deliverableId = 0;
    std::string name;
    std::string description;
    int ownerId = 0;
    int statusCode = 0;
    std::string statusNote;
    int workflowState = 0;
    bool hasWorkflow = false;
    std::vector<int> actionOwners;  // users whose workflow action permission answer is 2
    std::string recordReply;        // answer text of a recording call, when set
    std::vector<Version> versions;
};

struct Deliverable {
    int id = 0;
    int stageId = 0;
    int projectId = 0;
    std::string name;
    int ownerId = 0;
    int statusCode = 0;
    std::string statusComment;
    int routingTypeId = 1;
    int workflowState = 0;
    bool hasWorkflow = false;
    bool requireActivitiesComplete = false;
    bool isWebDoc = false;
    bool authenticationRequired = false;
    bool enRoute = false;
    std::vector<int> actionOwners;
    std::string recordReply;
    std::vector<Version> versions;
    std::vector<int> activityIds;
};

struct Stage {
    int id = 0;
    int projectId = 0;
    std::string name;
    bool locked = false;
    std::vector<int> deliverableIds;
};

struct GateDocument {
    int id = 0;
    int gateId = 0;
    int projectId = 0;
    std::string name;
    int ownerId = 0;
    std::string statusComment;
    std::vector<int> updaters;  // users with the update right
    std::string recordReply;
    std::vector<Version> versions;
};

struct Gate {
    int id = 0;
    int projectId = 0;
    std::string name;
    std::vector<int> documentIds;
};

struct RelatedFile {
    int id = 0;
    int projectId = 0;
    std::string name;
    std::string description;
    std::string author;
    std::string group;
    bool published = false;
    std::string recordReply;
    std::vector<Version> versions;
};

struct Project {
    int id = 0;
    std::string name;
    int classId = 0;
    std::string iconSet;
    bool omitIconSet = false;  // the tree answer leaves out "IconSet" (an old server)
    bool closed = false;
    int teamLeaderId = 0;
    std::vector<int> team;
    std::vector<int> managers;  // users with manage access
    std::vector<std::string> categories;
    std::string createReply;  // answer text of a related-document creation, when set
    std::vector<int> stageIds;
    std::vector<int> gateIds;
    std::vector<int> relatedFileIds;
};

struct IconSet {
    std::string name;
    bool fails = false;  // every download of this set answers an error
};

struct ProjectClass {
    int id = 0;
    std::string name;
};

struct Fixture {
    int defaultUserId = 0;
    std::vector<User> users;
    std::vector<ProjectClass> classes;
    std::vector<IconSet> iconSets;
    std::vector<std::pair<std::string, std::string>> config;  // token, value; in answer order
    std::map<std::string, std::string> settings;              // named settings of the server
    std::vector<int> projectOrder;
    std::map<int, Project> projects;
    std::map<int, Stage> stages;
    std::map<int, Deliverable> deliverables;
    std::map<int, Activity> activities;
    std::map<int, Gate> gates;
    std::map<int, GateDocument> gateDocuments;
    std::map<int, RelatedFile> relatedFiles;

    const User* user(int id) const;
    // The configuration values and the setting as the given user sees them.
    std::vector<std::pair<std::string, std::string>> configFor(const User& user) const;
    const std::string* setting(const User& user, const std::string& name) const;
    // Whether the user takes part in the project (team, team leader, manager or item owner);
    // such projects make up the user's trees.
    bool takesPart(const Project& project, int userId) const;
};

// Reads a fixture file; throws std::runtime_error with a message naming the problem.
Fixture loadFixture(const std::string& path);

}  // namespace testserver
