// Directory records: probing for a path's id, registering a path with its
// record and keys 17 and 18, and the plain lookups by path and by id.
#include "catalog/directory.h"

#include "catalog/directory_cache.h"
#include "catalog/layout.h"
#include "catalog/report.h"
#include "engine/engine.h"
#include "platform/runtime.h"

directory_stats directory_counters;

namespace {

uint8_t record_buffer[directory_record_max]; // last directory record read or written
uint8_t key18_buffer[key18_length];          // parent id, leaf name field, own id

const char* record_path() { return reinterpret_cast<const char*>(record_buffer + dir_path); }

// Reads the directory record at position into the record buffer; a failure
// ends the program.
void read_directory_record(int32_t position)
{
    directory_counters.record_reads++;
    report_engine_error(read_variable_record(file_avpa, position, record_buffer, directory_record_max));
    record_buffer[directory_record_max - 1] = 0; // a damaged record cannot run past the buffer
}

// The position of id's record, or 0 when no key 17 holds id.
int32_t directory_position(uint16_t id)
{
    uint8_t key[key17_length];
    put_u16le(key, id);
    directory_counters.key_lookups++;
    int32_t position = find_key(key_directory_id, key);
    if (position != 0)
        report_engine_error(engine_error);
    return position;
}

// True when the directory record of the taken id holds path.
bool record_holds(int32_t position, const char* path)
{
    read_directory_record(position);
    return strcmp(record_path(), path) == 0;
}

// True with the id when path is one of the paths noted before the walk: the
// cache gives the ids noted for its hash, the records say which is path's.
bool find_noted_directory(const char* path, uint16_t* id)
{
    uint16_t hash = directory_hash(path);
    uint16_t noted_id;
    for (uint16_t at = 0; next_noted_id(hash, &at, &noted_id);) {
        int32_t position = directory_position(noted_id);
        if (position != 0 && record_holds(position, path)) {
            *id = noted_id;
            return true;
        }
    }
    return false;
}

// Probes the sequence of path: true with the path's id when it is
// registered, false with the first free id when it is not.
bool probe_directory(const char* path, uint16_t* id)
{
    uint16_t candidate = directory_hash(path);
    uint16_t retries = 0;
    for (;;) {
        if (directory_cache_active() && !directory_id_taken(candidate)) {
            *id = candidate;
            return false;
        }
        int32_t position = directory_position(candidate);
        if (position == 0) {
            *id = candidate;
            return false;
        }
        if (record_holds(position, path)) {
            *id = candidate;
            return true;
        }
        candidate = next_directory_candidate(candidate, &retries);
        if (retries > directory_retry_limit)
            report_engine_error(catalog_err_no_directory_id);
    }
}

// Parent and leaf of path (longer than one character) into parent (128
// bytes); returns the leaf inside path.
const char* split_directory_path(const char* path, char* parent)
{
    const char* cut = strrchr(path + 1, '\\');
    size_t parent_length = cut != nullptr ? static_cast<size_t>(cut - path) : 1;
    memcpy(parent, path, parent_length);
    parent[parent_length] = '\0';
    return cut != nullptr ? cut + 1 : path + 1;
}

// Writes the record and key 17 of a new path with the free id; returns the
// record's position.
int32_t create_directory_record(const char* path, uint16_t id)
{
    uint16_t length = static_cast<uint16_t>(strlen(path) + 3);
    int32_t position = new_variable_record(file_avpa, length);
    report_engine_error(engine_error);
    memset(record_buffer, 0, sizeof record_buffer);
    memcpy(record_buffer + dir_path, path, length - 2);
    record_buffer[dir_flags] &= static_cast<uint8_t>(~1u);
    report_engine_error(write_variable_record(file_avpa, position, record_buffer, length));
    uint8_t key[key17_length];
    put_u16le(key, id);
    report_engine_error(add_key(key_directory_id, key, position, split_middle));
    note_directory_id(id);
    return position;
}

uint16_t register_path(const char* path, bool known_new);

// Key 18 of the new path (parent id, leaf, own id) for its record's position,
// after its parent is registered.
void add_leaf_key(const char* path, uint16_t id, int32_t position)
{
    char parent[directory_path_max + 1];
    const char* leaf = split_directory_path(path, parent);
    uint16_t parent_id = register_path(parent, false);
    put_u16le(key18_buffer, parent_id);
    copy_name12(leaf, key18_buffer + 2);
    put_u16le(key18_buffer + 14, id);
    report_engine_error(add_key(key_directory_leaf, key18_buffer, position, split_middle));
    remember_directory(path, id);
}

// register_directory with the knowledge that path, unless it is one of the
// paths noted before the walk, has never been registered.
uint16_t register_path(const char* path, bool known_new)
{
    uint16_t id;
    if (known_new) {
        if (find_noted_directory(path, &id))
            return id;
        id = first_free_directory_id(directory_hash(path));
    } else {
        if (find_remembered_directory(path, &id))
            return id;
        if (probe_directory(path, &id))
            return id;
        note_new_directory(directory_hash(path), id);
    }
    int32_t position = create_directory_record(path, id);
    if (path[0] == '\0' || path[1] == '\0') {
        remember_directory(path, id);
        return id;
    }
    add_leaf_key(path, id, position);
    return id;
}

} // namespace

uint16_t register_directory(const char* path) { return register_path(path, directory_walk_active()); }

uint16_t find_directory(const char* path)
{
    uint16_t id;
    if (find_remembered_directory(path, &id))
        return id;
    return probe_directory(path, &id) ? id : 0;
}

const char* directory_path(uint16_t id)
{
    int32_t position = directory_position(id);
    if (position == 0)
        return nullptr;
    read_directory_record(position);
    return record_path();
}
