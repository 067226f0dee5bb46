// pac's catalog subcommands: a simulated PC whose drive C is the catalog
// directory, and the catalog files opened in the engine on it.
#pragma once

#include <functional>
#include <string>

namespace pac {

// Runs fn as a program on a PC whose drive C is dir, with the eight catalog
// files open under their numbers. Returns the run's exit code (an engine
// error ends it through the catalog's report with 5); 2 when dir is not a
// directory or a file does not open.
int with_catalog(const std::string& dir, const char* command, const std::function<void()>& fn);

} // namespace pac
