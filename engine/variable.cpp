// Variable-length records: areas with a 6-byte header, a split rule for
// oversized areas, and free areas kept in the free-space index, a B-tree of
// (space, position) keys inside the same file.
//
// Every area starts with the header of engine/area.h.
// Free-space key (6 bytes, most significant byte first): space (2), position (4).
#include "engine/area.h"
#include "engine/control.h"
#include "engine/engine.h"
#include "platform/runtime.h"


struct area_header {
    uint16_t mark;   // mark_record, mark_free or mark_node
    uint16_t space;  // bytes of the area
    uint16_t length; // data bytes stored
};

static bool known_mark(uint16_t m) { return m == mark_record || m == mark_free || m == mark_node; }

// Reads the header of the area whose data start at position.
static int16_t read_area(file_entry* e, int32_t position, area_header* a)
{
    if (position == 0)
        return fail(err_area_position_zero);
    if (field16(e, hdr::file_type) == type_fixed)
        return fail(err_wrong_file_type);
    uint8_t raw[area_header_size];
    int16_t rc = transfer(dir_read, host_of(e), position - area_header_size, raw, area_header_size);
    if (rc)
        return rc;
    a->mark = get_u16le(raw);
    a->space = get_u16le(raw + 2);
    a->length = get_u16le(raw + 4);
    return 0;
}

static int16_t write_area(file_entry* e, int32_t position, uint16_t mark, uint16_t space, uint16_t length)
{
    uint8_t raw[area_header_size];
    put_u16le(raw, mark);
    put_u16le(raw + 2, space);
    put_u16le(raw + 4, length);
    return transfer(dir_write, host_of(e), position - area_header_size, raw, area_header_size);
}

static void free_space_key(uint8_t* key, uint16_t space, int32_t position)
{
    put_u16be(key, space);
    put_u32be(key + 2, static_cast<uint32_t>(position));
}

// Hands out the free area found for length; 0 on failure.
static int32_t reuse_free_area(int16_t file, file_entry* e, int32_t p, const uint8_t* found)
{
    area_header a;
    if (read_area(e, p, &a) != 0)
        return 0;
    if (a.mark != mark_free) {
        fail(err_free_area_not_free);
        return 0;
    }
    if (delete_key(file, found, p) != 0) {
        fail(err_free_index_delete);
        return 0;
    }
    return p; // still marked free until it is written
}

static int32_t append_area(file_entry* e, uint16_t length)
{
    if (static_cast<uint32_t>(length) + area_header_size > 0xFFFF) {
        fail(err_record_too_long);
        return 0;
    }
    int32_t p = grow_file(e, static_cast<uint16_t>(length + area_header_size));
    if (write_headers(e) != 0 || p == 0)
        return 0;
    p += area_header_size;
    if (write_area(e, p, mark_record, length, 0) != 0)
        return 0;
    return p;
}

int32_t new_variable_record(int16_t file, uint16_t length)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return 0;
    if (field16(e, hdr::file_type) != type_variable) {
        fail(err_wrong_file_type);
        return 0;
    }
    uint8_t target[6], found[6];
    free_space_key(target, length, 0);
    int32_t p = find_key_at_least(file, target, found);
    if (p != 0)
        return reuse_free_area(file, e, p, found);
    if (engine_error != 0)
        return 0;
    return append_area(e, length);
}

// Writes a record's length data bytes at position. A record of no bytes
// writes nothing: a transfer of length 0 would move record_length bytes.
static int16_t write_data(file_entry* e, int32_t position, const void* buffer, uint16_t length)
{
    if (length == 0)
        return 0;
    return transfer(dir_write, host_of(e), position, const_cast<void*>(buffer), length);
}

