// pac dump --dot: a B-tree of an engine file as a Graphviz digraph.
#pragma once

#include "engine/check/layout.h"

namespace pac {

// The tree of member (text; null: every tree of the file) of the file name
// whose image is f. Returns pac's exit code (2 for a member it lacks).
int dump_dot(const char* name, const engine_check::image& f, const engine_check::header_block& h, const char* member);

} // namespace pac
