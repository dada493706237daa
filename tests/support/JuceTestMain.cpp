/*
 * Runs the framework tests without requiring the private test network.
 */
#include "JuceTestRun.h"

int main (int argc, char** argv)
{
    return runJuceTests (argc, argv, false);
}
