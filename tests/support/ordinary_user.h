#pragma once

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pathwick::testkit {

// File modes mean nothing to root: a check of what a read-only file or folder
// does runs under an ordinary user's effective ids (nobody's), on files that
// user is given, and goes back to root after. Nothing changes when the tests
// do not run as root.
class AsOrdinaryUser {
  public:
    static constexpr uid_t kNobody = 65534;

    // `home` is the test's temporary folder, which the user must be able to
    // pass through; `owned` become the user's.
    AsOrdinaryUser(const std::filesystem::path& home,
                   const std::vector<std::filesystem::path>& owned) {
        if (geteuid() != 0) return;
        check(chmod(home.c_str(), 0711), "chmod");
        for (const auto& path : owned) check(lchown(path.c_str(), kNobody, kNobody), "lchown");
        check(setegid(kNobody), "setegid");
        check(seteuid(kNobody), "seteuid");
        switched_ = true;
    }
    ~AsOrdinaryUser() {
        if (!switched_) return;
        if (seteuid(0) != 0 || setegid(0) != 0) std::perror("going back to root");
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

  private:
    static void check(int result, const char* what) {
        if (result != 0) throw std::system_error(errno, std::generic_category(), what);
    }

    bool switched_ = false;
};

}  // namespace pathwick::testkit

#endif
