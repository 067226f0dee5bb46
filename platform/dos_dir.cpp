// DOS directory, drive and search services.
#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/dos_call.h"
#include "platform/runtime.h"
#include "platform/xfer.h"

static int16_t path_call(uint8_t ah, const char* path)
{
    regs r = dos_regs(make_word(ah, 0));
    set_ds_dx(&r, xfer_text(path, 0));
    return dos_call(&r);
}

int16_t dos_mkdir(const char* path) { return path_call(0x39, path); } // 39h
int16_t dos_rmdir(const char* path) { return path_call(0x3A, path); } // 3Ah
int16_t dos_chdir(const char* path) { return path_call(0x3B, path); } // 3Bh

#if __STDC_HOSTED__                             // on DOS: platform/dos/services.asm
int16_t dos_get_cwd(uint8_t drive, char* buf64) // 47h
{
    if (xfer()->host == 0)
        return dos_err_insufficient_memory;
    regs r = dos_regs(0x4700);
    r.dx = drive;
    far_ptr p = far_add(xfer()->at, 0);
    r.ds = p.seg;
    r.si = p.off;
    int16_t err = dos_call(&r);
    if (err == 0)
        rt_copy_text(buf64, 64, reinterpret_cast<const char*>(xfer()->host));
    return err;
}

uint8_t dos_current_drive() // 19h
{
    regs r = dos_regs(0x1900);
    intr(0x21, &r);
    return reg_lo(r.ax);
}
#endif

uint8_t dos_select_drive(uint8_t drive) // 0Eh
{
    regs r = dos_regs(0x0E00);
    r.dx = drive;
    intr(0x21, &r);
    return reg_lo(r.ax);
}

bool dos_disk_free(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* available_clusters,
                   uint16_t* bytes_per_sector, uint16_t* total_clusters) // 36h
{
    regs r = dos_regs(0x3600);
    r.dx = drive;
    intr(0x21, &r);
    if (r.ax == 0xFFFF)
        return false;
    *sectors_per_cluster = r.ax;
    *available_clusters = r.bx;
    *bytes_per_sector = r.cx;
    *total_clusters = r.dx;
    return true;
}

#if __STDC_HOSTED__           // on DOS: platform/dos/services.asm
void dos_set_dta(far_ptr dta) // 1Ah
{
    regs r = dos_regs(0x1A00);
    set_ds_dx(&r, dta);
    intr(0x21, &r);
}

far_ptr dos_get_dta() // 2Fh
{
    regs r = dos_regs(0x2F00);
    intr(0x21, &r);
    return far_ptr{r.bx, r.es};
}
#endif

int16_t dos_find_first(const char* pattern, uint16_t attr) // 4Eh
{
    return dos_find_first_at(xfer_text(pattern, 0), attr);
}

#if __STDC_HOSTED__                                       // on DOS: platform/dos/services.asm
int16_t dos_find_first_at(far_ptr pattern, uint16_t attr) // 4Eh
{
    regs r = dos_regs(0x4E00);
    r.cx = attr;
    set_ds_dx(&r, pattern);
    return dos_call(&r);
}
#endif

int16_t dos_find_next() // 4Fh
{
    regs r = dos_regs(0x4F00);
    return dos_call(&r);
}

uint8_t search_attribute(const search_record* s) { return s->raw[search_attr_offset]; }
uint16_t search_time(const search_record* s) { return get_u16le(s->raw + search_time_offset); }
uint16_t search_date(const search_record* s) { return get_u16le(s->raw + search_date_offset); }
uint32_t search_size(const search_record* s) { return get_u32le(s->raw + search_size_offset); }
const char* search_name(const search_record* s) { return reinterpret_cast<const char*>(s->raw + search_name_offset); }