int16_t write_variable_record(int16_t file, int32_t position, const void* buffer, uint16_t length)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return engine_error;
    if (position == 0)
        return fail(err_area_position_zero);
    if (!buffer)
        return fail(err_null_buffer);
    area_header a;
    int16_t rc = read_area(e, position, &a);
    if (rc)
        return rc;
    if (!known_mark(a.mark))
        return fail(err_bad_area_mark);
    if (a.space < length)
        return fail(err_area_too_small);
    uint16_t excess = static_cast<uint16_t>(a.space - length);
    bool split = excess > static_cast<uint32_t>(field16(e, hdr::record_length)) + 6 && excess > 64;
    if (!split) {
        if ((rc = write_area(e, position, mark_record, a.space, length)) != 0)
            return rc;
        return fail(write_data(e, position, buffer, length));
    }
    // The area gives up its tail only once the data and the remainder's
    // header are in place: a failed write before leaves it whole, never
    // followed by whatever bytes its old data left where the remainder goes.
    int32_t rest = position + length + area_header_size;
    if ((rc = write_data(e, position, buffer, length)) != 0)
        return rc;
    if ((rc = write_area(e, rest, mark_free, static_cast<uint16_t>(excess - area_header_size), 0)) != 0)
        return rc;
    if ((rc = write_area(e, position, mark_record, length, length)) != 0)
        return rc;
    return release_variable_space(file, rest);
}

// Merges the area at position with a free area that follows it; the merged
// space through space. 0, or 146 when the follower's key could not go.
static int16_t absorb_follower(int16_t file, file_entry* e, int32_t position, uint16_t* space)
{
    int32_t next = position + *space + area_header_size;
    if (next <= position)
        return 0;
    area_header f;
    if (read_area(e, next, &f) != 0) {
        engine_error = 0; // no area follows
        return 0;
    }
    uint32_t merged = static_cast<uint32_t>(*space) + f.space + area_header_size;
    if (f.mark != mark_free || merged > 0xFFFF)
        return 0;
    uint8_t key[6];
    free_space_key(key, f.space, next);
    int16_t rc = delete_key(file, key, next);
    if (rc == err_key_not_found) {
        // Handed out again and not yet written: the follower is taken.
        engine_error = 0;
        return 0;
    }
    if (rc != 0)
        return fail(err_free_index_delete);
    *space = static_cast<uint16_t>(merged);
    return 0;
}

int16_t release_variable_space(int16_t file, int32_t position)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return engine_error;
    area_header a;
    int16_t rc = read_area(e, position, &a);
    if (rc)
        return rc;
    if (!known_mark(a.mark))
        return fail(err_bad_area_mark);
    uint16_t space = a.space;
    if ((rc = absorb_follower(file, e, position, &space)) != 0)
        return rc;
    if ((rc = write_area(e, position, mark_free, space, 0)) != 0)
        return rc;
    uint8_t key[6];
    free_space_key(key, space, position);
    return add_key(file, key, position, split_middle);
}

int16_t read_variable_record(int16_t file, int32_t position, void* buffer, uint16_t buffer_size)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return engine_error;
    if (position == 0)
        return fail(err_position_zero);
    if (!buffer)
        return fail(err_null_buffer);
    area_header a;
    int16_t rc = read_area(e, position, &a);
    if (rc)
        return rc;
    if (!known_mark(a.mark))
        return fail(err_bad_area_mark);
    if (a.length > buffer_size)
        return fail(err_buffer_too_small);
    if (a.length == 0)
        return fail(err_record_empty);
    if (a.mark != mark_record)
        return fail(err_not_active_record);
    return fail(transfer(dir_read, host_of(e), position, buffer, a.length));
}

uint16_t variable_record_length(int16_t file, int32_t position)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return 0;
    area_header a;
    if (field16(e, hdr::file_type) != type_variable)
        fail(err_wrong_file_type);
    else if (position == 0)
        fail(err_position_zero);
    else if (read_area(e, position, &a) == 0 && a.mark != mark_record)
        fail(err_not_active_record);
    else if (engine_error == 0)
        return a.length;
    return 0;
}
