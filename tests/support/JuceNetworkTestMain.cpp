#include "JuceTestRun.h"

// Every case of such a test opens sockets: it runs only inside the private test network.
int main (int argc, char** argv)
{
    return runJuceTests (argc, argv, true);
}
