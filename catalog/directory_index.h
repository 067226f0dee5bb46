// Inside the directory records module: the memory that spares record reads
// while a new catalog is filled (bitmap of ids in use, first free place of
// the shared probe sequence, paths noted before the walk, the chain of the
// last registered path's ancestors).
#pragma once

#include <stdint.h>

// Counter increments after which the probe sequence repeats itself: the
// candidates 2 * counter + 1 (in 16 bits) have run through every odd id.
constexpr uint16_t directory_retry_limit = 32768;

bool directory_index_active();
// Drops the index without releasing it (its heap has gone).
void forget_directory_index();
bool directory_walk_active();
// True when the bitmap has id in use (only while the index is active).
bool directory_id_taken(uint16_t id);
// Marks id in use (key 17 was added).
void note_directory_id(uint16_t id);

// A path registered without the walk's knowledge that it is new (before the
// walk, or a missing ancestor): noted with its id and hash.
void note_new_directory(const char* path, uint16_t id);
// True with the id when path is one of the noted paths (compared by hash,
// then by its record).
bool find_noted_directory(const char* path, uint16_t* id);
// The id plain probing would give a path that is not registered, taken from
// the bitmap alone. Ends the program when no id is left.
uint16_t first_free_directory_id(const char* path);

// The last registered path and its registered ancestors.
void remember_directory(const char* path, uint16_t id);
bool find_remembered_directory(const char* path, uint16_t* id);
