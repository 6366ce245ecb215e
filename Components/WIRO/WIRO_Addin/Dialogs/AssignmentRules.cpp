#include "Dialogs/AssignmentRules.h"

#include "Dialogs/DialogText.h"
#include "Dialogs/SaveDialogSteps.h"

namespace wiro {

namespace {

// The status codes, workflow states and permission answer the rules compare with.
const int32_t kApproved = 1;     // status: routed and approved (also: marked completed)
const int32_t kBeingRouted = 6;  // status: currently being routed
const int32_t kInWorkflow = 1;   // workflow state: a workflow is running
const int32_t kWorkflowDone = 3;
const int32_t kActionOwner = 2;  // the user may act in the running workflow

}  // namespace

std::optional<std::string> CheckAssignmentRules(const AssignmentFacts& f, const AssignmentWords& w,
                                                const AssignmentQueries& q) {
    const std::string start = RefusalStart(w.Product);
    const bool deliverable = !f.IsActivity;
    // The deliverable's workflow does not hold the activity back.
    const bool deliverableLetsGo =
        f.DeliverableState != kInWorkflow || f.DeliverablePermission == kActionOwner;

    if (f.Closed)
        return start + " because the project is closed.";
    if (f.StageLocked)
        return start + ReplaceAll(" because the project Stage is locked.", "Stage", w.Stage);
    if (f.OnlineForm)
        return start + " because this is the wrong document type; an online form is required.";
    if (f.ReAuthentication) {
        std::string text =
            "Documents that require user re-authentication for creating new versions must be "
            "uploaded using the Deliverable detail page in Vantora.";
        return ReplaceAll(ReplaceAll(text, "Deliverable", w.Deliverable), "Vantora", w.Product);
    }
    if (f.RoutingType > 1 && f.EnRoute) {
        if (f.StatusCode == kApproved)
            return start + " because the document was routed and approved.";
        if (f.StatusCode == kBeingRouted)
            return start + " because the document is currently being routed.";
        return std::nullopt;
    }
    if (f.IsActivity && f.DeliverableState == kInWorkflow && f.WorkflowRequiresActivities)
        return start + " because the deliverable workflow is in progress";
    if (deliverable && f.DeliverableState == kWorkflowDone)
        return start + " because the document was routed and approved.";
    if (f.IsActivity && f.ActivityState == kWorkflowDone && deliverableLetsGo)
        return start + " because the document was routed and approved.";
    const std::string noWorkflowRight = start +
                                        " because you do not have permission to modify this " +
                                        w.Item + " during workflow.";
    if (deliverable && f.DeliverableState == kInWorkflow && f.DeliverablePermission != kActionOwner)
        return noWorkflowRight;
    if (f.IsActivity && f.ActivityState == kInWorkflow && f.ActivityPermission != kActionOwner &&
        deliverableLetsGo)
        return noWorkflowRight;
    if (f.ActivityState != kInWorkflow && f.DeliverableState != kInWorkflow && !f.TeamMember)
        return start + " because you are not a project team member.";
    if (f.DeliverableState == kInWorkflow || f.ActivityState == kInWorkflow)
        return std::nullopt;  // the workflow permission decided; ownership does not count
    if (f.OwnerID == f.UserID)
        return std::nullopt;
    if (f.OwnerID != 0)
        return start + " because the " + w.Item + " is owned by " + f.OwnerName + ".";

    // Nobody owns the item: an activity goes by its deliverable's owner, then the team leader,
    // then a managing role.
    std::string refusal = start + " because you do not own this " + w.Item + ".";
    if (f.IsActivity) {
        refusal = start + " because the " + w.Item + " has no owner.";
        int32_t parentOwner = q.ParentDeliverableOwner();
        if (parentOwner == f.UserID)
            return std::nullopt;
        if (parentOwner != 0)
            return refusal;
    }
    if (f.TeamLeaderID == f.UserID)
        return std::nullopt;
    if (f.TeamLeaderID != 0)
        return refusal;
    if (q.ManagesProject())
        return std::nullopt;
    return refusal;
}

}  // namespace wiro
