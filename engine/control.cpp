// Engine initialisation, the file control table, access stamps and the DOS
// handle budget with virtual close and transparent reopen, transfers.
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
    eng.buffers = static_cast<node_buffer*>(zeroed(sizeof(node_buffer) * static_cast<uint32_t>(buffer_count)));
    eng.files = static_cast<file_entry*>(zeroed(sizeof(file_entry) * static_cast<uint32_t>(file_count) + 1));
    eng.node_data = static_cast<uint8_t*>(zeroed(area * static_cast<uint32_t>(buffer_count)));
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

static uint16_t* file_stamp(int16_t i) { return &eng.files[i].stamp; }

// Renormalises the stamps when the counter wraps: subtracting m - 1 from
// every nonzero stamp keeps their order and frees the range above. With a
// stamp of 1 still held there is no room to gain that way (the counter
// would start again at 0, below every stamp held): the stamps are then
// renumbered in their order.
static void renormalise_file_stamps()
{
    uint16_t m = 0;
    for (int16_t i = 0; i < eng.file_count; i++) {
        file_entry* e = &eng.files[i];
        if (field16(e, hdr::member_number) == 0 && e->stamp != 0 && (m == 0 || e->stamp < m))
            m = e->stamp;
    }
    if (m <= 1) {
        eng.file_counter = static_cast<uint16_t>(rank_stamps(file_stamp, eng.file_count) + 1);
        return;
    }
    eng.file_counter = static_cast<uint16_t>(65536 - m + 1);
    for (int16_t i = 0; i < eng.file_count; i++)
        if (eng.files[i].stamp != 0)
            eng.files[i].stamp = static_cast<uint16_t>(eng.files[i].stamp - (m - 1));
}

void stamp_entry(file_entry* e)
{
    if (field16(host_of(e), hdr::file_mode) & mode_permanent) {
        e->stamp = 0;
        return;
    }
    eng.file_counter++;
    if (eng.file_counter == 0)
        renormalise_file_stamps();
    e->stamp = eng.file_counter;
}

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
            reserved |= 1ul << k;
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
    if (!eng.files || file < 0 || file >= eng.file_count) {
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

void engine_forget()
{
    eng = engine_state{};
    engine_error = 0;
    engine_fatal_site = nullptr;
}
