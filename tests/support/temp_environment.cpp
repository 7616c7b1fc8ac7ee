/*
 * Points the process's environment variables and working directory into a temporary directory, and
 * undoes both on destruction. The constructor makes the directories before it moves in; set()
 * notes each old value before replacing it, and the destructor works from those notes. Two file
 * helpers throw on failure, so a test does not go on with missing data.
 */
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <stdexcept>

namespace pathwick::testing {

TempEnvironment::TempEnvironment() : old_cwd_(QDir::currentPath()) {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary directory");
    for (const QString& path :
         {home(), data_home(), config_home(), work_dir(), root() + "/cache", root() + "/runtime"}) {
        QDir().mkpath(path);
    }
    QFile::setPermissions(root() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("HOME", home());
    set("XDG_DATA_HOME", data_home());
    set("XDG_CONFIG_HOME", config_home());
    set("XDG_CACHE_HOME", root() + "/cache");
    set("XDG_RUNTIME_DIR", root() + "/runtime");
    QDir::setCurrent(work_dir());
}

TempEnvironment::~TempEnvironment() {
    // Leaves the temporary directory first, as dir_ is destroyed after this body has run.
    QDir::setCurrent(old_cwd_);
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.c_str(), *value);
        } else {
            qunsetenv(name.c_str());
        }
    }
}

void TempEnvironment::set(const char* name, const QString& value) {
    // Only the first call for a name saves its value, so a second one cannot overwrite the
    // original. nullopt records that the variable was unset, which differs from empty.
    if (!saved_.count(name)) {
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, value.toUtf8());
}

void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

}  // namespace pathwick::testing
