// The permission rules of the deliverable-or-activity dialog: whether the user may upload a
// new version of the loaded deliverable or activity, and if not, why.
//
// The dialog reads the facts from the server while it loads and hands them here; the rules
// that look at ownership may need more of the server (the owner of an activity's deliverable,
// the user's roles and manage access), which they ask for through AssignmentQueries only when
// they come to it, in that order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wiro {

struct AssignmentFacts {
    bool IsActivity = false;
    // Common columns of the item's row.
    bool Closed = false;
    bool StageLocked = false;
    bool OnlineForm = false;  // "IsWebDoc"
    bool ReAuthentication = false;
    bool EnRoute = false;
    int32_t RoutingType = 0;
    int32_t StatusCode = 0;
    // Workflow.
    int32_t DeliverableState = 0;
    int32_t ActivityState = 0;  // 0 for a deliverable
    bool WorkflowRequiresActivities = false;
    int32_t DeliverablePermission = 0;  // the workflow action permission answers
    int32_t ActivityPermission = 0;
    // People.
    bool TeamMember = false;
    int32_t UserID = 0;
    int32_t OwnerID = 0;
    std::string OwnerName;
    int32_t TeamLeaderID = 0;
};

// The words the refusal texts are made of (the server's custom names).
struct AssignmentWords {
    std::string Product;      // "Vantora"
    std::string Stage;        // "Stage"
    std::string Deliverable;  // "Deliverable"
    std::string Item;         // the item word of the loaded target
};

// What the ownership rules may ask the server, each at most once.
struct AssignmentQueries {
    // The owner id of the activity's deliverable.
    std::function<int32_t()> ParentDeliverableOwner;
    // The user holds role "1" and that role manages the project.
    std::function<bool()> ManagesProject;
};

// The refusal text, or nothing when the upload is allowed. Query errors reach the caller.
std::optional<std::string> CheckAssignmentRules(const AssignmentFacts& f, const AssignmentWords& w,
                                                const AssignmentQueries& q);

}  // namespace wiro
