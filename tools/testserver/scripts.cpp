/*
 * Reads scripted answers from JSON and keeps them in a mutex-guarded list that request handlers
 * consult by target. scriptFromJson rejects unknown keys, wraps library type errors as
 * runtime_error and checks ranges. add appends, take hands out the first match and consumes
 * one-time scripts, clear empties the list and toJson lists what is still pending.
 */
#include "tools/testserver/scripts.h"

#include <stdexcept>

namespace testserver {

Script scriptFromJson(const nlohmann::json& j) {
    if (!j.is_object()) {
        throw std::runtime_error("a script must be an object");
    }
    // Unknown keys are refused up front, so a misspelt key such as "delay" fails instead of being
    // ignored.
    for (const auto& item : j.items()) {
        const std::string& k = item.key();
        if (k != "target" && k != "status" && k != "body" && k != "contentType" && k != "delayMs" &&
            k != "drop" && k != "once") {
            throw std::runtime_error("unknown script key \"" + k + "\"");
        }
    }
    Script s;
    try {
        s.target = j.at("target").get<std::string>();
        if (j.contains("status")) {
            s.status = j["status"].get<int>();
            if (*s.status < 100 || *s.status > 599) {
                throw std::runtime_error("\"status\" must lie between 100 and 599");
            }
        }
        if (j.contains("body")) {
            s.body = j["body"].get<std::string>();
        }
        // value() supplies the defaults for absent keys but still throws a type error for a
        // present key of the wrong type, which the catch below turns into "bad script: ...".
        s.contentType = j.value("contentType", "");
        s.delayMs = j.value("delayMs", 0);
        s.drop = j.value("drop", false);
        s.once = j.value("once", true);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("bad script: ") + e.what());
    }
    if (s.target.empty()) {
        throw std::runtime_error("a script needs a \"target\"");
    }
    if (s.delayMs < 0) {
        throw std::runtime_error("\"delayMs\" must not be negative");
    }
    return s;
}

void Scripts::add(Script script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
}

std::optional<Script> Scripts::take(const std::string& target) {
    std::lock_guard lock(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        // Scripts are searched in the order added, so an earlier "*" script takes precedence over
        // a later one for this exact target.
        if (it->target == target || it->target == "*") {
            Script s = *it;
            // A script with once false is copied out but stays in place, answering every later
            // matching request until clear.
            if (s.once) {
                scripts_.erase(it);
            }
            return s;
        }
    }
    return std::nullopt;
}

void Scripts::clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

nlohmann::json Scripts::toJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : scripts_) {
        nlohmann::json j = {
            {"target", s.target}, {"delayMs", s.delayMs}, {"drop", s.drop}, {"once", s.once}};
        if (s.status) {
            j["status"] = *s.status;
        }
        if (s.body) {
            j["body"] = *s.body;
        }
        if (!s.contentType.empty()) {
            j["contentType"] = s.contentType;
        }
        list.push_back(j);
    }
    return list;
}

}  // namespace testserver
