// The create operations: data files (fixed-length and variable-length),
// index files with reserved members, and the definition of a member.
#include "engine/control.h"
#include "engine/engine.h"
#include "platform/runtime.h"

static bool bad_key_type(uint8_t t) { return (t & 0x0C) != 0 || t == 2 || t == 3; }

static bool bad_key_length(uint16_t length, bool duplicates)
{
    return length > engine_max_key_length || length < 1 || (duplicates && length < 4);
}

// The argument checks of an index host or member, in their order; fills
// the geometry of the block.
static int16_t check_key_arguments(uint16_t key_length, uint8_t key_type, uint8_t duplicates, node_geometry* g)
{
    uint16_t limit = static_cast<uint16_t>(eng.node_size - node_header_size);
    if (limit / (static_cast<uint32_t>(key_length) + 4) < 3)
        return err_node_too_small;
    if (bad_key_length(key_length, duplicates == 1))
        return err_bad_key_length;
    if (bad_key_type(key_type))
        return err_bad_key_type;
    compute_geometry(eng.node_size, key_length, duplicates == 1, g);
    return 0;
}

// Zero-filled header region from offset 0: length bytes, at most buffer
// count * node size; whether it reaches the disk does not matter.
static void write_header_region(file_entry* e, uint32_t length)
{
    uint32_t cap = static_cast<uint32_t>(eng.buffer_count) * eng.node_size;
    if (length > cap)
        length = cap;
    uint16_t chunk = header_block_size * (engine_max_members + 1);
    memset(eng.header_scratch, 0, chunk);
    int16_t saved = engine_error;
    for (uint32_t at = 0; at < length; at += chunk) {
        uint16_t n = static_cast<uint16_t>(length - at < chunk ? length - at : chunk);
        if (transfer(dir_write, e, static_cast<int32_t>(at), eng.header_scratch, n) != 0)
            break;
    }
    engine_error = saved;
}

// Creates the DOS file of e unless a file of that name exists.
static int16_t create_dos_file(file_entry* e, const char* name, uint16_t mode, int16_t exists, int16_t failed)
{
    set_field16(e, hdr::file_mode, mode);
    e->stamp = 0;
    memset(e->name, 0, sizeof e->name);
    rt_copy_text(e->name, sizeof e->name, name);
    e->handle = budget_open(e, mode);
    if (e->handle >= 0) {
        budget_close(e, mode);
        return exists;
    }
    e->handle = budget_create(e);
    return e->handle < 0 ? failed : 0;
}

// The common tail of creation: header region, header blocks, cursor, stamp.
static int16_t finish_create(file_entry* e)
{
    set_field32(e, hdr::physical_end, field32(e, hdr::logical_end));
    set_field16(e, hdr::format_id, engine_format_id);
    set_field8(e, hdr::duplicates, field16(e, hdr::file_type) == type_index ? field8(e, hdr::duplicates) : 1);
    write_header_region(e, static_cast<uint32_t>(field32(e, hdr::logical_end)) + 1);
    int16_t rc = write_headers(e);
    if (rc)
        return fail(rc);
    e->current_node = 0;
    e->current_index = 0;
    stamp_entry(e);
    return 0;
}

int16_t create_data_file(int16_t file, const char* name, uint16_t record_length, uint16_t extension_size, uint16_t mode)
{
    engine_error = 0;
    if (!file_numbers_valid(file))
        return fail(err_bad_file_number);
    file_entry* e = &eng.files[file];
    if (e->state != state_free)
        return fail(err_number_in_use);
    bool variable = (mode & mode_variable) != 0;
    node_geometry g = {};
    if (variable && !compute_geometry(eng.node_size, 6, true, &g))
        return fail(err_node_too_small);
    if (!variable && record_length < 5)
        return fail(err_record_too_short);
    memset(e->header, 0, header_block_size);
    set_field16(e, hdr::record_length, record_length);
    e->number = file;
    int16_t rc = create_dos_file(e, name, mode, err_data_exists, err_data_create_failed);
    if (rc)
        return fail(rc);
    e->state = state_open;
    if (variable) {
        set_field16(e, hdr::node_size, eng.node_size);
        store_geometry(e->header, &g);
        set_field32(e, hdr::logical_end, eng.node_size - 1);
        set_field16(e, hdr::file_type, type_variable);
        set_field16(e, hdr::key_length, 6);
    } else {
        uint16_t first =
            static_cast<uint16_t>(static_cast<uint16_t>(record_length + 127) / record_length * record_length);
        set_field32(e, hdr::logical_end, static_cast<uint16_t>(first - 1));
        set_field16(e, hdr::file_type, type_fixed);
    }
    set_field16(e, hdr::extension_size, extension_size);
    return finish_create(e);
}

