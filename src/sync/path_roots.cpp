/*
 * Turns local paths into a root name plus a relative path with forward slashes, and back again.
 * The constructor cleans and orders the roots once, and both directions then take the first root
 * that fits. Matching goes character by character through same_name_char, which holds the
 * differences between platforms.
 */
#include "sync/path_roots.h"

#include <algorithm>

namespace pathwick::sync {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool is_separator(char c) {
    return c == '\\' || c == '/';
}
bool same_name_char(char a, char b) {
    if (is_separator(a) && is_separator(b)) return true;
    // Only A to Z are folded, so "C:/Work" matches "c:\work" while letters outside ASCII must
    // match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}
#else
constexpr char kSeparator = '/';
bool is_separator(char c) {
    return c == '/';
}
bool same_name_char(char a, char b) {
    return a == b;
}
#endif

}  // namespace

PathRoots::PathRoots(const std::vector<std::pair<std::string, std::string>>& roots,
                     const std::string& home, std::vector<std::string>* refused) {
    for (const auto& [name, folder_text] : roots) {
        std::string folder = folder_text;
        // "~" and "~/Projects" are expanded, but "~bob/x" stays as written.
        if (folder == "~" || (folder.size() > 1 && folder[0] == '~' && is_separator(folder[1])))
            folder = home + folder.substr(1);
        while (folder.size() > 1 && is_separator(folder.back())) folder.pop_back();
        if (!valid_root_name(name) || folder.empty() || folder.find('\0') != std::string::npos) {
            if (refused) refused->push_back(name);
            continue;
        }
        roots_.push_back({name, folder});
    }
    // Longest first lets a nested root win over the one around it; equal lengths keep the order of
    // the settings.
    std::stable_sort(roots_.begin(), roots_.end(), [](const Root& a, const Root& b) {
        return a.folder.size() > b.folder.size();
    });
}

TravelPath PathRoots::to_travel(const std::string& local) const {
    for (const Root& root : roots_) {
        const std::string& f = root.folder;
        if (local.size() < f.size()) continue;
        if (!std::equal(f.begin(), f.end(), local.begin(), same_name_char)) continue;
        if (local.size() == f.size()) return {root.name, ""};
        // The match must end at a separator: root "/a/proj" does not hold "/a/project/x". A root
        // such as "/" ends with its own separator, so nothing more is skipped after it.
        if (!is_separator(local[f.size()]) && !is_separator(f.back())) continue;
        std::string relative = local.substr(f.size() + (is_separator(f.back()) ? 0 : 1));
        std::replace(relative.begin(), relative.end(), kSeparator, '/');
        // A path that could not land as it left (doubled separators, "..")
        // travels as it is.
        if (!valid_relative_path(relative)) break;
        return {root.name, relative};
    }
    return {"", local};
}

std::optional<std::string> PathRoots::to_local(const TravelPath& path) const {
    if (path.root.empty()) return path.path;
    for (const Root& root : roots_) {
        if (root.name != path.root) continue;
        if (path.path.empty()) return root.folder;
        std::string relative = path.path;
        std::replace(relative.begin(), relative.end(), '/', kSeparator);
        return is_separator(root.folder.back()) ? root.folder + relative
                                                : root.folder + kSeparator + relative;
    }
    return std::nullopt;
}

}  // namespace pathwick::sync
