// pellwick: the Dunmarrow file decompressor (Parts 6.1 and 6.2).
#include "command_line.h"

#include <cstdio>

int main(int argc, char** argv) {
    return pellwick::RunPellwick(argc, argv, stdout, stderr);
}
