// Starting pellwick as a player would: without the capabilities that let
// root ignore file permissions, so that a read-only file is read-only to it
// (as root through setpriv, the way cmake/wine-run.sh starts the Windows
// pass's programs). Elsewhere and for other users a plain run.
#pragma once

#include "program_run.h"

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pellwick_test {

inline test_support::ProgramRun RunAsPlayer(const std::filesystem::path& program,
                                            const std::vector<std::string>& args,
                                            const std::filesystem::path& folder) {
#ifndef _WIN32
    const std::filesystem::path setpriv = "/usr/bin/setpriv";
    if (::geteuid() == 0 && std::filesystem::exists(setpriv)) {
        const std::string caps = "-dac_override,-dac_read_search,-fowner";
        std::vector<std::string> all{"--inh-caps=" + caps, "--bounding-set=" + caps,
                                     program.string()};
        all.insert(all.end(), args.begin(), args.end());
        return test_support::RunProgram(setpriv, all, folder);
    }
#endif
    return test_support::RunProgram(program, args, folder);
}

} // namespace pellwick_test
