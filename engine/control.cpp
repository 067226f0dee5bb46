// Engine initialisation, the file control table, access stamps and their
// renormalisation, transfers. The life of a file (open, close, the handle
// budget, virtual close and reopen) is open_close.cpp's.
#include "engine/control.h"

#include "engine/engine.h"
#include "engine/harness.h"
#include "engine/node.h"
#include "platform/dos.h"
#include "platform/runtime.h"

engine_state eng;

static void release_state()
{
    mem_free(eng.buffers);
    mem_free(eng.files);
    if (!eng.node_data_kept)
        mem_free(eng.node_data);
    mem_free(eng.header_scratch);
    eng = engine_state{};
}

static void* zeroed(uint32_t n)
{
    void* p = mem_alloc(n);
    if (p)
        memset(p, 0, n);
    return p;
}

// The data areas of the node buffers, which DOS reads nodes into and writes
// them from. They come from the program's conventional memory while it has
// room, as all of a program's memory does on DOS: a transfer then goes to
// and from the buffer itself, where one from elsewhere passes through the
// transfer area (on the simulated PC, the heap lies outside the PC's
// memory). Conventional memory stays with the program (node_data_kept).
static uint8_t* node_areas(uint32_t n)
{
    far_ptr at;
    void* p = n <= 0xFFF0 ? conventional_alloc(static_cast<uint16_t>(n), &at) : nullptr;
    eng.node_data_kept = p != nullptr;
    return static_cast<uint8_t*>(p ? p : zeroed(n));
}

static void reset_buffers()
{
    uint16_t area = static_cast<uint16_t>(eng.node_size + node_slack);
    for (int16_t i = 0; i < eng.buffer_count; i++) {
        node_buffer* b = &eng.buffers[i];
        b->file = -1;
        b->state = buffer_clean;
        b->stamp = 0;
        b->image = eng.node_data + static_cast<uint32_t>(i) * area;
    }
}

int16_t init_engine(int16_t buffer_count, int16_t file_count, int16_t sectors)
{
    engine_error = 0;
    // More than 511 sectors would overflow the 16-bit node size.
    if (buffer_count < 3 || sectors < 1 || sectors > 511 || file_count < 0)
        return fail(err_bad_init_arguments);
    if (eng.files)
        return fail(err_already_initialised);
    uint16_t node_size = static_cast<uint16_t>(sectors * 128);
    uint32_t area = static_cast<uint32_t>(node_size) + node_slack;
    eng.buffers =
        static_cast<node_buffer*>(zeroed(uint32_t{sizeof(node_buffer)} * static_cast<uint32_t>(buffer_count)));
    eng.files = static_cast<file_entry*>(zeroed(uint32_t{sizeof(file_entry)} * static_cast<uint32_t>(file_count) + 1));
    eng.node_data = node_areas(area * static_cast<uint32_t>(buffer_count));
    eng.header_scratch = static_cast<uint8_t*>(zeroed(header_block_size * (engine_max_members + 1)));
    if (!eng.buffers || !eng.files || !eng.node_data || !eng.header_scratch) {
        release_state();
        return fail(err_out_of_memory);
    }
    eng.buffer_count = buffer_count;
    eng.file_count = file_count;
    eng.node_size = node_size;
    reset_buffers();
    for (int16_t i = 0; i < file_count; i++) {
        eng.files[i].stamp = 0;
        eng.files[i].state = state_free;
        eng.files[i].handle = -1;
    }
    return 0;
}

uint16_t member_count_of(const file_entry* host)
{
    return field16(host, hdr::file_type) == type_index ? field16(host, hdr::member_count) : 0;
}

void set_states(file_entry* host, uint8_t s)
{
    uint16_t n = member_count_of(host);
    host->state = s;
    for (uint16_t k = 1; k <= n; k++)
        if (host[k].state != state_reserved || s == state_free)
            host[k].state = s;
}

// The k-th smallest distinct stamp is at least k: the stamps renumbered so
// far never rise above the ones still to do, so one pass per value serves.
uint16_t rank_stamps(uint16_t* (*cell)(int16_t i), int16_t n)
{
    uint16_t done = 0, rank = 0;
    for (;;) {
        uint16_t next = 0;
        for (int16_t i = 0; i < n; i++) {
            uint16_t s = *cell(i);
            if (s > done && (next == 0 || s < next))
                next = s;
        }
        if (next == 0)
            return rank;
        rank++;
        for (int16_t i = 0; i < n; i++)
            if (*cell(i) == next)
                *cell(i) = rank;
        done = next;
    }
}

uint16_t renormalise_stamps(uint16_t* (*cell)(int16_t i), int16_t n, bool (*counted)(int16_t i))
{
    uint16_t m = 0;
    for (int16_t i = 0; i < n; i++) {
        uint16_t s = *cell(i);
        if ((counted == nullptr || counted(i)) && s != 0 && (m == 0 || s < m))
            m = s;
    }
    if (m <= 1)
        return static_cast<uint16_t>(rank_stamps(cell, n) + 1);
    for (int16_t i = 0; i < n; i++)
        if (*cell(i) != 0)
            *cell(i) = static_cast<uint16_t>(*cell(i) - (m - 1));
    return static_cast<uint16_t>(65536 - m + 1);
}

static uint16_t* file_stamp(int16_t i) { return &eng.files[i].stamp; }

// Only the hosts' stamps choose the file to close; the members' go along.
static bool host_entry(int16_t i) { return field16(&eng.files[i], hdr::member_number) == 0; }

void stamp_entry(file_entry* e)
{
    if (field16(host_of(e), hdr::file_mode) & mode_permanent) {
        e->stamp = 0;
        return;
    }
    eng.file_counter++;
    if (eng.file_counter == 0)
        eng.file_counter = renormalise_stamps(file_stamp, eng.file_count, host_entry);
    e->stamp = eng.file_counter;
}

int16_t transfer(bool write, file_entry* host, int32_t position, void* buf, uint16_t length)
{
    if (length == 0)
        length = field16(host, hdr::record_length);
    if (host->handle < 0)
        return fail(err_seek_failed);
    uint16_t h = static_cast<uint16_t>(host->handle);
    // A transfer that continues where the last one ended needs no seek.
    if (host->file_pointer != position) {
        host->file_pointer = -1;
        if (dos_seek(h, seek_set, position, nullptr) != 0)
            return fail(err_seek_failed);
    }
    uint16_t done = 0;
    int16_t rc = write ? dos_write(h, buf, length, &done) : dos_read(h, buf, length, &done);
    if (rc != 0 || done < length) {
        host->file_pointer = -1;
        return fail(write ? err_short_write : err_short_read);
    }
    // Where the handle's pointer stands now, in 32 bits without sign: a
    // transfer that ends at 2^31 leaves a position no transfer asks for.
    host->file_pointer = static_cast<int32_t>(static_cast<uint32_t>(position) + length);
    return 0;
}

void engine_forget()
{
    eng = engine_state{};
    engine_error = 0;
    engine_fatal_site = nullptr;
}
