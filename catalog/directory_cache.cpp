// The directory cache of a new catalog: which ids are in use (8 KiB bitmap),
// the first counter of the shared probe sequence whose chain may still hold
// a free id, the ids of the few paths registered before the walk, and the
// chain of ancestors of the path registered last. Nothing here reads or
// changes a file.
#include "catalog/directory_cache.h"

#include "catalog/directory.h"
#include "catalog/layout.h"
#include "catalog/report.h"
#include "platform/backend.h"
#include "platform/runtime.h"

namespace {

constexpr uint32_t bitmap_bytes = 65536 / 8;
constexpr uint16_t noted_max = 32; // paths registered outside the walk
constexpr uint16_t chain_max = 64; // ancestors of a 127-character path, root included

uint8_t* id_bitmap;          // bit id set: a key 17 holds id
uint16_t global_counter = 1; // chains of smaller counters are wholly in use
bool walk_active;

struct noted_directory {
    uint16_t id;   // its directory id
    uint16_t hash; // directory_hash of its path
};
noted_directory noted[noted_max];
uint16_t noted_count;
bool noted_overflow; // more paths than noted_max: the walk probes plainly

char chain_path[directory_path_max + 1]; // the path registered last
uint16_t chain_length[chain_max];        // length of each cached prefix of chain_path
uint16_t chain_id[chain_max];            // its id
uint16_t chain_depth;

uint16_t double_id(uint16_t id)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(id << 1) % directory_hash_modulus);
}

// The first id of the chain from start (down to 0) not in use, or false.
bool free_in_chain(uint16_t start, uint16_t* id)
{
    for (uint16_t x = start;; x = double_id(x)) {
        if (!directory_id_taken(x)) {
            *id = x;
            return true;
        }
        if (x == 0)
            return false;
    }
}

} // namespace

bool directory_cache_enabled = true;

bool begin_directory_cache()
{
    if (!directory_cache_enabled)
        return false;
    if (id_bitmap == nullptr)
        id_bitmap = static_cast<uint8_t*>(mem_alloc(bitmap_bytes));
    if (id_bitmap == nullptr)
        return false;
    memset(id_bitmap, 0, bitmap_bytes);
    global_counter = 1;
    noted_count = 0;
    noted_overflow = false;
    chain_depth = 0;
    walk_active = false;
    return true;
}

void end_directory_cache()
{
    if (id_bitmap != nullptr)
        mem_free(id_bitmap);
    id_bitmap = nullptr;
    walk_active = false;
    chain_depth = 0;
}

void forget_directory_cache()
{
    id_bitmap = nullptr;
    walk_active = false;
    chain_depth = 0;
    noted_count = 0;
}

void begin_directory_walk() { walk_active = id_bitmap != nullptr; }
void end_directory_walk() { walk_active = false; }

bool directory_cache_active() { return id_bitmap != nullptr; }
bool directory_walk_active() { return walk_active && !noted_overflow; }

bool directory_id_taken(uint16_t id) { return (id_bitmap[id >> 3] >> (id & 7)) & 1; }

void note_directory_id(uint16_t id)
{
    if (id_bitmap != nullptr)
        id_bitmap[id >> 3] = static_cast<uint8_t>(id_bitmap[id >> 3] | (1u << (id & 7)));
}

void note_new_directory(uint16_t hash, uint16_t id)
{
    if (id_bitmap == nullptr)
        return;
    if (noted_count == noted_max) {
        noted_overflow = true;
        return;
    }
    noted[noted_count].id = id;
    noted[noted_count].hash = hash;
    noted_count++;
}

bool next_noted_id(uint16_t hash, uint16_t* at, uint16_t* id)
{
    for (; *at < noted_count; ++*at) {
        if (noted[*at].hash == hash) {
            *id = noted[(*at)++].id;
            return true;
        }
    }
    return false;
}

uint16_t first_free_directory_id(uint16_t hash)
{
    uint16_t id;
    if (free_in_chain(hash, &id))
        return id;
    // The path's own chain ended at 0, which is in use too: the rest of the
    // sequence is the same for every path, so start at its first free place.
    for (uint32_t counter = global_counter; counter <= directory_retry_limit; counter++) {
        if (free_in_chain(static_cast<uint16_t>(2 * counter + 1), &id)) {
            global_counter = static_cast<uint16_t>(counter);
            return id;
        }
    }
    report_engine_error(catalog_err_no_directory_id);
    return 0;
}

void remember_directory(const char* path, uint16_t id)
{
    if (id_bitmap == nullptr)
        return;
    size_t length = strlen(path);
    if (length > directory_path_max)
        return;
    // Keep the cached prefixes that are prefixes of the new path as well.
    while (chain_depth > 0 &&
           (chain_length[chain_depth - 1] >= length || memcmp(chain_path, path, chain_length[chain_depth - 1]) != 0))
        chain_depth--;
    memcpy(chain_path, path, length + 1);
    if (chain_depth == chain_max)
        return;
    chain_length[chain_depth] = static_cast<uint16_t>(length);
    chain_id[chain_depth] = id;
    chain_depth++;
}

bool find_remembered_directory(const char* path, uint16_t* id)
{
    if (id_bitmap == nullptr)
        return false;
    size_t length = strlen(path);
    for (uint16_t i = chain_depth; i-- > 0;) {
        if (chain_length[i] == length && memcmp(chain_path, path, length) == 0) {
            *id = chain_id[i];
            return true;
        }
    }
    return false;
}
