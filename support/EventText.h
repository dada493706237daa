#pragma once

#include <string>

// The device emulator writes a value that could break its one-line events (a space, a quote, a
// byte outside printable ASCII) as %XX; this turns such a value back into its bytes. A '%' not
// followed by two hex digits stays as it is.
std::string decodeEventValue (const std::string& value);
