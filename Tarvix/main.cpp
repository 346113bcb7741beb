/*
 * Passes the command line to runTarvix and returns its result as the program's exit code.
 */
#include "TarvixProgram.h"

int main(int argc, char *argv[])
{
    return runTarvix(argc, argv);
}
