/*
 * Runs the linked tests through runRhiTests, without a beforeApp hook.
 */
#include "RhiFixture.h"

int main(int argc, char** argv)
{
    return runRhiTests(argc, argv);
}
