#include "app/process/private_runtime_folder.h"

#include <QDir>

namespace pathwick {

// Windows' temporary folder is the user's own.
RuntimeFolder private_runtime_folder() {
    return {QDir::tempPath().toStdString(), {}};
}

std::string not_owned_by_user(const std::string&) {
    return {};
}

}  // namespace pathwick
