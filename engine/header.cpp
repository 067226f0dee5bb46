// Header blocks: node geometry, writing the header region, file growth in
// extension steps with pre-marked new space.
#include "engine/header.h"

#include "engine/control.h"
#include "engine/engine.h"
#include "platform/runtime.h"

bool compute_geometry(uint16_t node_size, uint16_t key_length, bool duplicates, node_geometry* g)
{
    if (node_size < node_header_size || key_length == 0)
        return false;
    g->node_limit = static_cast<uint16_t>(node_size - node_header_size);
    g->node_capacity = static_cast<uint16_t>(g->node_limit / (key_length + 4));
    if (g->node_capacity < 3)
        return false;
    if (duplicates) {
        g->leaf_capacity = static_cast<uint16_t>(g->node_limit / key_length);
        g->leaf_limit = static_cast<uint16_t>((g->leaf_capacity - 1) * key_length);
    } else {
        g->leaf_capacity = g->node_capacity;
        g->leaf_limit = static_cast<uint16_t>((key_length + 4) * g->leaf_capacity - key_length);
    }
    return true;
}

void store_geometry(uint8_t* block, const node_geometry* g)
{
    put_u16le(block + hdr::leaf_limit, g->leaf_limit);
    put_u16le(block + hdr::node_limit, g->node_limit);
    put_u16le(block + hdr::leaf_capacity, g->leaf_capacity);
    put_u16le(block + hdr::node_capacity, g->node_capacity);
}

int16_t write_headers(file_entry* e)
{
    file_entry* host = host_of(e);
    uint16_t n = member_count_of(host);
    for (uint16_t k = 0; k <= n; k++)
        memcpy(eng.header_scratch + k * header_block_size, host[k].header, header_block_size);
    return transfer(dir_write, host, 0, eng.header_scratch, static_cast<uint16_t>((n + 1) * header_block_size));
}

// Writes the byte 0xFF at the first byte of every new record slot of a
// fixed-length file and at the new physical end; false when a write failed.
static bool premark_space(file_entry* host, int32_t first)
{
    uint8_t mark = 0xFF;
    int32_t end = field32(host, hdr::physical_end);
    uint16_t step = field16(host, hdr::record_length);
    // A damaged header may give record length 0: there are no slots to mark.
    if (field16(host, hdr::file_type) == type_fixed && step != 0) {
        // The step is taken only while it stays below the end: a step past
        // the last slot below an end near 2^31 - 1 would leave 32 bits.
        for (int32_t at = first; at < end;) {
            if (transfer(dir_write, host, at, &mark, 1) != 0)
                return false;
            if (static_cast<uint32_t>(end) - static_cast<uint32_t>(at) <= step)
                break;
            at = static_cast<int32_t>(static_cast<uint32_t>(at) + step);
        }
    }
    return transfer(dir_write, host, end, &mark, 1) == 0;
}

int32_t grow_file(file_entry* e, uint16_t size)
{
    file_entry* host = host_of(e);
    int32_t old_end = field32(host, hdr::logical_end);
    int32_t result = static_cast<int32_t>(static_cast<uint32_t>(old_end) + 1);
    int32_t new_end = static_cast<int32_t>(static_cast<uint32_t>(old_end) + size);
    if (new_end < old_end || result < old_end) {
        fail(err_file_too_large);
        return 0;
    }
    set_field32(host, hdr::logical_end, new_end);
    int32_t physical = field32(host, hdr::physical_end);
    if (new_end <= physical)
        return result;
    uint16_t step = field16(host, hdr::extension_size);
    if (size >= step) {
        set_field32(host, hdr::physical_end, new_end);
        return result;
    }
    if (physical < static_cast<int32_t>(step) - 1)
        physical = static_cast<int32_t>(step) - 1;
    else if (physical > INT32_MAX - step)
        physical = new_end;
    else
        physical += step;
    if (physical < new_end) {
        set_field32(host, hdr::physical_end, new_end);
        return result;
    }
    set_field32(host, hdr::physical_end, physical);
    if (!premark_space(host, result)) {
        engine_error = 0;
        set_field32(host, hdr::physical_end, new_end);
        return result;
    }
    if (reopen_file(host) != 0)
        return 0;
    return result;
}

int16_t read_header_block(int16_t file, void* block)
{
    engine_error = 0;
    if (!file_numbers_valid(file))
        return fail(err_bad_file_number);
    const file_entry* e = &eng.files[file];
    if (e->state == state_free)
        return fail(err_not_open);
    if (!block)
        return fail(err_null_buffer);
    memcpy(block, e->header, header_block_size);
    return 0;
}
