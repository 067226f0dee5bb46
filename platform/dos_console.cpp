// DOS console services and standard output.
#include "platform/dos.h"
#include "platform/dos_call.h"
#include "platform/runtime.h"
#include "platform/xfer.h"

#if __STDC_HOSTED__                     // on DOS: platform/dos/services.asm
void dos_print_dollar(const char* text) // 09h
{
    xfer_area* x = xfer();
    if (x->host == 0)
        return;
    uint16_t room = static_cast<uint16_t>(x->size - xfer_data_offset - 1);
    uint16_t n = 0;
    while (n < room && text[n] != '$') {
        x->host[xfer_data_offset + n] = static_cast<uint8_t>(text[n]);
        n++;
    }
    x->host[xfer_data_offset + n] = '$';
    regs r = dos_regs(0x0900);
    set_ds_dx(&r, far_add(x->at, xfer_data_offset));
    intr(0x21, &r);
}
#endif

void dos_put_char(char c) // 02h
{
    regs r = dos_regs(0x0200);
    r.dx = static_cast<uint8_t>(c);
    intr(0x21, &r);
}

#if __STDC_HOSTED__               // on DOS: platform/dos/services.asm
bool dos_direct_input(uint8_t* c) // 06h
{
    regs r = dos_regs(0x0600);
    r.dx = 0xFF;
    intr(0x21, &r);
    if (r.flags & flag_zero)
        return false;
    *c = reg_lo(r.ax);
    return true;
}
#endif

static uint8_t read_key_with(uint8_t ah)
{
    regs r = dos_regs(make_word(ah, 0));
    intr(0x21, &r);
    return reg_lo(r.ax);
}

uint8_t dos_read_key_no_echo() { return read_key_with(0x08); } // 08h
uint8_t dos_read_key_raw() { return read_key_with(0x07); }     // 07h
uint8_t dos_read_key_echo() { return read_key_with(0x01); }    // 01h

void dos_read_line(uint8_t* buf) // 0Ah
{
    xfer_area* x = xfer();
    uint16_t size = static_cast<uint16_t>(buf[0] + 2);
    if (x->host == 0) {
        buf[1] = 0;
        buf[2] = '\r';
        return;
    }
    x->host[xfer_data_offset] = buf[0];
    regs r = dos_regs(0x0A00);
    set_ds_dx(&r, far_add(x->at, xfer_data_offset));
    intr(0x21, &r);
    memcpy(buf, x->host + xfer_data_offset, size);
}

int16_t dos_write_stdout(const char* text, uint16_t n) // 40h, handle 1
{
    uint16_t stored = 0;
    if (!stdout_line_end_crlf)
        return dos_write(1, text, n, &stored);
    uint16_t start = 0;
    for (uint16_t i = 0; i < n; i++) {
        if (text[i] != '\n')
            continue;
        if (int16_t err = dos_write(1, text + start, static_cast<uint16_t>(i - start), &stored))
            return err;
        if (int16_t err = dos_write(1, "\r\n", 2, &stored))
            return err;
        start = static_cast<uint16_t>(i + 1);
    }
    return start < n ? dos_write(1, text + start, static_cast<uint16_t>(n - start), &stored) : 0;
}
