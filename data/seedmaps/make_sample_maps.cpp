// Writes the sample map files the map tool works on into one folder:
//
//   Dunmarrow<H>PM<C>.ini   seed maps for every supported pair of counts
//                           (2 to 8 human slots, 0 to 16 - H computer players)
//   4PGVa.ini, 4P1CGVa.ini, 3PGVa.ini
//                           the three premade maps
//   <stem>.bak              a few Quick Name maps for the demo folder
//
// They are the map tool's own stand-ins (seedwright/core/demodata.h), the
// same the program's demo makes; the game cannot open them.
//
// Usage: make_sample_maps OUTPUT_FOLDER

#include "core/demodata.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_sample_maps OUTPUT_FOLDER\n");
        return 2;
    }
    const auto written =
        seedwright::demo::writeSampleMaps(seedwright::host::pathFromUtf8(argv[1]), true);
    if (!written) {
        std::fprintf(stderr, "make_sample_maps: %s\n", written.reason.c_str());
        return 1;
    }
    return 0;
}
