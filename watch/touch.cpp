// Touch recording: four bits of the 32768-bit touch_map for every path
// opened with data, merged with the shared touch file ASFT.PAC and written
// back to it. Each routine that raises touch_io_busy lowers it again on
// every way out, so that a touch-file failure never silences the hook.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr uint16_t chunk_size = 128;

static uint8_t& touch_dirty() { return res.touch_map[touch_map_size]; }

// The path is hashed once; each modulus takes its bit from the same value.
void touch_path(const char* p)
{
    uint32_t h = path_hash_value(p);
    for (uint16_t m : touch_moduli) {
        uint16_t n = static_cast<uint16_t>(h % m);
        uint8_t mask = static_cast<uint8_t>(1 << (n & 7));
        if ((res.touch_map[n >> 3] & mask) == 0)
            touch_dirty() = 1;
        res.touch_map[n >> 3] |= mask;
    }
}

int load_touch_map()
{
    res.ctl->touch_io_busy = 1;
    uint16_t h = 0;
    if (dos_open(res.fpath_touch, open_read, &h)) { // 3Dh
        memset(res.touch_map, 0, touch_map_size);
        touch_dirty() = 1; // the first flush creates the file
        res.ctl->touch_io_busy = 0;
        return 0;
    }
    uint16_t got = 0;
    int16_t err = dos_read(h, res.touch_map, touch_map_size, &got); // 3Fh
    dos_close(h);                                                   // 3Eh
    res.ctl->touch_io_busy = 0;
    return err || got < touch_map_size ? 1 : 0;
}

void merge_touch_file()
{
    res.ctl->touch_io_busy = 1;
    uint16_t h = 0;
    if (dos_open(res.fpath_touch, open_read, &h) == 0) { // 3Dh
        for (uint16_t chunk = 0; chunk < touch_map_size / chunk_size; chunk++) {
            uint16_t got = 0;
            if (dos_read(h, res.scratch, chunk_size, &got) || got < chunk_size) // 3Fh
                break;
            for (uint16_t i = 0; i < chunk_size; i++)
                res.touch_map[chunk * chunk_size + i] |= res.scratch[i];
        }
        dos_close(h); // 3Eh
    }
    res.ctl->touch_io_busy = 0;
}

// Opens the touch file for reading and writing, creating it when absent;
// an existing file is not truncated.
static int16_t open_touch_file(uint16_t* h)
{
    int16_t err = dos_open(res.fpath_touch, open_read_write, h); // 3Dh
    if (err == dos_err_file_not_found)
        err = dos_create(res.fpath_touch, 0, h); // 3Ch
    return err;
}

int write_touch_file()
{
    if (touch_dirty() != 1)
        return 1;
    res.ctl->touch_io_busy = 1;
    uint16_t h = 0;
    int rc = 1;
    if (open_touch_file(&h) == 0) {
        uint16_t stored = 0;
        if (dos_write(h, res.touch_map, touch_map_size, &stored) == 0 && stored == touch_map_size) // 40h
            rc = 0;
        dos_close(h); // 3Eh
        if (rc == 0)
            touch_dirty() = 0;
    }
    res.ctl->touch_io_busy = 0;
    return rc;
}
