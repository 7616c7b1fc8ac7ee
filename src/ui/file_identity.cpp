/*
 * Finds where a moved file or folder now is by comparing identities read from disk. The search
 * starts at the nearest folder above the old path that still exists, then goes on from that
 * folder's parent. Both walks share one entry budget and one set of listed folders, and the first
 * entry with an equal identity ends the search.
 */
#include "ui/file_identity.h"

#include <QSet>
#include <deque>
#include <utility>
#include <vector>

#include "ui/file_listing.h"
#include "ui/path_text.h"

namespace pathwick {
namespace {

// The folder above `path` that exists, nearest first; nothing at the root.
std::optional<QString> nearest_existing_folder(const QString& path) {
    QString folder = containing_folder(path);
    while (true) {
        const FileState state = file_state(folder);
        if (state.is_dir) return folder;
        const QString above = containing_folder(folder);
        if (above == folder) return std::nullopt;
        folder = above;
    }
}

bool may_be(const FolderEntry& entry, const FileIdentity& identity) {
    if (entry.is_link || entry.is_dir != identity.is_dir) return false;
    // Folders, and files whose times are unknown, pass on kind alone; the identity comparison in
    // find_moved settles them.
    if (identity.is_dir || !entry.times_known) return true;
    return entry.size == identity.size && entry.modified_ns == identity.modified_ns;
}

}  // namespace

std::optional<FileIdentity> identity_at(const QString& path) {
    return identity_of_handle_at(path);
}

std::optional<QString> find_moved(const QString& old_path, const FileIdentity& identity,
                                  std::size_t most_entries) {
    const std::optional<QString> start = nearest_existing_folder(old_path);
    if (!start) return std::nullopt;
    std::vector<QString> roots{*start};
    if (const QString parent = containing_folder(*start); parent != *start) roots.push_back(parent);
    std::size_t looked_at = 0;
    QSet<QString> listed;
    for (const QString& root : roots) {
        // Breadth first: the nearest names are looked at before the budget ends.
        std::deque<std::pair<QString, int>> folders{{root, 0}};
        while (!folders.empty() && looked_at < most_entries) {
            const auto [folder, depth] = folders.front();
            folders.pop_front();
            // The second root is the parent of the first, so its walk meets that folder again;
            // skipping it saves the budget.
            if (listed.contains(folder)) continue;
            listed.insert(folder);
            for (const FolderEntry& entry : entries_of(folder, most_entries - looked_at)) {
                ++looked_at;
                if (may_be(entry, identity) && entry.path != old_path) {
                    const auto found = identity_of_handle_at(entry.path);
                    if (found && *found == identity) return entry.path;
                }
                // With a limit of 2, folders at depth 2 are still listed but their subfolders are
                // not entered.
                if (!entry.is_dir || entry.is_link || depth + 1 > kMovedSearchDepth) continue;
                if (!may_hold(entry.path, identity)) continue;
                folders.emplace_back(entry.path, depth + 1);
            }
        }
    }
    return std::nullopt;
}

}  // namespace pathwick
