// The monitor's DOS hook: opens through a file control block (0Fh) or a
// handle (3Dh) and program runs (4Bh) are examined, and a phantom's call is
// refused after the alert; date and time changes refresh the clock; every
// other call passes to the previous handler untouched.
#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/pass_filter.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr uint16_t search_attributes = attr_hidden | attr_system | attr_directory;
constexpr uint16_t phantom_seconds = 0x1F; // two-second field of 31: 62 seconds

void fcb_name(far_ptr fcb, char* out)
{
    if (far_peek8(fcb) == 0xFF) // extended block
        fcb = far_add(fcb, 7);
    uint8_t b[12]; // the drive, then the name and extension blank-padded
    far_read(fcb, b, sizeof b);
    size_t n = 0;
    if (b[0] != 0) {
        out[n++] = static_cast<char>('A' + b[0] - 1);
        out[n++] = ':';
    }
    for (uint16_t i = 1; i <= 11; i++) {
        if (i == 9)
            out[n++] = '.';
        if (b[i] != ' ')
            out[n++] = static_cast<char>(b[i]);
    }
    out[n] = '\0';
}

// The NUL-terminated name at DS:DX into open_path; false when it is empty
// or longer than the buffer holds (such a call is not examined). The
// buffer's length is copied in one move and the name's end found in the copy.
static bool copy_caller_name(far_ptr name)
{
    far_read(name, res.open_path, path_buffer_size);
    for (const char* c = res.open_path; c < res.open_path + path_buffer_size; c++)
        if (*c == '\0')
            return c != res.open_path;
    res.open_path[0] = '\0';
    return false;
}

static bool is_last_phantom(const char* p)
{
    size_t i = 0;
    while (i < 128 && p[i] != '\0' && p[i] == res.last_phantom[i])
        i++;
    return i == 128 || p[i] == '\0';
}

static bool phantom_time(uint16_t handle)
{
    uint16_t date = 0, time = 0;
    dos_get_file_time(handle, &date, &time); // 5700h; a failure leaves time as it is
    return (time & phantom_seconds) == phantom_seconds;
}

void check_open()
{
    res.phantom_hit = 0;
    if (normalize_path(res.open_path, res.full_path))
        return;
    const char* p = res.full_path + 2; // without drive letter and colon
    if (is_last_phantom(p))
        return;
    if (dos_find_first_at(res.full_path_at, search_attributes)) // 4Eh: the file's status
        return;
    uint32_t size = get_u32le(res.dta + search_size_offset);
    if (size != 0) {
        touch_path(p);
        return;
    }
    uint16_t h = 0;
    if (dos_open(res.full_path, open_read, &h)) // 3Dh
        return;
    if (!phantom_time(h)) {
        dos_close(h);
        return;
    }
    if (alert_mode_ok())
        show_alert(p);
    else
        play_tune();
    memcpy(res.last_phantom, p, sizeof res.last_phantom);
    dos_close(h); // 3Eh
    res.phantom_hit = 1;
}

static void leave_busy()
{
    res.ctl->int21_busy = 0;
    res.ctl->int08_busy = 0;
}

// An examined call: the monitor's own transfer area around check_open and a
// pending touch-file flush, the caller's registers and transfer area put back
// afterwards. The entry stub has already switched to the resident stack and
// data segment, and switches back when the hook returns.
static void examine_call(regs* r)
{
    regs caller = *r;
    far_ptr caller_dta = dos_get_dta(); // 2Fh
    dos_set_dta(res.dta_at);            // 1Ah
    check_open();
    if (res.flush_request == 1) {
        merge_touch_file();
        write_touch_file();
        res.flush_request = 0;
    }
    dos_set_dta(caller_dta); // 1Ah
    *r = caller;
}

// The refusal: DOS never sees the call.
static void refuse_call(regs* r, uint8_t service)
{
    if (service == 0x0F) {
        set_lo(&r->ax, 0xFF);
        return;
    }
    disable_interrupts();
    r->flags |= flag_carry; // in the caller's flags image
    enable_interrupts();
    r->ax = dos_err_file_not_found;
}

// 2Bh, 2Dh: the change goes to DOS first, then the monitor's clock follows.
static void pass_time_change(regs* r)
{
    uint16_t caller_flags = r->flags;
    call_handler(res.previous_int21, r);
    note_time(res.sched);
    r->flags = caller_flags;
    leave_busy();
}

// The services int21_hook does more with than pass them on; the others
// only clear idle_seconds and set int21_mark, which the entry stub does
// itself where it can (the DOS build).
constexpr uint8_t examined_services[] = {0x0F, 0x3D, 0x4B, 0x2B, 0x2D};

static constexpr pass_filter examining_services()
{
    pass_filter f = {};
    for (uint8_t s : examined_services)
        f.examined[s >> 3] = static_cast<uint8_t>(f.examined[s >> 3] | 1u << (s & 7));
    return f;
}

static pass_filter dos_call_filter = examining_services(); // constant-initialised

void filter_dos_calls()
{
    pass_filter* f = &dos_call_filter;
    f->cleared = reinterpret_cast<uint16_t*>(&res.idle_seconds);
    f->marked = &res.ctl->int21_mark;
    f->previous = res.previous_int21;
    set_pass_filter(int21_hook, f);
}

void int21_hook(regs* r)
{
    res.idle_seconds = 0;
    res.ctl->int21_mark = 1;
    if (res.ctl->int21_busy == 1 || res.ctl->touch_io_busy == 1) {
        chain_handler(res.previous_int21, r);
        return;
    }
    res.ctl->int21_busy = 1;
    res.ctl->int08_busy = 1;
    enable_interrupts();
    uint8_t service = reg_hi(r->ax);
    bool examine = false;
    if (service == 0x0F) {
        fcb_name(far_ptr{r->dx, r->ds}, res.open_path);
        examine = true;
    } else if (service == 0x3D || service == 0x4B) {
        examine = copy_caller_name(far_ptr{r->dx, r->ds});
    } else if (service == 0x2B || service == 0x2D) {
        pass_time_change(r);
        return;
    }
    if (examine) {
        examine_call(r);
        if (res.phantom_hit == 1) {
            refuse_call(r, service);
            leave_busy();
            return;
        }
    }
    leave_busy();
    chain_handler(res.previous_int21, r);
}
