#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sync/sync_record.h"

namespace pathwick::sync {

// The named folders that are the same place on every machine under
// different paths ("projects": "~/Projects" here, "D:\\Projects" there). A
// path under one travels relative to it and lands under the same root of
// the machine that reads it.
class PathRoots {
  public:
    PathRoots() = default;
    // Each root's name and folder as the settings give them; "~" at the start
    // stands for `home`. Roots with a name that is not valid, or an empty
    // folder, are left out and named in `refused`.
    PathRoots(const std::vector<std::pair<std::string, std::string>>& roots,
              const std::string& home, std::vector<std::string>* refused = nullptr);

    // How `local` travels: under the longest root that holds it, else as it is.
    TravelPath to_travel(const std::string& local) const;
    // Where a travelling path lands here; nothing when its root is not known
    // on this machine.
    std::optional<std::string> to_local(const TravelPath& path) const;

  private:
    struct Root {
        std::string name;
        std::string folder;  // without separators at its end
    };
    std::vector<Root> roots_;  // longest folder first
};

}  // namespace pathwick::sync
