/*
 * Builds the XML project tree answer for one user from the fixture. Projects come in projectOrder,
 * filtered by membership, class and a case-insensitive name search. Kind 0 nests stages,
 * deliverables and activities, kind 1 lists related files, and any other kind lists gates with
 * their documents. Containers are opened with open and closed by hand, while leaves are written
 * whole with element.
 */
#include <algorithm>
#include <cctype>

#include "tools/testserver/operations.h"
#include "tools/testserver/xml_writer.h"

namespace testserver {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string open(const std::string& name, const Row& attributes) {
    std::string tag = element(name, attributes);
    // This relies on element producing a self-closing tag ending in "/>". Stripping those two
    // characters and adding ">" leaves an opening tag such as <stage phaseid="4" name="X">.
    tag.erase(tag.size() - 2);  // "/>"
    return tag + ">";
}

bool matches(const Project& p, int classId, const std::string& search) {
    // A classId of 0 means any class; the search is a case-insensitive substring test, so "ALP"
    // matches a project named "Alpha Plan".
    if (classId != 0 && p.classId != classId) {
        return false;
    }
    return search.empty() || lower(p.name).find(lower(search)) != std::string::npos;
}

}  // namespace

std::string treeAnswer(const Fixture& fx, const User& user, int kind, int classId,
                       const std::string& search) {
    std::string out = "<projects>";
    for (int pid : fx.projectOrder) {
        const Project& p = fx.projects.at(pid);
        if (!fx.takesPart(p, user.id) || !matches(p, classId, search) ||
            (kind == 2 && p.gateIds.empty())) {
            continue;
        }
        Row attributes;
        // IconSet comes first when present, then pid and name.
        if (!p.omitIconSet) {
            attributes.emplace_back("IconSet", p.iconSet);
        }
        attributes.emplace_back("pid", std::to_string(p.id));
        attributes.emplace_back("name", p.name);
        out += open("project", attributes);
        if (kind == 0) {
            for (int sid : p.stageIds) {
                const Stage& s = fx.stages.at(sid);
                out += open("stage", {{"phaseid", std::to_string(s.id)}, {"name", s.name}});
                for (int did : s.deliverableIds) {
                    const Deliverable& d = fx.deliverables.at(did);
                    out += open("deliverable",
                                {{"deliverableid", std::to_string(d.id)}, {"name", d.name}});
                    for (int aid : d.activityIds) {
                        const Activity& a = fx.activities.at(aid);
                        out += element("activity",
                                       {{"activityid", std::to_string(a.id)}, {"name", a.name}});
                    }
                    out += "</deliverable>";
                }
                out += "</stage>";
            }
        } else if (kind == 1) {
            for (int rid : p.relatedFileIds) {
                const RelatedFile& f = fx.relatedFiles.at(rid);
                out += element("relatedfile", {{"id", std::to_string(f.id)}, {"name", f.name}});
            }
        } else {
            for (int gid : p.gateIds) {
                const Gate& g = fx.gates.at(gid);
                out += open("gate", {{"phaseid", std::to_string(g.id)}, {"name", g.name}});
                for (int docId : g.documentIds) {
                    const GateDocument& doc = fx.gateDocuments.at(docId);
                    out += element("gateDocument", {{"gateDocumentID", std::to_string(doc.id)},
                                                    {"name", doc.name}});
                }
                out += "</gate>";
            }
        }
        out += "</project>";
    }
    out += "</projects>";
    return out;
}

}  // namespace testserver
