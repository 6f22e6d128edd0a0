/*
 * Hands the command line to wizardMain and exits with its result.
 */
#include "wizard/ProcessEntry.h"

int main(int argc, char **argv)
{
    return wizardMain(argc, argv);
}
