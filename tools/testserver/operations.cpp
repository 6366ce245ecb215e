/*
 * Answers the web-service operations against the fixture. runOperation finds the operation name in
 * a fixed table and calls its function with a Context that bundles the state, the state's fixture
 * data, the user and the request parameters. Read operations look items up by id, fail through
 * Context::fail, and build rows or XML elements from the fixture. The recording operations check
 * every parameter, then the item, its project and the upload, and hand a Recording to the state.
 * Failures leave runOperation as thrown ServerError exceptions, while the Answer helpers fill in
 * status, content type and body.
 */
#include "tools/testserver/operations.h"

#include <algorithm>
#include <functional>
#include <map>

#include "tools/testserver/dates.h"
#include "tools/testserver/icons.h"
#include "tools/testserver/xml_writer.h"

namespace testserver {

namespace {

// runOperation builds a fresh one for each call. Its members are references, so a Context must not
// outlive the state, user and parameters it was built from.
struct Context {
    State& state;
    Fixture& fx;
    const User& user;
    const Params& p;

    // Never returns, and the thrown ServerError names the operation as its source. Callers can
    // therefore use a lookup result right after a failed check without testing it again.
    [[noreturn]] void fail(int number, const std::string& description) const {
        throw ServerError(number, p.operation(), description);
    }
};

using Operation = std::function<Answer(Context&)>;

// Booleans are answered as the words True and False, not as 1 and 0.
std::string flag(bool value) {
    return value ? "True" : "False";
}
std::string num(int value) {
    return std::to_string(value);
}

bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An id with no user in the fixture still gets a name: id 7 becomes "User 7", so answers never
// show an empty name.
std::string userName(const Fixture& fx, int id) {
    const User* u = fx.user(id);
    return u ? u->name : "User " + num(id);
}

// The team leader counts as a member even when the team list leaves them out.
bool isTeamMember(const Project& p, int userId) {
    return p.teamLeaderId == userId || contains(p.team, userId);
}

// The item `id` of one of the fixture's tables; a missing one fails the operation with
// `error` and "The <what> <id> does not exist.".
template <class Table>
typename Table::mapped_type& item(Context& c, Table& table, int id, int error, const char* what) {
    auto it = table.find(id);
    if (it == table.end()) {
        // Because fail throws, the return below runs only for a found item.
        c.fail(error, std::string("The ") + what + " " + num(id) + " does not exist.");
    }
    return it->second;
}

Project& project(Context& c, int id) {
    return item(c, c.fx.projects, id, errors::kProjectMissing, "project");
}

Deliverable& deliverable(Context& c, int id) {
    return item(c, c.fx.deliverables, id, errors::kDeliverableMissing, "deliverable");
}

Activity& activity(Context& c, int id) {
    return item(c, c.fx.activities, id, errors::kActivityMissing, "activity");
}

GateDocument& gateDocument(Context& c, int id) {
    return item(c, c.fx.gateDocuments, id, errors::kActivityMissing, "gate document");
}

RelatedFile& relatedFile(Context& c, int id) {
    return item(c, c.fx.relatedFiles, id, errors::kRelatedFileMissing, "related document");
}

void addOwner(Row& row, const Fixture& fx, const char* column, int ownerId) {
    // Id 0 means no owner, and then the column is left out entirely rather than sent empty.
    if (ownerId != 0) {
        row.emplace_back(column, userName(fx, ownerId));
    }
}

// ---- users, membership, rights ----

Answer getUserId(Context& c) {
    return textAnswer(num(c.user.id));
}

Answer getUser(Context& c) {
    Row row = {{"UserID", num(c.user.id)}, {"Name", c.user.name}};
    // An empty role list or e-mail is omitted as a column rather than sent as an empty value.
    if (!c.user.roleList.empty()) {
        row.emplace_back("RoleList", c.user.roleList);
    }
    if (!c.user.email.empty()) {
        row.emplace_back("EMailAddress", c.user.email);
    }
    return xmlAnswer(rowset({row}));
}

Answer isProjectTeamMember(Context& c) {
    // A missing project answers False instead of failing, unlike the item lookups below.
    auto it = c.fx.projects.find(c.p.number(2));
    return textAnswer(flag(it != c.fx.projects.end() && isTeamMember(it->second, c.user.id)));
}

Answer getUserRoles(Context& c) {
    std::vector<Row> rows;
    // An unknown user yields an empty rowset, not an error.
    if (const User* u = c.fx.user(c.p.number(2))) {
        for (const auto& role : u->roles) {
            rows.push_back({{"UserID", num(u->id)}, {"RoleID", role}});
        }
    }
    return xmlAnswer(rowset(rows));
}

Answer checkUserManageAccess(Context& c) {
    // Only the project's managers list is consulted, so being team leader grants nothing here.
    auto it = c.fx.projects.find(c.p.number(2));
    return textAnswer(flag(it != c.fx.projects.end() && contains(it->second.managers, c.user.id)));
}

Answer checkWorkflowPermission(Context& c) {
    int kind = c.p.number(2);
    int id = c.p.number(4);
    const std::vector<int>* owners = nullptr;
    // Parameter 2 selects the table that parameter 4 is looked up in. A missing item fails with
    // that table's own error before ownership is checked.
    if (kind == 1) {
        owners = &deliverable(c, id).actionOwners;
    } else if (kind == 2) {
        owners = &activity(c, id).actionOwners;
    } else {
        c.fail(errors::kBadRequest,
               "Parameter P2 must be 1 (deliverable) or 2 (activity), not " + num(kind) + ".");
    }
    // Answers the text 2 when the user is among the item's action owners and 0 otherwise. owners
    // is set on every path that reaches here, because the other branch throws.
    return textAnswer(contains(*owners, c.user.id) ? "2" : "0");
}

Answer userCanUpdate(Context& c) {
    int id = c.p.number(2);
    // Read only so that parameter 4 is checked like the others; its value plays no part in the
    // answer.
    c.p.number(4);
    auto it = c.fx.gateDocuments.find(id);
    // Only the updaters list counts, so an owner who is not also an updater answers False here,
    // though recordGateDocument lets the owner save.
    return textAnswer(
        flag(it != c.fx.gateDocuments.end() && contains(it->second.updaters, c.user.id)));
}

// ---- items ----

Answer getProjectDeliverable(Context& c) {
    const Deliverable& d = deliverable(c, c.p.number(2));
    const Project& p = project(c, d.projectId);
    const Stage& s = c.fx.stages.at(d.stageId);
    // The columns are built as two rows so that the optional owner name lands between OwnerID and
    // TeamLeaderID. Appending it at the end would change the column order the client sees.
    Row row = {{"ProjectID", num(p.id)},
               {"ProjectName", p.name},
               {"StageID", num(s.id)},
               {"StageName", s.name},
               {"DeliverableID", num(d.id)},
               {"DeliverableName", d.name},
               {"StatusComment", d.statusComment},
               {"StatusCode", num(d.statusCode)},
               {"OwnerID", num(d.ownerId)}};
    addOwner(row, c.fx, "OwnerName", d.ownerId);
    Row rest = {{"TeamLeaderID", num(p.teamLeaderId)},
                {"RoutingTypeID", num(d.routingTypeId)},
                {"WorkflowState", num(d.workflowState)},
                {"HasWorkflow", flag(d.hasWorkflow)},
                {"Closed", flag(p.closed)},
                {"StageLocked", flag(s.locked)},
                {"IsWebDoc", flag(d.isWebDoc)},
                {"AuthenticationRequired", flag(d.authenticationRequired)},
                {"EnRoute", flag(d.enRoute)}};
    row.insert(row.end(), rest.begin(), rest.end());
    if (!d.versions.empty()) {
        // The last version in the list is taken as the current one, so versions are expected
        // oldest first.
        row.emplace_back("Version", num(d.versions.back().number));
        row.emplace_back("Date", usDateTime(d.versions.back().date));
    }
    return xmlAnswer(rowset({row}));
}

Answer getProjectActivity(Context& c) {
    const Activity& a = activity(c, c.p.number(2));
    // The activity reaches its project and stage through its deliverable.
    const Deliverable& d = c.fx.deliverables.at(a.deliverableId);
    const Project& p = project(c, d.projectId);
    const Stage& s = c.fx.stages.at(d.stageId);
    Row row = {{"ProjectID", num(p.id)},
               {"ProjectName", p.name},
               {"DeliverableName", d.name},
               {"ActivityID", num(a.id)},
               {"ActivityName", a.name},
               {"ActivityDescription", a.description},
               {"ActivityOwnerID", num(a.ownerId)},
               {"ActivityStatusCode", num(a.statusCode)},
               {"ActivityStatusNote", a.statusNote},
               {"DeliverableID", num(d.id)}};
    // Same split as in getProjectDeliverable: the optional owner name sits between DeliverableID
    // and ProjectTeamLeaderID.
    addOwner(row, c.fx, "ActivityOwner", a.ownerId);
    Row rest = {{"ProjectTeamLeaderID", num(p.teamLeaderId)},
                {"DeliverableWorkflowState", num(d.workflowState)},
                {"WorkflowState", num(a.workflowState)},
                {"HasWorkflow", flag(a.hasWorkflow)},
                {"WorkflowRequireActivitiesComplete", flag(d.requireActivitiesComplete)},
                {"Closed", flag(p.closed)},
                {"StageLocked", flag(s.locked)},
                {"IsWebDoc", flag(d.isWebDoc)},
                {"RoutingTypeID", num(d.routingTypeId)},
                {"AuthenticationRequired", flag(d.authenticationRequired)},
                {"EnRoute", flag(d.enRoute)}};
    row.insert(row.end(), rest.begin(), rest.end());
    return xmlAnswer(rowset({row}));
}

Answer getMultiVersionDetails(Context& c) {
    const Activity& a = activity(c, c.p.number(2));
    std::string out = "<prj:versions xmlns:prj=\"urn:norvale-com:tlx:project:1\" activityid=\"" +
                      num(a.id) + "\">";
    // Walks the versions newest first, tagging the first element latest and the rest previous.
    // With versions 1, 2, 3 stored in that order, 3 is latest, then 2 and 1 follow as previous. An
    // activity without versions answers just the wrapper element.
    for (auto it = a.versions.rbegin(); it != a.versions.rend(); ++it) {
        out += element("prj:version", {{"vtype", it == a.versions.rbegin() ? "latest" : "previous"},
                                       {"vnum", num(it->number)},
                                       {"cdate", usDate(it->date)},
                                       {"author", it->author},
                                       {"comments", it->comments}});
    }
    out += "</prj:versions>";
    return xmlAnswer(out);
}

Answer getProjectGateDocument(Context& c) {
    const GateDocument& g = gateDocument(c, c.p.number(2));
    // Read only so that parameter 4 is checked; the answer does not depend on it.
    c.p.number(4);
    const Project& p = project(c, g.projectId);
    const Gate& gate = c.fx.gates.at(g.gateId);
    Row row = {{"ProjectID", num(p.id)},          {"ProjectName", p.name},
               {"GateDocumentID", num(g.id)},     {"Name", g.name},
               {"ProjectClosed", flag(p.closed)}, {"GateID", num(gate.id)},
               {"GateName", gate.name},           {"StatusComment", g.statusComment},
               {"GateOwnerID", num(g.ownerId)}};
    addOwner(row, c.fx, "OwnerName", g.ownerId);
    if (!g.versions.empty()) {
        row.emplace_back("LatestVersion", num(g.versions.back().number));
        // This answer sends its date in the ISO form, while the deliverable answer uses
        // usDateTime.
        row.emplace_back("LatestVersionUploadedOn", isoDateTime(g.versions.back().date));
    }
    return xmlAnswer(rowset({row}));
}

Answer getProjectTeamMembers(Context& c) {
    const Project& p = project(c, c.p.number(2));
    std::vector<int> members = p.team;
    // A leader missing from the team list is put first. Team {4, 5} with leader 3 answers 3, 4, 5,
    // while leader 4 leaves 4, 5 as they are, and leader 0 adds nobody.
    if (p.teamLeaderId != 0 && !contains(members, p.teamLeaderId)) {
        members.insert(members.begin(), p.teamLeaderId);
    }
    std::vector<Row> rows;
    for (int id : members) {
        // userName covers unknown ids, so every listed id gets a row; only the e-mail column needs
        // a known user.
        Row row = {{"UserID", num(id)}, {"Name", userName(c.fx, id)}};
        const User* u = c.fx.user(id);
        if (u && !u->email.empty()) {
            row.emplace_back("EMailAddress", u->email);
        }
        rows.push_back(row);
    }
    return xmlAnswer(rowset(rows));
}

Answer getProject(Context& c) {
    const Project& p = project(c, c.p.number(2));
    return xmlAnswer(rowset({{{"ProjectID", num(p.id)},
                              {"ProjectName", p.name},
                              {"Closed", flag(p.closed)},
                              {"ClassID", num(p.classId)}}}));
}

Answer getProjectRelatedFile(Context& c) {
    const RelatedFile& f = relatedFile(c, c.p.number(2));
    const Project& p = project(c, f.projectId);
    Row row = {
        {"ProjectID", num(p.id)},     {"ProjectName", p.name}, {"ProjectClosed", flag(p.closed)},
        {"RelatedFileID", num(f.id)}, {"Name", f.name},        {"Description", f.description},
        {"Author", f.author},         {"GroupName", f.group},  {"Published", flag(f.published)}};
    if (!f.versions.empty()) {
        row.emplace_back("Version", num(f.versions.back().number));
        row.emplace_back("Date", isoDateTime(f.versions.back().date));
    }
    return xmlAnswer(rowset({row}));
}

Answer getGroups(Context& c) {
    const Project& p = project(c, c.p.number(2));
    std::string out = "<fg:groups xmlns:fg=\"urn:norvale-com:tlx:filtergroups:1\">";
    // One group element per project category, in the project's own order.
    for (const auto& name : p.categories) {
        out += element("fg:group", {{"name", name}});
    }
    out += "</fg:groups>";
    return xmlAnswer(out);
}

// The kind comes from the table entry, not the request; parameter 2 is the class filter and
// parameter 4 the search text.
Answer tree(Context& c, int kind) {
    int classId = c.p.number(2);
    const std::string& search = c.p.text(4);
    return xmlAnswer(treeAnswer(c.fx, c.user, kind, classId, search));
}

Answer getIcon(Context& c) {
    const std::string& set = c.p.text(2);
    const std::string& file = c.p.text(4);
    auto it = std::find_if(c.fx.iconSets.begin(), c.fx.iconSets.end(),
                           [&](const IconSet& s) { return s.name == set; });
    // The checks run in this order, so an unknown set is reported before an unknown file. The
    // set's fails flag is consulted only for a valid file name.
    if (it == c.fx.iconSets.end()) {
        c.fail(errors::kBadRequest, "There is no icon set '" + set + "'.");
    }
    if (!isIconFile(file)) {
        c.fail(errors::kBadRequest, "The icon set '" + set + "' has no file '" + file + "'.");
    }
    if (it->fails) {
        c.fail(errors::kBadRequest,
               "The file '" + file + "' of the icon set '" + set + "' cannot be read.");
    }
    Answer a;
    a.contentType = "image/gif";
    // The body is image bytes rather than text, so this answer is filled in by hand instead of
    // through textAnswer.
    a.body = iconGif(set, file);
    return a;
}

Answer getClasses(Context& c) {
    // Both flags are read only to check the parameters; every class is listed whatever their
    // values.
    c.p.boolean(2);
    c.p.boolean(4);
    std::vector<Row> rows;
    for (const auto& cls : c.fx.classes) {
        rows.push_back({{"ClassID", num(cls.id)}, {"DisplayName", cls.name}});
    }
    return xmlAnswer(rowset(rows));
}

Answer setting(Context& c) {
    // Serves two operation names. Parameter 2 names the setting, and the value is looked up for
    // this user.
    const std::string& name = c.p.text(2);
    const std::string* value = c.fx.setting(c.user, name);
    if (!value) {
        c.fail(errors::kBadRequest, "There is no setting '" + name + "'.");
    }
    return textAnswer(*value);
}

Answer configValues(Context& c) {
    std::vector<Row> rows;
    for (const auto& [token, value] : c.fx.configFor(c.user)) {
        rows.push_back({{"TokenName", token}, {"Value", value}});
    }
    return xmlAnswer(rowset(rows));
}

Answer accessLog(Context&) {
    // Nothing is stored; the empty text answer only acknowledges the call.
    return textAnswer("");
}

// ---- recording ----

const Upload& upload(Context& c, const std::string& name) {
    // Uploads are found by name in the shared state, not in the fixture, so the file must have
    // been received before the operation runs.
    const Upload* u = c.state.upload(name);
    if (!u) {
        c.fail(errors::kUploadFailed, "The uploaded file '" + name + "' was not found.");
    }
    return *u;
}

bool startsWith(const std::string& text, const char* prefix) {
    // An rfind that starts at position 0 can only match at the very start, so this tests for a
    // prefix without scanning the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

// A reply that cancels the save: nothing is recorded and the reply is the answer.
bool cancels(const std::string& reply) {
    return startsWith(reply, "CancelMessage:");
}

// The project id the client sends is not compared with the item's: a client may send 0 (a
// target without a project), and the item decides.
void checkProject(Context& c, const Project& p) {
    // A closed project refuses every version recording. recordRelatedFile does its own check
    // instead, because it reports this under another error number.
    if (p.closed) {
        c.fail(errors::kProjectClosed, "The project '" + p.name + "' is closed.");
    }
}

Recording versionRecording(Context& c, const std::string& kind, int itemId, int projectId,
                           const Upload& u) {
    // Parameter positions shared by the three version recordings: 2 host, 10 author, 12 comments,
    // 14 publish, 16 status, 18 notes. The date is the moment of recording.
    Recording r;
    r.operation = c.p.operation();
    r.kind = kind;
    r.itemId = itemId;
    r.projectId = projectId;
    r.userId = c.user.id;
    r.host = c.p.text(2);
    r.version.date = nowStamp();
    r.version.uploadName = u.name;
    r.version.author = c.p.text(10);
    r.version.comments = c.p.text(12);
    r.version.publish = c.p.number(14);
    r.version.status = c.p.number(16);
    r.version.notes = c.p.text(18);
    r.uploadSize = u.size;
    r.uploadFile = u.file;
    return r;
}

Answer recordAssignment(Context& c, bool isActivity) {
    // Every parameter is checked before anything is looked up.
    c.p.number(4);  // the project id must be a number; the item names its project
    // Parameter layout: 4 project id, 6 item id, 8 upload name; the rest are as versionRecording
    // reads them.
    int itemId = c.p.number(6);
    const std::string& uploadName = c.p.text(8);
    for (int n : {2, 10, 12, 18}) {
        c.p.text(n);
    }
    c.p.number(14);
    c.p.number(16);

    const Deliverable* d = nullptr;
    std::string reply;
    if (isActivity) {
        const Activity& a = activity(c, itemId);
        // An activity takes its project and stage from its deliverable, so both kinds go through
        // the same checks below.
        d = &c.fx.deliverables.at(a.deliverableId);
        reply = a.recordReply;
    } else {
        d = &deliverable(c, itemId);
        reply = d->recordReply;
    }
    // The item, an open project, an unlocked stage and a present upload are all required even when
    // the reply cancels the save. A cancel is therefore answered only for an otherwise valid
    // request.
    checkProject(c, project(c, d->projectId));
    if (c.fx.stages.at(d->stageId).locked) {
        c.fail(errors::kStageLocked,
               "The stage '" + c.fx.stages.at(d->stageId).name + "' is locked.");
    }
    const Upload& u = upload(c, uploadName);
    if (cancels(reply)) {
        return textAnswer(reply);
    }
    Recording r =
        versionRecording(c, isActivity ? "activity" : "deliverable", itemId, d->projectId, u);
    c.state.record(r);
    // A recorded save also answers the item's reply text, which may be empty.
    return textAnswer(reply);
}

Answer recordGateDocument(Context& c) {
    c.p.number(4);  // the project id must be a number; the item names its project
    int itemId = c.p.number(6);
    const std::string& uploadName = c.p.text(8);
    for (int n : {2, 10, 12, 18}) {
        c.p.text(n);
    }
    c.p.number(14);
    c.p.number(16);

    const GateDocument& g = gateDocument(c, itemId);
    checkProject(c, project(c, g.projectId));
    // Either the owner or a listed updater may save a new version.
    if (g.ownerId != c.user.id && !contains(g.updaters, c.user.id)) {
        c.fail(errors::kNotOwner, "You are not the owner of the gate document '" + g.name + "'.");
    }
    const Upload& u = upload(c, uploadName);
    if (cancels(g.recordReply)) {
        return textAnswer(g.recordReply);
    }
    Recording r = versionRecording(c, "gateDocument", itemId, g.projectId, u);
    c.state.record(r);
    return textAnswer(g.recordReply);
}

Answer recordRelatedFile(Context& c, bool create) {
    // For a create, parameter 2 is the project id; for an upload, it is the related document's id.
    // Then come 4 upload name, 6 name, 8 author, 10 category, 12 description and 14 published.
    int id = c.p.number(2);
    const std::string& uploadName = c.p.text(4);
    const std::string& name = c.p.text(6);
    for (int n : {8, 10, 12}) {
        c.p.text(n);
    }
    bool published = c.p.boolean(14);

    const Project* p = nullptr;
    std::string reply;
    if (create) {
        p = &project(c, id);
        reply = p->createReply;
    } else {
        const RelatedFile& f = relatedFile(c, id);
        p = &project(c, f.projectId);
        reply = f.recordReply;
    }
    if (p->closed) {
        c.fail(errors::kRelatedProjectClosed, "The project '" + p->name + "' is closed.");
    }
    // The name is checked after the project, so a closed project is reported even when the name is
    // empty too.
    if (name.empty()) {
        c.fail(errors::kBadRequest, "A related document needs a name.");
    }
    const Upload& u = upload(c, uploadName);
    if (cancels(reply)) {
        return textAnswer(reply);
    }
    Recording r;
    r.operation = c.p.operation();
    r.kind = "relatedFile";
    r.created = create;
    // A new document has no id yet, so 0 is stored as its item id.
    r.itemId = create ? 0 : id;
    r.projectId = p->id;
    r.userId = c.user.id;
    r.name = name;
    r.version.date = nowStamp();
    r.version.uploadName = u.name;
    r.version.author = c.p.text(8);
    r.category = c.p.text(10);
    r.description = c.p.text(12);
    r.version.publish = published ? 1 : 0;
    // The publish choice is kept twice: as 1 or 0 in the version and as the word True or False.
    r.published = published ? "True" : "False";
    r.uploadSize = u.size;
    r.uploadFile = u.file;
    c.state.record(r);
    // An upload always answers the reply. A create answers the reply when there is one, and
    // otherwise the item id the recording holds once record has returned.
    if (!reply.empty() || !create) {
        return textAnswer(reply);
    }
    return textAnswer(num(r.itemId));
}

const std::map<std::string, Operation>& operations() {
    // Built once on first use, and C++ guards the initialisation of a local static, so concurrent
    // first calls share one table. Some functions sit under several names, such as the two
    // related-file lookups that differ only in letter case and the two setting names.
    static const std::map<std::string, Operation> table = {
        {"GetUserID", getUserId},
        {"GetUser", getUser},
        {"IsProjectTeamMember", isProjectTeamMember},
        {"TLXBLL.APPLICATION.GETPROJECTDELIVERABLE", getProjectDeliverable},
        {"TLXBLL.APPLICATION.GETPROJECTACTIVITY", getProjectActivity},
        {"TLXBLL.APPLICATION.CHECKACTIVEWORKFLOWACTIONOWNERPERMISSIONS", checkWorkflowPermission},
        {"TLXBLL.APPLICATION.GETUSERROLES", getUserRoles},
        {"TLXBLL.APPLICATION.CHECKUSERMANAGEACCESS", checkUserManageAccess},
        {"ACTIVITY_API.CACTIVITY.GETMULTIVERSIONDETAILSASXML", getMultiVersionDetails},
        {"TLXBLL.APPLICATION.USERCANUPDATE", userCanUpdate},
        {"TLXBLL.APPLICATION.GETPROJECTGATEDOCUMENT", getProjectGateDocument},
        {"TLXBLL.APPLICATION.GETPROJECTTEAMMEMBERS", getProjectTeamMembers},
        {"WIRO_API.CDeliverable.UploadAndUpdate",
         [](Context& c) { return recordAssignment(c, false); }},
        {"WIRO_API.CActivity.UploadAndUpdate",
         [](Context& c) { return recordAssignment(c, true); }},
        {"WIRO_API.CGateDocument.UploadAndUpdate", recordGateDocument},
        {"TLXBLL.APPLICATION.GetProject", getProject},
        {"TLXBLL.APPLICATION.GetProjectRelatedFile", getProjectRelatedFile},
        {"RELATEDFILE_API.CFilter.GetGroups", getGroups},
        {"TLXBLL.Application.CreateProjectRelatedFile2",
         [](Context& c) { return recordRelatedFile(c, true); }},
        {"TLXBLL.Application.UploadProjectRelatedFile2",
         [](Context& c) { return recordRelatedFile(c, false); }},
        {"TLXBLL.APPLICATION.GETPROJECTRELATEDFILE", getProjectRelatedFile},
        {"WIRO_API.CUser.GetMyAssignmentsAsTree", [](Context& c) { return tree(c, 0); }},
        {"WIRO_API.CUser.GetMyProjectsRelatedFiles", [](Context& c) { return tree(c, 1); }},
        {"WIRO_API.Cuser.GetMyGateDocumentsAsTree", [](Context& c) { return tree(c, 2); }},
        {"TLXBLL.APPLICATION.GetSetIconForWIRO", getIcon},
        {"TLXBLL.APPLICATION.GETCLASSES", getClasses},
        {"IsAutoSetPublishCheckbox", setting},
        {"WIRO_API.CConfig.GetValues", configValues},
        {"MaxFileUploadSize", setting},
        {"UPDATEUSERACCESSLOG", accessLog},
    };
    return table;
}

}  // namespace

// Keeps Answer's default status 200 and plain-text content type.
Answer textAnswer(std::string text) {
    Answer a;
    a.body = std::move(text);
    return a;
}

Answer xmlAnswer(std::string xml) {
    Answer a;
    a.contentType = "text/xml; charset=utf-8";
    a.body = std::move(xml);
    return a;
}

// Errors keep the XML content type so the client can read the error element from a status-500
// answer.
Answer errorAnswer(int number, const std::string& source, const std::string& description) {
    Answer a;
    a.status = 500;
    a.contentType = "text/xml; charset=utf-8";
    a.body = errorElement(number, source, description);
    return a;
}

bool isOperation(const std::string& name) {
    // Uses the same table as runOperation, so any name that answers true here is dispatched there.
    return operations().count(name) != 0;
}

Answer runOperation(State& state, const User& user, const Params& params) {
    auto it = operations().find(params.operation());
    // An unknown name gets no Context, so the error is thrown directly, with the page name rather
    // than an operation as its source.
    if (it == operations().end()) {
        throw ServerError(errors::kBadRequest, "wiro.asp",
                          "Unknown operation '" + params.operation() + "'.");
    }
    // The fixture is taken from the state on every call, so operations see whatever data the state
    // holds now, and recordings go back into that same state.
    Context c{state, state.data(), user, params};
    return it->second(c);
}

}  // namespace testserver
