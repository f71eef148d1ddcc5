/*
 * Turns the folder arguments into one FolderRun and returns that run's result as the exit status.
 * A parse problem ends the call before a FolderRun is built.
 */
#include "folder_mode.h"

#include "command_line.h"
#include "folder_run.h"
#include "hostfile.h"
#include "texts.h"

#include <string>

namespace pellwick {

int RunFolderCommand(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                     bool errIsTerminal) {
    std::fputs(kBanner, out);
    FolderOptions options;
    std::string problem;
    if (!ParseFolderOptions(argc, argv, options, problem)) {
        std::fputs(kFolderUsage, out);
        std::fflush(out);
        std::fprintf(err, "pellwick: %s\n", problem.c_str());
        std::fflush(err);
        return kExitUsage;
    }
    std::fprintf(out, "Decoding the folder %s into %s\n\n", options.inDir.c_str(),
                 options.outDir.c_str());
    // Buffered text goes out before the run starts, so the banner and this line precede whatever
    // the run prints on err.
    std::fflush(out);
    FolderRun run(options, HostFolderPath(options.inDir.c_str()),
                  HostFolderPath(options.outDir.c_str()), out, err, errIsTerminal);
    return run.Run();
}

} // namespace pellwick
