#pragma once

// The main of a test that runs framework code: GoogleTest, then (for a test whose cases open
// sockets) the refusal to run outside the private test network, then the framework's set-up for
// the whole run.
int runJuceTests (int argc, char** argv, bool insideTestNetwork);
