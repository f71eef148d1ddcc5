/*
 * Gives a test real folders on disk that are its own: the tree is named after the suite and the
 * test, emptied before the body runs and removed afterwards. The folder names are kept as UTF-8
 * strings, and the helpers turn a folder and a file name back into a path through the host layer.
 * Data goes in and comes out in binary, so a test can compare exact bytes.
 */
#pragma once
// A temporary tree for the map-file core: a working folder and the two game
// folders, with helpers that put, read and list real files.

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace seedwright::testsupport {

class MapsTree : public ::testing::Test {
  protected:
    // A derived fixture that overrides this must call it before using the folder strings, which
    // are empty until then.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               (std::string("seedwright-maps-") + info->test_suite_name() + "-" + info->name());
        // Clears what an interrupted run may have left under the same name, so a listing starts
        // from nothing.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "work");
        std::filesystem::create_directories(root / "Scenarios");
        std::filesystem::create_directories(root / "Saved Games");
        work = host::utf8FromPath(root / "work");
        scenarios = host::utf8FromPath(root / "Scenarios");
        saved = host::utf8FromPath(root / "Saved Games");
    }
    void TearDown() override {
        // Tests may leave files read-only, so the owner's rights are added back before removal.
        // The error code keeps these calls from throwing during teardown.
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    static std::filesystem::path at(const std::string& folder, const std::string& name) {
        return host::pathFromUtf8(host::joinPath(folder, name));
    }
    static void put(const std::string& folder, const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the caller goes on.
        std::ofstream(at(folder, name), std::ios::binary) << bytes;
    }
    static std::string get(const std::string& folder, const std::string& name) {
        std::ifstream in(at(folder, name), std::ios::binary);
        // A missing file reads as an empty string; use has() or listing() to tell it from an empty
        // one.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool has(const std::string& folder, const std::string& name) {
        std::error_code ec;
        // Looks at the entry itself without following links, so a dangling symbolic link still
        // counts as present.
        return std::filesystem::exists(std::filesystem::symlink_status(at(folder, name), ec));
    }
    // Names of every entry of `folder`, sorted, one string.
    static std::string listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(host::pathFromUtf8(folder)))
            names.push_back(host::utf8FromPath(e.path().filename()));
        // Directory iteration has no fixed order; sorting gives a result such as "a.scn b.scn"
        // that can be compared directly.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names)
            out += (out.empty() ? "" : " ") + n;
        return out;
    }

    std::filesystem::path root;
    std::string work, scenarios, saved;
};

} // namespace seedwright::testsupport
