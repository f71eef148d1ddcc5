#pragma once
// The order in which a traced run of the map tool (strace -f -y: thread id,
// call, descriptors shown with their paths) put a file in place: the file it
// renamed onto the output must have been flushed before the rename, the
// rename must stay within the output's folder (the temporary file lies
// beside the output and is renamed through the folder's descriptor), and
// that folder must be flushed after it. Plain C++; used by the fault suites.

#include "fault_injection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace seedwright::traced {

struct Rename {
    std::size_t line = 0;
    std::string fromFolder, fromName, toFolder, toName;
};

inline std::vector<std::string> lines(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Expects the flush, rename, flush order for the file put at `output`
// (an absolute path) in `trace`.
inline void expectFlushRenameFlush(const std::string& trace, const std::filesystem::path& output) {
    const std::vector<std::string> all = lines(trace);
    static const std::regex renameCall(
        R"re(renameat2?\(\d+<([^>]*)>, "([^"]*)", \d+<([^>]*)>, "([^"]*)".*\) = 0)re");
    std::optional<Rename> found;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::smatch m;
        if (!std::regex_search(all[i], m, renameCall)) continue;
        if (m[4] != output.filename().string() || m[3] != output.parent_path().string()) continue;
        found = Rename{i, m[1], m[2], m[3], m[4]};
    }
    ASSERT_TRUE(found) << "no rename onto " << output << " in\n" << trace;
    EXPECT_EQ(found->fromFolder, found->toFolder) << "the temporary file lies beside the output";
    const std::string part = found->fromFolder + "/" + found->fromName;
    const auto flushOf = [](const std::string& path) {
        return std::regex(R"re((fsync|fdatasync)\(\d+<)re" +
                          std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"re(>\) = 0)re");
    };
    const std::regex partFlush = flushOf(part);
    const std::regex folderFlush = flushOf(found->toFolder);
    bool flushedBefore = false, flushedAfter = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < found->line && std::regex_search(all[i], partFlush)) flushedBefore = true;
        if (i > found->line && std::regex_search(all[i], folderFlush)) flushedAfter = true;
    }
    EXPECT_TRUE(flushedBefore) << part << " was not flushed before its rename\n" << trace;
    EXPECT_TRUE(flushedAfter) << found->toFolder << " was not flushed after the rename\n" << trace;
}

// Runs `program` with `args` in `folder` once under strace and expects its
// success and that order for `output`.
inline void expectFlushRenameFlushOf(const std::filesystem::path& program,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& folder,
                                     const std::filesystem::path& output) {
    test_support::FaultPlan plan;
    plan.program = program;
    plan.args = args;
    plan.folder = folder;
    plan.errors = {{"fsync", "EIO"},
                   {"fdatasync", "EIO"},
                   {"renameat", "EIO"},
                   {"renameat2", "EIO"},
                   {"rename", "EIO"}};
    test_support::ProgramRun run;
    const std::string trace = test_support::TraceRun(plan, run);
    ASSERT_EQ(run.status, 0) << run.err;
    expectFlushRenameFlush(trace, std::filesystem::absolute(folder / output));
}

} // namespace seedwright::traced
