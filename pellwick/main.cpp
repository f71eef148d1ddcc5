// pellwick: the Dunmarrow file decompressor (PK01 container, implode stream).
#include "command_line.h"

#include <cstdio>

int main(int argc, char** argv) {
    return pellwick::RunPellwick(argc, argv, stdout, stderr);
}
