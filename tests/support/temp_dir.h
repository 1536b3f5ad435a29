// temp_dir.h - a temporary folder for one test, removed with everything in it.
//
//   test::TempDir dir;                       // /tmp/quesmar-test-XXXXXX
//   write_file(dir.file("vna.cal"), ...);
//   test::TempDir named("quesmar-cli");      // another prefix, for telling runs apart
//
// The folder is made read-write again before removal, so tests may take permissions away.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test {

struct TempDir {
    std::string path;
    explicit TempDir(const std::string& prefix = "quesmar-test")
    {
        std::string t = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(t.data())) path = t;
    }
    ~TempDir()
    {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace test
