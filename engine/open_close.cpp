// The life of an engine file: the DOS handle budget with the virtual close
// of the least recently used file, the entry lookup that reopens a file
// closed virtually, open_file and close_file (header blocks read and
// validated, entries of an index file and its members taken and given back,
// buffers flushed) and the reopen that commits a file's new size.
#include "engine/control.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "platform/dos.h"
#include "platform/runtime.h"

// Closes the least recently used open, non-permanent host (never spare,
// the entry being opened); 1 when one was closed.
static int16_t close_least_recent(const file_entry* spare)
{
    file_entry* pick = nullptr;
    for (int16_t i = 0; i < eng.file_count; i++) {
        file_entry* e = &eng.files[i];
        if (e == spare || e->state != state_open || field16(e, hdr::member_number) != 0)
            continue;
        if ((field16(e, hdr::file_mode) & mode_permanent) || e->stamp == 0)
            continue;
        if (!pick || e->stamp <= pick->stamp)
            pick = e;
    }
    if (!pick)
        return 0;
    // close_file frees every number of the file; the members reserved and
    // never defined stay reserved through the virtual close.
    uint32_t reserved = 0;
    uint16_t n = member_count_of(pick);
    for (uint16_t k = 1; k <= n; k++)
        if (pick[k].state == state_reserved)
            reserved |= uint32_t{1} << k;
    int16_t saved = engine_error;
    int16_t rc = close_file(pick->number, field16(pick, hdr::file_mode));
    engine_error = saved;
    if (rc != 0)
        return 0;
    pick->stamp = 0;
    set_states(pick, state_virtual);
    for (uint16_t k = 1; k <= n; k++)
        if (reserved & (1ul << k))
            pick[k].state = state_reserved;
    return 1;
}

static uint8_t open_mode(uint16_t mode)
{
    return static_cast<uint8_t>(open_read_write | ((mode & mode_shared) ? share_deny_none : share_deny_all));
}

static int16_t budget_call(file_entry* e, uint16_t mode, bool create)
{
    e->file_pointer = -1;
    bool counted = (mode & mode_permanent) == 0;
    if (counted && eng.counted_handles >= handle_budget)
        close_least_recent(e);
    uint16_t h = 0;
    int16_t err = create ? dos_create(e->name, 0, &h) : dos_open(e->name, open_mode(mode), &h);
    if (err != 0 && close_least_recent(e))
        err = create ? dos_create(e->name, 0, &h) : dos_open(e->name, open_mode(mode), &h);
    if (err != 0)
        return -1;
    if (counted)
        eng.counted_handles++;
    return static_cast<int16_t>(h);
}

int16_t budget_open(file_entry* e, uint16_t mode) { return budget_call(e, mode, false); }

int16_t budget_create(file_entry* e) { return budget_call(e, field16(e, hdr::file_mode), true); }

int16_t budget_close(file_entry* e, uint16_t mode)
{
    if (e->handle < 0)
        return dos_err_invalid_handle;
    int16_t rc = dos_close(static_cast<uint16_t>(e->handle));
    if (rc != 0)
        return rc; // the handle is still held
    if ((mode & mode_permanent) == 0 && eng.counted_handles > 0)
        eng.counted_handles--;
    e->handle = -1;
    return 0;
}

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
        rc = transfer(dir_read, e, header_block_size, s + header_block_size,
                      static_cast<uint16_t>(n * header_block_size));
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

static file_entry* reopen_virtual(file_entry* e)
{
    file_entry* host = host_of(e);
    host->stamp = 0;
    int16_t h = budget_open(host, field16(host, hdr::file_mode));
    if (h < 0) {
        fail(err_reopen_virtual);
        return nullptr;
    }
    host->handle = h;
    stamp_entry(e);
    host->stamp = e->stamp;
    set_states(host, state_open);
    return e;
}

file_entry* lookup_entry(int16_t file)
{
    if (!file_numbers_valid(file)) {
        fail(err_bad_file_number);
        return nullptr;
    }
    file_entry* e = &eng.files[file];
    switch (e->state) {
    case state_free:
        fail(err_not_open);
        return nullptr;
    case state_open:
        stamp_entry(e);
        return e;
    case state_virtual:
        return reopen_virtual(e);
    default:
        engine_fatal(fatal_bad_entry_state);
    }
}

int16_t open_file(int16_t file, const char* name, uint16_t mode)
{
    engine_error = 0;
    if (!file_numbers_valid(file))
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
    if (!file_numbers_valid(file))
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

int16_t reopen_file(file_entry* host)
{
    uint16_t mode = field16(host, hdr::file_mode);
    if (budget_close(host, mode) != 0)
        return fail(err_reopen_after_growth);
    int16_t h = budget_open(host, mode);
    if (h < 0)
        return fail(err_reopen_after_growth);
    host->handle = h;
    return 0;
}
