// Diff.cpp - comparing two stages, file by file and part by part.
#include "Diff.h"

#include "Archive.h"
#include "Json.h"
#include "Locations.h"
#include "Report.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The files and links of a stage, by path.
bool stageFiles(const std::string& stage, std::map<std::string, StageEntry>& files, std::string& why)
{
    std::vector<StageEntry> entries;
    if (!collectStage(stage, entries, why))
        return false;
    for (StageEntry& entry : entries) {
        // Folders are dropped, so a folder that appears or disappears without any file or link in
        // it makes no difference.
        if (entry.kind != StageEntry::FOLDER)
            files.emplace(entry.path, std::move(entry));
    }
    return true;
}

bool sameContents(const StageEntry& a, const StageEntry& b)
{
    // Fields that a kind doesn't use keep their defaults, so one expression serves files and links
    // alike. The executable flag takes no part: a file whose mode alone differs counts as the
    // same.
    return a.kind == b.kind && a.size == b.size && a.sha256 == b.sha256 && a.linkTarget == b.linkTarget;
}

uint64_t sizeOf(const StageEntry& entry)
{
    // A link's size field stays 0, so the length of its target is given instead: 9 for
    // "../a.html".
    return entry.kind == StageEntry::LINK ? entry.linkTarget.size() : entry.size;
}

}  // namespace

// Renames are found first, because the passes for added and removed files leave out the paths they
// cover. Results are appended, so diff should come in empty.
bool diffStages(const std::string& pkgDir, StageDiff& diff, std::string& why)
{
    std::map<std::string, StageEntry> saved, scratch;
    if (!stageFiles(joinPath(pkgDir, "stage"), saved, why)
        || !stageFiles(joinPath(pkgDir, ".scratch/stage"), scratch, why))
        return false;

    // A renamed file's old path is not removed and its new one not added.
    std::set<std::string> renamedFrom, renamedTo;
    const std::map<std::string, std::string> before = savedOutputs(joinPath(pkgDir, ".src")).byUrl;
    for (const auto& [url, to] : savedOutputs(joinPath(pkgDir, ".scratch/.src")).byUrl) {
        const auto found = before.find(url);
        // A rename needs a URL known to both reports, two different paths, and both paths present
        // in their stages. If a URL moved from a.html to b.html, the pair (a.html, b.html) is
        // recorded, then b.html is not added and a.html not removed.
        if (found == before.end() || found->second == to || !saved.count(found->second) || !scratch.count(to))
            continue;
        diff.renamed.emplace_back(found->second, to);
        renamedFrom.insert(found->second);
        renamedTo.insert(to);
    }
    // The pairs were found in URL order; this puts them in order of old path, then new path.
    std::sort(diff.renamed.begin(), diff.renamed.end());

    for (const auto& [path, entry] : scratch) {
        // A rename's new path that also existed in the saved stage is compared here like any
        // other, so it can be listed as changed too.
        const auto old = saved.find(path);
        if (old == saved.end()) {
            if (!renamedTo.count(path))
                diff.added.push_back({path, sizeOf(entry)});
        } else if (!sameContents(old->second, entry)) {
            diff.changed.push_back({path, sizeOf(entry)});
        }
    }
    for (const auto& [path, entry] : saved) {
        // An old path that another file has taken over is still in scratch, so it was compared
        // above and is not removed.
        if (!scratch.count(path) && !renamedFrom.count(path))
            diff.removed.push_back(path);
    }
    return true;
}

std::string diffText(const StageDiff& diff)
{
    // The path is kept beside its line as the sort key, since the lines themselves begin with the
    // kind of change. A rename is sorted by its old path.
    std::vector<std::pair<std::string, std::string>> lines;  // path, line
    for (const StageDiff::File& file : diff.added)
        lines.emplace_back(file.path, "added " + file.path + " (" + std::to_string(file.size) + " bytes)");
    for (const StageDiff::File& file : diff.changed)
        lines.emplace_back(file.path, "changed " + file.path + " (" + std::to_string(file.size) + " bytes)");
    for (const auto& [from, to] : diff.renamed)
        lines.emplace_back(from, "renamed " + from + " -> " + to);
    for (const std::string& path : diff.removed)
        lines.emplace_back(path, "removed " + path);
    // The sort must be stable: lines of the same path then stay in the order added, changed,
    // renamed, removed.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& line : lines)
        text += line.second + "\n";
    // The counts are written even when nothing differs, so the text is never empty.
    text += std::to_string(diff.added.size()) + " added, " + std::to_string(diff.changed.size()) + " changed, "
            + std::to_string(diff.renamed.size()) + " renamed, " + std::to_string(diff.removed.size())
            + " removed\n";
    return text;
}

std::string diffJson(const StageDiff& diff)
{
    // Each array is created up front so that its key is present even when it has no elements.
    Json json = {{"added", Json::array()}, {"changed", Json::array()}, {"renamed", Json::array()},
                 {"removed", diff.removed}};
    for (const StageDiff::File& file : diff.added)
        json["added"].push_back({{"path", file.path}, {"size", file.size}});
    for (const StageDiff::File& file : diff.changed)
        json["changed"].push_back({{"path", file.path}, {"size", file.size}});
    for (const auto& [from, to] : diff.renamed)
        json["renamed"].push_back({{"from", from}, {"to", to}});
    return jsonText(json, {"/added/*", "/changed/*", "/renamed/*"});
}
