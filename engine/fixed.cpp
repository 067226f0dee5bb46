// Fixed-length records: slots after the header region, handed out by file
// growth or from the deleted-record chain.
//
// Released record (first 5 bytes of its slot):
//   OFFSET SIZE MEANING
//        0    1 0xFF: deleted
//        1    4 next released record (little-endian); 0 = end of the chain
// The rest of the slot keeps its old bytes. The chain's head is free_chain.
#include "engine/control.h"
#include "engine/engine.h"
#include "platform/runtime.h"

constexpr uint8_t deleted_mark = 0xFF;

// Position check of the record operations: 0 → 29, beyond logical_end → 30.
static int16_t check_position(const file_entry* e, int32_t position)
{
    if (position == 0)
        return err_position_zero;
    if (position > field32(e, hdr::logical_end))
        return err_beyond_end;
    return 0;
}

static void add_active(file_entry* e, int32_t delta)
{
    set_field32(e, hdr::active_count, field32(e, hdr::active_count) + delta);
}

// Takes the head of the deleted-record chain; 0 on failure.
static int32_t take_chain_head(file_entry* e)
{
    int32_t p = field32(e, hdr::free_chain);
    uint8_t slot[5];
    if (transfer(dir_read, host_of(e), p, slot, sizeof slot) != 0)
        return 0;
    if (slot[0] != deleted_mark) {
        fail(err_chain_head_not_deleted);
        return 0;
    }
    set_field32(e, hdr::free_chain, static_cast<int32_t>(get_u32le(slot + 1)));
    return p;
}

int32_t new_fixed_record(int16_t file)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return 0;
    if (field16(e, hdr::file_type) != type_fixed) {
        fail(err_wrong_file_type);
        return 0;
    }
    int32_t chain = field32(e, hdr::free_chain);
    int32_t p = chain == 0 ? grow_file(e, field16(e, hdr::record_length)) : take_chain_head(e);
    if (p != 0) {
        add_active(e, 1);
        if (write_headers(e) == 0)
            return p;
        add_active(e, -1);
        set_field32(e, hdr::free_chain, chain); // the slot stays on the chain
    }
    return 0;
}

int16_t release_fixed_record(int16_t file, int32_t position)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return engine_error;
    int16_t rc = check_position(e, position);
    if (rc)
        return fail(rc);
    if (field16(e, hdr::file_type) != type_fixed)
        return fail(err_wrong_file_type);
    int32_t chain = field32(e, hdr::free_chain);
    if (position == chain)
        return fail(err_already_chain_head);
    // The record's first bytes are kept so that a release that fails
    // half-way gives the record back as it was (a record never written at
    // the end of the file has none to keep).
    uint8_t saved[5], slot[5];
    bool kept = transfer(dir_read, host_of(e), position, saved, sizeof saved) == 0;
    engine_error = 0;
    slot[0] = deleted_mark;
    put_u32le(slot + 1, static_cast<uint32_t>(chain));
    if ((rc = transfer(dir_write, host_of(e), position, slot, sizeof slot)) == 0) {
        set_field32(e, hdr::free_chain, position);
        add_active(e, -1);
        if ((rc = write_headers(e)) == 0)
            return 0;
        add_active(e, 1);
        set_field32(e, hdr::free_chain, chain);
    }
    if (kept)
        transfer(dir_write, host_of(e), position, saved, sizeof saved);
    return fail(rc);
}

static int16_t fixed_transfer(bool write, int16_t file, int32_t position, void* buffer)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return engine_error;
    int16_t rc = check_position(e, position);
    if (rc)
        return fail(rc);
    if (!buffer)
        return fail(err_null_buffer);
    return fail(transfer(write, host_of(e), position, buffer, 0));
}

int16_t read_fixed_record(int16_t file, int32_t position, void* buffer)
{
    return fixed_transfer(dir_read, file, position, buffer);
}

int16_t write_fixed_record(int16_t file, int32_t position, const void* buffer)
{
    return fixed_transfer(dir_write, file, position, const_cast<void*>(buffer));
}

int32_t record_count(int16_t file)
{
    engine_error = 0;
    file_entry* e = lookup_entry(file);
    if (!e)
        return 0;
    if (field16(e, hdr::file_type) != type_fixed) {
        fail(err_wrong_file_type);
        return 0;
    }
    return field32(e, hdr::active_count);
}
