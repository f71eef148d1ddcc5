/*
 * Gives a test an empty real folder at root before its body runs and clears it away afterwards,
 * while the helpers in between put files there and report what the code under test left behind.
 */
#pragma once
// A temporary folder of the host layer's suites, with helpers that write,
// read and list real files in it.

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace seedwright::host_test {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("seedwright-host-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same name can come back in a later run, so leftovers of a broken-off run go first.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ec;
        // Tests take write permission away; it is given back first, since the contents of a locked
        // folder cannot be removed.
        for (auto& entry : fs::recursive_directory_iterator(root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Lists direct children in byte order, capitals before small letters: Target.ees comes before
    // folder.scn.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(host::utf8FromPath(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root;
};

} // namespace seedwright::host_test
