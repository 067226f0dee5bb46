// DOS file control block open (0Fh): AL = 00h found, FFh not found.
//
// File control block (DS:DX; an extended one starts with FFh, 5 reserved
// bytes and an attribute byte, then the normal block):
//   0  drive (0 = default, 1 = A; the open puts in the real drive)
//   1  name, 8 bytes blank-padded      9  extension, 3 bytes
//   12 current block (set to 0)       14 record size (set to 128)
//   16 file size, 4 bytes             20 date word     22 time word
//   24 8 bytes reserved for DOS       32 current record  33 random record
#include "sim/kernel/internal.h"

namespace sim {

constexpr uint8_t extended_fcb = 0xFF;
constexpr uint8_t fcb_not_found = 0xFF;

static void put16(pc& p, far_ptr at, uint16_t off, uint16_t v) { p.poke16(far_add(at, off), v); }

// The DOS name in the block's 11 name bytes; false with wildcards.
static bool fcb_name(pc& p, far_ptr fcb, std::string* name)
{
    std::string form;
    for (uint16_t i = 1; i <= 11; i++)
        form.push_back(static_cast<char>(p.peek8(far_add(fcb, i))));
    if (form.find('?') != std::string::npos)
        return false;
    *name = name_of_entry_form(form);
    return !name->empty();
}

static uint8_t open_fcb(pc& p, far_ptr at)
{
    uint8_t allowed = 0;
    if (p.peek8(at) == extended_fcb) {
        allowed = p.peek8(far_add(at, 6)) & (attr_hidden | attr_system);
        at = far_add(at, 7);
    }
    uint8_t drive = p.peek8(at) == 0 ? p.dos.current_drive : static_cast<uint8_t>(p.peek8(at) - 1);
    std::string name;
    if (drive >= 26 || !fcb_name(p, at, &name))
        return fcb_not_found;
    dos_location loc;
    std::string path = std::string(1, static_cast<char>('A' + drive)) + ":" + name;
    if (locate(p, path, false, &loc) || !loc.exists || loc.entry.is_dir)
        return fcb_not_found;
    if (loc.entry.attr & (attr_hidden | attr_system) & ~allowed)
        return fcb_not_found;
    uint8_t access = (loc.entry.attr & attr_read_only) ? open_read : open_read_write;
    if (check_sharing(p, loc.dos_path, access, 0, loc.entry.attr))
        return fcb_not_found;
    p.poke8(at, static_cast<uint8_t>(drive + 1));
    put16(p, at, 12, 0);
    put16(p, at, 14, 128);
    put16(p, at, 16, static_cast<uint16_t>(loc.entry.size & 0xFFFF));
    put16(p, at, 18, static_cast<uint16_t>(loc.entry.size >> 16));
    put16(p, at, 20, loc.entry.date);
    put16(p, at, 22, loc.entry.time);
    for (uint16_t i = 24; i < 32; i++)
        p.poke8(far_add(at, i), 0);
    return 0;
}

void install_fcb_services(pc& p)
{
    p.dos_service[0x0F] = [&p](regs& r) { set_lo(&r.ax, open_fcb(p, far_ptr{r.dx, r.ds})); };
}

} // namespace sim
