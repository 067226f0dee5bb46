// Directory records of the catalog: each directory path has a 16-bit id (its
// hash unless taken, then the next free id of the probe sequence), one record
// in AVPA.PAC, key 17 (id) and key 18 (parent id, leaf name, id) in AVNX.PAC.
#pragma once

#include <stdint.h>

constexpr uint16_t directory_hash_modulus = 65521;

// The hash of a path text: h = 2h + byte (bytes signed) in 32 bits, a
// negative h loses its top bit and gains 1; the result is h mod 65521 as a
// 16-bit pattern (in the one case where h ends as 0x80000000 the remainder
// is -32873, which gives 32663).
uint16_t directory_hash(const char* path);

// The candidate that follows id in the probe sequence: a nonzero id doubles
// in 16 bits and is reduced mod 65521; after 0 the retry counter grows and
// the candidate is 2 * counter + 1 (in 16 bits).
uint16_t next_directory_candidate(uint16_t id, uint16_t* retry_counter);

// The id of path, creating its record and keys (and those of its missing
// ancestors) when it is new. Engine failures end the program through
// report_engine_error; so does a catalog without a free id left.
uint16_t register_directory(const char* path);
// The id of path, or 0 when it is not registered. Never writes.
uint16_t find_directory(const char* path);
// The path of id (in the module's record buffer, valid until the next call
// of this module), or null when no directory has that id.
const char* directory_path(uint16_t id);

// The directory cache keeps registration fast while a whole drive is registered into
// a new, empty catalog: a bitmap of the ids in use (8 KiB) and where the
// shared part of the probe sequence has its first free id. Nothing on disk
// changes; ids are those plain probing gives. Returns false (and registration
// stays plain) when the memory cannot be had. Call before the first
// registration of a new catalog.
bool begin_directory_cache();
// Whether begin_directory_cache takes its memory (on unless a harness
// compares with plain probing).
extern bool directory_cache_enabled;
// Releases that memory; registration is plain probing again.
void end_directory_cache();
// Brackets a walk of the drive: between the two calls every path handed to
// register_directory that was not registered before the walk began is taken
// to be new (a walk meets each directory once), so telling it apart needs no
// record read. The parent of such a path is the path or an ancestor of the
// path registered just before it.
void begin_directory_walk();
void end_directory_walk();

// Counters of the module's engine traffic, for benchmarks and tests.
struct directory_stats {
    uint32_t record_reads; // read_variable_record calls while probing
    uint32_t key_lookups;  // find_key calls on key 17 while probing
};
extern directory_stats directory_counters;
