// The directory tree walker: visits every directory below a start directory
// of the current drive, depth first, by changing into each subdirectory and
// back out with "..".
#pragma once

#include <stdint.h>

typedef void (*walk_start_callback)(const char* path);
typedef void (*walk_callback)(const char* name, const char* path);

// Walks from start (a path on the current drive, "\" for the root); every
// callback may be null. on_enter and on_leave get the name field of the
// shared search record and the directory's path, on_file the file's name
// and its directory's path. Returns the result of the change back to the
// directory that was current before (0 = success). Ends the program with
// "can't find %s\n" and exit code 1 when it loses its place in a parent.
int16_t walk_tree(const char* start, walk_start_callback on_start, walk_callback on_file, walk_callback on_enter,
                  walk_callback on_leave);
