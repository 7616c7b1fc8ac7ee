#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

namespace pathwick::testing {

// Gives a test its own HOME, XDG directories and working directory, and puts
// everything back when it ends. The real user's files are never touched.
class TempEnvironment {
  public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const { return root() + "/home"; }
    QString data_home() const { return root() + "/data"; }
    QString config_home() const { return root() + "/config"; }
    QString work_dir() const { return root() + "/work"; }
    // Where the program keeps its database under this environment.
    QString db_path() const { return data_home() + "/Tessilune/pathwick/pathwick.db"; }
    QString settings_path() const { return work_dir() + "/pathwick_settings.json"; }

  private:
    void set(const char* name, const QString& value);

    QTemporaryDir dir_;
    QString old_cwd_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// Writes `bytes` to `path`, creating parent directories.
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

}  // namespace pathwick::testing
