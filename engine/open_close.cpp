// open_file and close_file: header blocks read and validated, entries of an
// index file and its members taken and given back, buffers flushed.
#include "engine/control.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "platform/runtime.h"

// The checks of a host header block, in the order that decides the error.
static int16_t check_host_block(const uint8_t* b, int16_t file)
{
    uint16_t type = get_u16le(b + hdr::file_type);
    uint16_t members = get_u16le(b + hdr::member_count);
    uint8_t key_type = b[hdr::key_type];
    if (type > type_variable)
        return err_bad_file_type;
    if (get_u16le(b + hdr::node_size) > eng.node_size)
        return err_node_size_too_large;
    if (get_u16le(b + hdr::format_id) != engine_format_id)
        return err_bad_format_id;
    if (get_u16le(b + hdr::key_length) > engine_max_key_length)
        return err_bad_key_length;
    if (b[hdr::update_flag] == update_flag_c)
        return err_update_flag_c;
    if (members > static_cast<uint16_t>(engine_max_members) || get_u16le(b + hdr::member_number) > 0)
        return err_bad_member;
    if (file + members >= eng.file_count)
        return err_bad_file_number;
    if (b[hdr::update_flag] != 0)
        return err_not_closed_properly;
    if ((key_type & 0x0C) != 0 || key_type == 2 || key_type == 3)
        return err_bad_key_type;
    return 0;
}

// Node geometry and key description of a B-tree block (an index host or
// member, a variable-length file's free-space index) must be the ones
// creation gives: they size every access to a node buffer.
static int16_t check_tree_block(const uint8_t* b, uint16_t type)
{
    uint16_t key_length = get_u16le(b + hdr::key_length);
    bool dup = b[hdr::duplicates] == 1;
    if (key_length < 1 || key_length > engine_max_key_length || (dup && key_length < 4))
        return err_bad_key_length;
    if (type == type_variable && (key_length != 6 || !dup || b[hdr::key_type] != 0))
        return err_node_too_small;
    node_geometry g;
    if (!compute_geometry(get_u16le(b + hdr::node_size), key_length, dup, &g))
        return err_node_too_small;
    if (get_u16le(b + hdr::leaf_limit) != g.leaf_limit || get_u16le(b + hdr::node_limit) != g.node_limit ||
        get_u16le(b + hdr::leaf_capacity) != g.leaf_capacity || get_u16le(b + hdr::node_capacity) != g.node_capacity)
        return err_node_too_small;
    return 0;
}

static bool all_zero(const uint8_t* b)
{
    for (uint16_t i = 0; i < header_block_size; i++)
        if (b[i])
            return false;
    return true;
}

// A defined member block: its own number, the host's node size, a key type
// the engine compares. A block of zeros is a member reserved, not defined.
static int16_t check_member_block(const uint8_t* b, const uint8_t* host, uint16_t k)
{
    uint8_t key_type = b[hdr::key_type];
    if (get_u16le(b + hdr::format_id) != engine_format_id)
        return err_bad_format_id;
    if (get_u16le(b + hdr::file_type) != type_index)
        return err_bad_file_type;
    if (get_u16le(b + hdr::member_number) != k)
        return err_bad_member;
    if (get_u16le(b + hdr::node_size) != get_u16le(host + hdr::node_size))
        return err_node_size_too_large;
    if ((key_type & 0x0C) != 0 || key_type == 2 || key_type == 3)
        return err_bad_key_type;
    return check_tree_block(b, type_index);
}

// Reads the header blocks into the scratch area and checks them; returns
// the number of additional members through members.
static int16_t read_and_check(file_entry* e, int16_t file, uint16_t* members)
{
    uint8_t* s = eng.header_scratch;
    int16_t rc = transfer(dir_read, e, 0, s, header_block_size);
    if (rc)
        return rc;
    uint16_t n = get_u16le(s + hdr::member_count);
    bool index = get_u16le(s + hdr::file_type) == type_index;
    if (index && n <= static_cast<uint16_t>(engine_max_members) && file + n < eng.file_count && n > 0) {
        rc = transfer(dir_read, e, header_block_size, s + header_block_size, static_cast<uint16_t>(n * header_block_size));
        if (rc)
            return rc;
    }
    rc = check_host_block(s, file);
    if (rc)
        return rc;
    uint16_t type = get_u16le(s + hdr::file_type);
    *members = index ? n : 0;
    if (type != type_fixed && (rc = check_tree_block(s, type)) != 0)
        return rc;
    for (uint16_t k = 1; k <= *members; k++) {
        const uint8_t* b = s + k * header_block_size;
        if (!all_zero(b) && (rc = check_member_block(b, s, k)) != 0)
            return rc;
    }
    return 0;
}

