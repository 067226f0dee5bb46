// For host harnesses (tests, tools) that run several programs in one image.
#pragma once

// Returns the engine to its uninitialised state without releasing its
// memory: the program whose heap held it has ended (its memory went with
// it), and the next program starts with an engine of its own.
void engine_forget();
