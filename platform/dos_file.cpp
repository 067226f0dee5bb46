// DOS handle and name services: create, open, close, read, write, seek,
// file date and time, delete, attributes, rename.
#include "platform/dos.h"
#include "platform/dos_call.h"
#include "platform/runtime.h"
#include "platform/xfer.h"

#if __STDC_HOSTED__ // on DOS: platform/dos/services.asm
static int16_t create_with(uint8_t ah, const char* path, uint8_t attr, uint16_t* handle)
{
    regs r = dos_regs(make_word(ah, 0));
    r.cx = attr;
    set_ds_dx(&r, xfer_text(path, 0));
    int16_t err = dos_call(&r);
    if (err == 0)
        *handle = r.ax;
    return err;
}

int16_t dos_create(const char* path, uint8_t attr, uint16_t* handle) // 3Ch
{
    return create_with(0x3C, path, attr, handle);
}

int16_t dos_create_new(const char* path, uint8_t attr, uint16_t* handle) // 5Bh
{
    return create_with(0x5B, path, attr, handle);
}
#endif

int16_t dos_create_temp(char* dir_and_name, uint8_t attr, uint16_t* handle) // 5Ah
{
    regs r = dos_regs(0x5A00);
    r.cx = attr;
    far_ptr p = xfer_text(dir_and_name, 0);
    set_ds_dx(&r, p);
    int16_t err = dos_call(&r);
    if (err == 0) {
        *handle = r.ax;
        // DOS appended the generated name to the directory text.
        const char* made = reinterpret_cast<const char*>(xfer()->host);
        strcpy(dir_and_name, made);
    }
    return err;
}

#if __STDC_HOSTED__                                                // on DOS: platform/dos/services.asm
int16_t dos_open(const char* path, uint8_t mode, uint16_t* handle) // 3Dh
{
    regs r = dos_regs(make_word(0x3D, mode));
    set_ds_dx(&r, xfer_text(path, 0));
    int16_t err = dos_call(&r);
    if (err == 0)
        *handle = r.ax;
    return err;
}

int16_t dos_close(uint16_t handle) // 3Eh
{
    regs r = dos_regs(0x3E00);
    r.bx = handle;
    return dos_call(&r);
}
#endif

// One read or write of at most the transfer area's data part.
#if __STDC_HOSTED__ // on DOS: platform/dos/services.asm
static int16_t transfer_piece(uint8_t ah, uint16_t handle, far_ptr at, uint16_t n, uint16_t* done)
{
    regs r = dos_regs(make_word(ah, 0));
    r.bx = handle;
    r.cx = n;
    set_ds_dx(&r, at);
    int16_t err = dos_call(&r);
    *done = err ? 0 : r.ax;
    return err;
}

int16_t dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t* got) // 3Fh
{
    far_ptr direct;
    *got = 0;
    if (far_of(buf, &direct))
        return transfer_piece(0x3F, handle, direct, n, got);
    if (!xfer_moves_data)
        return dos_err_insufficient_memory;
    xfer_area* x = xfer();
    if (x->host == 0)
        return dos_err_insufficient_memory;
    uint16_t room = static_cast<uint16_t>(x->size - xfer_data_offset);
    uint8_t* out = static_cast<uint8_t*>(buf);
    while (*got < n) {
        uint16_t want = static_cast<uint16_t>(n - *got) < room ? static_cast<uint16_t>(n - *got) : room;
        uint16_t done = 0;
        int16_t err = transfer_piece(0x3F, handle, far_add(x->at, xfer_data_offset), want, &done);
        if (err)
            return err;
        memcpy(out + *got, x->host + xfer_data_offset, done);
        *got = static_cast<uint16_t>(*got + done);
        if (done < want)
            break;
    }
    return 0;
}

int16_t dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t* stored) // 40h
{
    far_ptr direct;
    *stored = 0;
    if (far_of(buf, &direct))
        return transfer_piece(0x40, handle, direct, n, stored);
    if (!xfer_moves_data)
        return dos_err_insufficient_memory;
    xfer_area* x = xfer();
    if (x->host == 0)
        return dos_err_insufficient_memory;
    uint16_t room = static_cast<uint16_t>(x->size - xfer_data_offset);
    const uint8_t* in = static_cast<const uint8_t*>(buf);
    do {
        uint16_t want = static_cast<uint16_t>(n - *stored) < room ? static_cast<uint16_t>(n - *stored) : room;
        memcpy(x->host + xfer_data_offset, in + *stored, want);
        uint16_t done = 0;
        int16_t err = transfer_piece(0x40, handle, far_add(x->at, xfer_data_offset), want, &done);
        if (err)
            return err;
        *stored = static_cast<uint16_t>(*stored + done);
        if (done < want)
            break;
    } while (*stored < n);
    return 0;
}

int16_t dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* pos) // 42h
{
    regs r = dos_regs(make_word(0x42, origin));
    r.bx = handle;
    uint32_t u = static_cast<uint32_t>(offset);
    r.cx = static_cast<uint16_t>(u >> 16);
    r.dx = static_cast<uint16_t>(u & 0xFFFF);
    int16_t err = dos_call(&r);
    if (err == 0 && pos)
        *pos = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    return err;
}

int16_t dos_get_file_time(uint16_t handle, uint16_t* date, uint16_t* time) // 5700h
{
    regs r = dos_regs(0x5700);
    r.bx = handle;
    int16_t err = dos_call(&r);
    if (err == 0) {
        *date = r.dx;
        *time = r.cx;
    }
    return err;
}
#endif

int16_t dos_set_file_time(uint16_t handle, uint16_t date, uint16_t time) // 5701h
{
    regs r = dos_regs(0x5701);
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return dos_call(&r);
}

int16_t dos_commit(uint16_t handle) // 68h
{
    regs r = dos_regs(0x6800);
    r.bx = handle;
    return dos_call(&r);
}

int16_t dos_device_info(uint16_t handle, uint16_t* info) // 4400h
{
    regs r = dos_regs(0x4400);
    r.bx = handle;
    int16_t err = dos_call(&r);
    if (err == 0)
        *info = r.dx;
    return err;
}

int16_t dos_input_ready(uint16_t handle, bool* ready) // 4406h
{
    regs r = dos_regs(0x4406);
    r.bx = handle;
    int16_t err = dos_call(&r);
    if (err == 0)
        *ready = reg_lo(r.ax) == 0xFF;
    return err;
}

int16_t dos_delete(const char* path) // 41h
{
    regs r = dos_regs(0x4100);
    set_ds_dx(&r, xfer_text(path, 0));
    return dos_call(&r);
}

#if __STDC_HOSTED__                                         // on DOS: platform/dos/services.asm
int16_t dos_get_attributes(const char* path, uint8_t* attr) // 4300h
{
    regs r = dos_regs(0x4300);
    set_ds_dx(&r, xfer_text(path, 0));
    int16_t err = dos_call(&r);
    if (err == 0)
        *attr = static_cast<uint8_t>(r.cx);
    return err;
}
#endif

int16_t dos_set_attributes(const char* path, uint8_t attr) // 4301h
{
    regs r = dos_regs(0x4301);
    r.cx = attr;
    set_ds_dx(&r, xfer_text(path, 0));
    return dos_call(&r);
}

int16_t dos_rename(const char* from, const char* to) // 56h
{
    regs r = dos_regs(0x5600);
    set_ds_dx(&r, xfer_text(from, 0));
    far_ptr t = xfer_text(to, 0x100);
    r.es = t.seg;
    r.di = t.off;
    return dos_call(&r);
}