// Takes entries file .. file + members (all must be free) for the blocks
// in the scratch area.
static int16_t take_entries(int16_t file, uint16_t members, int16_t handle)
{
    for (uint16_t k = 0; k <= members; k++)
        if (eng.files[file + k].state != state_free)
            return err_number_in_use;
    for (uint16_t k = 0; k <= members; k++) {
        file_entry* e = &eng.files[file + k];
        const uint8_t* b = eng.header_scratch + k * header_block_size;
        memcpy(e->header, b, header_block_size);
        e->number = static_cast<int16_t>(file + k);
        e->state = (k > 0 && all_zero(b)) ? state_reserved : state_open;
        e->current_node = 0;
        e->current_index = 0;
        e->handle = k == 0 ? handle : -1;
        if (k > 0)
            e->stamp = 0;
    }
    return 0;
}

int16_t open_file(int16_t file, const char* name, uint16_t mode)
{
    engine_error = 0;
    if (!eng.files || file < 0 || file >= eng.file_count)
        return fail(err_bad_file_number);
    file_entry* e = &eng.files[file];
    if (e->state != state_free)
        return fail(err_number_in_use);
    memset(e->name, 0, sizeof e->name);
    rt_copy_text(e->name, sizeof e->name, name);
    e->stamp = 0;
    e->handle = budget_open(e, mode);
    if (e->handle < 0)
        return fail(err_open_failed);
    uint16_t members = 0;
    int16_t rc = read_and_check(e, file, &members);
    if (rc == 0)
        rc = take_entries(file, members, e->handle);
    if (rc != 0) {
        budget_close(e, mode);
        return fail(rc);
    }
    uint16_t stored = field16(e, hdr::file_mode);
    if (field16(e, hdr::file_type) == type_variable)
        mode |= mode_variable;
    if (mode != stored) {
        set_field16(e, hdr::file_mode, mode);
        if ((rc = write_headers(e)) != 0) {
            budget_close(e, mode);
            set_states(e, state_free);
            return fail(rc);
        }
    }
    stamp_entry(e);
    return 0;
}

// Writes any modified buffer of the host's numbers and frees them all.
static int16_t release_file_buffers(file_entry* host)
{
    int16_t first = host->number;
    int16_t last = static_cast<int16_t>(first + member_count_of(host));
    for (int16_t i = 0; i < eng.buffer_count; i++) {
        node_buffer* b = &eng.buffers[i];
        if (b->file < first || b->file > last)
            continue;
        if (b->state == buffer_modified) {
            if (field8(host, hdr::update_flag) == 0)
                engine_fatal(fatal_unwritten_node);
            int16_t rc = write_node(b, key_count_of(b));
            if (rc)
                return rc;
        }
        b->file = -1;
    }
    return 0;
}

int16_t close_file(int16_t file, uint16_t)
{
    engine_error = 0;
    if (!eng.files || file < 0 || file >= eng.file_count)
        return fail(err_bad_file_number);
    file_entry* e = &eng.files[file];
    if (e->state == state_free)
        return fail(err_not_open);
    if (field16(e, hdr::member_number) > 0 || e->state == state_reserved)
        return fail(err_bad_member);
    if (e->state == state_virtual) {
        set_states(e, state_free);
        return 0;
    }
    int16_t rc = release_file_buffers(e);
    if (rc)
        return fail(rc);
    set_states(e, state_free);
    if (field8(e, hdr::update_flag) != 0) {
        set_field8(e, hdr::update_flag, 0);
        if ((rc = write_headers(e)) != 0)
            return fail(rc);
    }
    if (budget_close(e, field16(e, hdr::file_mode)) != 0)
        return fail(err_close_failed);
    return 0;
}
