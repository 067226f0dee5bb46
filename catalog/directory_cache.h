// Inside the directory records module: the cache that spares record reads
// while a new catalog is filled (bitmap of ids in use, first free place of
// the shared probe sequence, the ids of paths noted before the walk by their
// hash, the chain of the last registered path's ancestors). It reads no
// record: directory.cpp confirms what it answers.
#pragma once

#include <stdint.h>

// Counter increments after which the probe sequence repeats itself: the
// candidates 2 * counter + 1 (in 16 bits) have run through every odd id.
constexpr uint16_t directory_retry_limit = 32768;

bool directory_cache_active();
// Drops the cache without releasing it (its heap has gone).
void forget_directory_cache();
bool directory_walk_active();
// True when the bitmap has id in use (only while the cache is active).
bool directory_id_taken(uint16_t id);
// Marks id in use (key 17 was added).
void note_directory_id(uint16_t id);

// A path registered without the walk's knowledge that it is new (before the
// walk, or a missing ancestor): its id noted under the hash of its path.
void note_new_directory(uint16_t hash, uint16_t id);
// The ids noted under hash, one a call: *at starts at 0 and moves on; false
// when there is none left. A path of that hash may have any of them, or none.
bool next_noted_id(uint16_t hash, uint16_t* at, uint16_t* id);
// The id plain probing would give a path of hash that is not registered,
// taken from the bitmap alone. Ends the program when no id is left.
uint16_t first_free_directory_id(uint16_t hash);

// The last registered path and its registered ancestors.
void remember_directory(const char* path, uint16_t id);
bool find_remembered_directory(const char* path, uint16_t* id);
