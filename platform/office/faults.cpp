/*
 * Records each member call passed to Check and raises planned errors. Each member name keeps a
 * queue of plans. The front plan either counts down its skips, fires once and is removed, or fires
 * on every call until Clear.
 */
#include "platform/office/simulated.h"

#include "platform/com/error.h"

namespace office {

void Faults::FailNext(const std::string& member, int32_t number, int skip,
                      std::string description) {
    plans_[member].push_back({number, skip, false, std::move(description)});
}

void Faults::FailAlways(const std::string& member, int32_t number, std::string description) {
    plans_[member].push_back({number, 0, true, std::move(description)});
}

void Faults::Clear() {
    plans_.clear();
}

int Faults::CountOf(const std::string& member) const {
    int n = 0;
    for (const auto& c : calls_)
        if (c == member)
            ++n;
    return n;
}

void Faults::Check(const std::string& member, const std::string& source) {
    calls_.push_back(member);
    auto dot = member.rfind('.');
    std::string bare = dot == std::string::npos ? member : member.substr(dot + 1);
    // The full name is tried before the part after its last dot, so a call on "Document.Save" also
    // meets a plan filed under "Save".
    std::vector<std::string> keys{member};
    if (bare != member)
        keys.push_back(bare);
    for (const std::string& key : keys) {
        auto it = plans_.find(key);
        if (it == plans_.end() || it->second.empty())
            continue;
        Plan& plan = it->second.front();
        if (plan.skip > 0) {
            --plan.skip;
            continue;
        }
        // Copied before the erase, which would destroy the plan that com::Raise still reads.
        Plan fired = plan;
        if (!fired.always)
            it->second.erase(it->second.begin());
        com::Raise(fired.number, source, fired.description);
    }
}

}  // namespace office