int16_t create_index_file(int16_t file, const char* name, uint16_t key_length, uint8_t key_type, uint8_t duplicates,
                          int16_t member_count, uint16_t extension_size, uint16_t mode)
{
    engine_error = 0;
    if (member_count < 0 || member_count > engine_max_members)
        return fail(err_bad_member);
    if (!file_numbers_valid(file, member_count))
        return fail(err_bad_file_number);
    for (int16_t k = 0; k <= member_count; k++)
        if (eng.files[file + k].state != state_free)
            return fail(err_number_in_use);
    node_geometry g;
    int16_t rc = check_key_arguments(key_length, key_type, duplicates, &g);
    if (rc)
        return fail(rc);
    file_entry* e = &eng.files[file];
    memset(e->header, 0, header_block_size);
    e->number = file;
    if ((rc = create_dos_file(e, name, mode, err_index_exists, err_index_create_failed)) != 0)
        return fail(rc);
    set_field16(e, hdr::node_size, eng.node_size);
    store_geometry(e->header, &g);
    set_field16(e, hdr::member_count, static_cast<uint16_t>(member_count));
    e->state = state_open;
    set_field16(e, hdr::key_length, key_length);
    set_field8(e, hdr::key_type, key_type);
    set_field8(e, hdr::duplicates, duplicates);
    set_field16(e, hdr::extension_size, extension_size);
    uint32_t blocks = static_cast<uint32_t>(header_block_size) * static_cast<uint32_t>(member_count + 1);
    uint32_t end = (blocks + eng.node_size - 1) / eng.node_size * eng.node_size - 1;
    set_field32(e, hdr::logical_end, static_cast<int32_t>(end));
    set_field16(e, hdr::file_type, type_index);
    for (int16_t k = 1; k <= member_count; k++) {
        memset(eng.files[file + k].header, 0, header_block_size);
        eng.files[file + k].handle = -1;
    }
    // The members' numbers belong to the file from here on, also when its
    // header write fails and the file stays open.
    for (int16_t k = 1; k <= member_count; k++) {
        eng.files[file + k].number = static_cast<int16_t>(file + k);
        eng.files[file + k].stamp = 0;
        eng.files[file + k].state = state_reserved;
    }
    return finish_create(e);
}

// The header block of member k of host, built apart from the entry.
static void build_member_block(uint8_t* b, int16_t k, uint16_t key_length, uint8_t key_type, uint8_t duplicates,
                               const node_geometry* g)
{
    memset(b, 0, header_block_size);
    put_u16le(b + hdr::format_id, engine_format_id);
    put_u16le(b + hdr::node_size, eng.node_size);
    put_u16le(b + hdr::extension_size, 0xFFFF);
    put_u16le(b + hdr::file_mode, 0xFFFF);
    put_u16le(b + hdr::file_type, type_index);
    b[hdr::key_type] = key_type;
    b[hdr::duplicates] = duplicates;
    put_u32le(b + hdr::logical_end, 0xFFFFFFFF);
    put_u32le(b + hdr::physical_end, 0xFFFFFFFF);
    store_geometry(b, g);
    put_u16le(b + hdr::key_length, key_length);
    put_u16le(b + hdr::member_count, 0xFFFF);
    put_u16le(b + hdr::member_number, static_cast<uint16_t>(k));
}

int16_t create_index_member(int16_t file, uint16_t key_length, uint8_t key_type, uint8_t duplicates, int16_t member)
{
    engine_error = 0;
    file_entry* host = lookup_entry(file);
    if (!host)
        return engine_error;
    if (field16(host, hdr::file_type) != type_index)
        return fail(err_wrong_file_type);
    // A member's own number names no index file: it has no members.
    if (field16(host, hdr::member_number) != 0 || member <= 0 || member > field16(host, hdr::member_count))
        return fail(err_bad_member);
    file_entry* e = host + member;
    if (e->state != state_reserved)
        return fail(err_number_in_use);
    node_geometry g;
    int16_t rc = check_key_arguments(key_length, key_type, duplicates, &g);
    if (rc)
        return fail(rc);
    build_member_block(e->header, member, key_length, key_type, duplicates, &g);
    e->handle = -1;
    e->stamp = 0;
    e->state = state_open;
    e->number = static_cast<int16_t>(file + member);
    if ((rc = write_headers(host)) != 0)
        return fail(rc);
    e->current_node = 0;
    e->current_index = 0;
    return 0;
}
