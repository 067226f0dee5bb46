// DOS process services: load and execute, exit, stay resident, the
// environment block and the command tail of the program segment prefix.
#include "platform/dos.h"
#include "platform/dos_call.h"
#include "platform/runtime.h"
#include "platform/xfer.h"

// Parameter block of 4B00h at xfer offset 0x100, command tail at 0x120,
// two empty file control blocks at 0x1A0 and 0x1C0.
int16_t dos_exec(const char* program, const char* tail, uint8_t* code) // 4B00h, 4Dh
{
    xfer_area* x = xfer();
    if (x->host == 0)
        return dos_err_insufficient_memory;
    uint8_t* block = x->host + 0x100;
    uint8_t* cmd = x->host + 0x120;
    uint16_t n = 0;
    while (tail[n] != '\0' && n < 126) {
        cmd[1 + n] = static_cast<uint8_t>(tail[n]);
        n++;
    }
    cmd[0] = static_cast<uint8_t>(n);
    cmd[1 + n] = '\r';
    memset(x->host + 0x1A0, 0, 0x40);
    far_ptr cmd_at = far_add(x->at, 0x120);
    far_ptr fcb1 = far_add(x->at, 0x1A0);
    far_ptr fcb2 = far_add(x->at, 0x1C0);
    uint16_t words[7] = {0, cmd_at.off, cmd_at.seg, fcb1.off, fcb1.seg, fcb2.off, fcb2.seg};
    for (int i = 0; i < 7; i++) {
        block[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    regs r = dos_regs(0x4B00);
    set_ds_dx(&r, xfer_text(program, 0));
    far_ptr b = far_add(x->at, 0x100);
    r.es = b.seg;
    r.bx = b.off;
    int16_t err = dos_call(&r);
    if (err)
        return err;
    regs w = dos_regs(0x4D00);
    intr(0x21, &w);
    *code = reg_lo(w.ax);
    return 0;
}

void dos_exit(uint8_t code) // 4Ch
{
    regs r = dos_regs(make_word(0x4C, code));
    intr(0x21, &r);
    for (;;) {
    }
}

#if __STDC_HOSTED__                                       // on DOS: platform/dos/services.asm
void dos_keep_resident(uint8_t code, uint16_t paragraphs) // 31h
{
    regs r = dos_regs(make_word(0x31, code));
    r.dx = paragraphs;
    intr(0x21, &r);
    for (;;) {
    }
}
#endif

// The environment segment is the word at offset 2Ch of the program segment prefix.
#if __STDC_HOSTED__ // on DOS: platform/dos/services.asm
bool dos_getenv(const char* name, char* buf, uint16_t size)
{
    uint16_t env = far_peek16(far_ptr{0x2C, program_psp()});
    size_t len = strlen(name);
    uint16_t off = 0;
    while (off < 0x7FFF && far_peek8(far_ptr{off, env}) != 0) {
        bool match = true;
        for (size_t i = 0; i < len && match; i++)
            match = far_peek8(far_ptr{static_cast<uint16_t>(off + i), env}) == static_cast<uint8_t>(name[i]);
        uint16_t p = static_cast<uint16_t>(off + len);
        if (match && far_peek8(far_ptr{p, env}) == '=') {
            uint16_t n = 0;
            p++;
            while (far_peek8(far_ptr{p, env}) != 0 && n + 1 < size)
                buf[n++] = static_cast<char>(far_peek8(far_ptr{p++, env}));
            buf[n] = '\0';
            return true;
        }
        while (far_peek8(far_ptr{off, env}) != 0)
            off++;
        off++;
    }
    return false;
}

void dos_command_tail(char* buf, uint16_t size)
{
    uint16_t psp = program_psp();
    uint8_t n = far_peek8(far_ptr{0x80, psp});
    uint16_t i = 0;
    while (i < n && i + 1 < size && i < 127) {
        buf[i] = static_cast<char>(far_peek8(far_ptr{static_cast<uint16_t>(0x81 + i), psp}));
        i++;
    }
    buf[i] = '\0';
}
#endif
