#!/usr/bin/python3
"""The resident monitor's cost in instructions: ZEMWATCH.EXE is loaded as DOS
loads it, installed under a small stand-in DOS and BIOS, then its hooks are
entered through the vectors it set and counted until they reach the handler
they pass the call to. Needs python3-unicorn."""

import argparse
import bisect
import os
import struct
import subprocess
import sys

from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
from unicorn import x86_const as X

MEMORY = 0x100000
PSP_SEG = 0x1000            # the program segment prefix; the image follows it
ENV_SEG = 0x0F00            # the environment block
CALLER_SEG = 0x0800         # the interrupted program: its stack and its data
CALLER_SP = 0xFF00
STUB_SEG = 0xF000           # the stand-in services: one iret each
STUBS = {0x21: 0x0100, 0x10: 0x0110, 0x16: 0x0120, 0x1A: 0x0130, 0x08: 0x0140}
STUB_VECTORS = {off: vec for vec, off in STUBS.items()}
RETURN_IP = 0x0200          # where a hook's iret returns to (a hlt)
CATALOG = "C:\\ZEM\\ASDB.PAC"
CONFIG_POSITION = 518       # the configuration record in the catalog
CONFIG_SIZE = 272
TOUCH_RATE_SEC = 24         # offsets in the configuration record
IDLE_THRESHOLD_SEC = 22
CATALOG_HANDLE = 5
FILE_HANDLE = 6
FLAG_CARRY = 0x0001
FLAG_IF = 0x0200


def linear(seg, off):
    return (seg << 4) + off


class Machine:
    """ZEMWATCH.EXE in one megabyte, with the stand-in services."""

    def __init__(self, exe_path, touch_rate):
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.uc.mem_map(0, MEMORY)
        self.dta = (0, 0)
        self.touch_rate = touch_rate
        self.catalog_position = 0  # the stand-in catalog's file pointer
        self.calls = []           # the services the stand-in served, in order
        self.counting = False
        self.count = 0
        self.stop_at_chain = None  # (ss, sp) of the call that is passed on
        self.resident_paras = None
        self.trace = None         # the code offsets counted, when a breakdown is asked for
        self.load(exe_path)
        for vec, off in STUBS.items():
            self.uc.mem_write(linear(STUB_SEG, off), b"\xCF")  # iret
            self.set_vector(vec, STUB_SEG, off)
        self.uc.mem_write(linear(STUB_SEG, RETURN_IP), b"\xF4")  # hlt
        self.uc.hook_add(UC_HOOK_CODE, self.on_stub, begin=linear(STUB_SEG, 0), end=linear(STUB_SEG, 0xFFFF))
        self.uc.hook_add(UC_HOOK_INTR, self.on_int)

    # ---- loading, as DOS does ------------------------------------------------
    def load(self, path):
        exe = open(path, "rb").read()
        (magic, last, pages, nreloc, header_paras, min_extra, max_extra, ss, sp, _csum, ip, cs) = struct.unpack_from(
            "<2s11H", exe, 0)
        if magic != b"MZ" or nreloc != 0:
            sys.exit("not a relocation-free MZ executable: " + path)
        size = pages * 512 - (512 - last if last else 0) - header_paras * 16
        image = exe[header_paras * 16:header_paras * 16 + size]
        load_seg = PSP_SEG + 0x10
        self.uc.mem_write(linear(load_seg, 0), image)
        block_end = load_seg + (size + 15) // 16 + max_extra
        psp = bytearray(256)
        psp[0:2] = b"\xCD\x20"
        struct.pack_into("<H", psp, 2, block_end)
        struct.pack_into("<H", psp, 0x2C, ENV_SEG)
        tail = b" /ON"
        psp[0x80] = len(tail)
        psp[0x81:0x81 + len(tail) + 1] = tail + b"\r"
        self.uc.mem_write(linear(PSP_SEG, 0), bytes(psp))
        self.uc.mem_write(linear(ENV_SEG, 0), b"PATH=C:\\\x00COMSPEC=C:\\COMMAND.COM\x00\x00\x01\x00C:\\ZEMWATCH.EXE\x00")
        self.entry = (load_seg + cs, ip, load_seg + ss, sp)
        self.image_paras = (size + 15) // 16

    # ---- memory and registers --------------------------------------------------
    def reg(self, r):
        return self.uc.reg_read(r)

    def set(self, r, v):
        self.uc.reg_write(r, v)

    def peek16(self, seg, off):
        return struct.unpack("<H", self.uc.mem_read(linear(seg, off), 2))[0]

    def poke16(self, seg, off, v):
        self.uc.mem_write(linear(seg, off), struct.pack("<H", v & 0xFFFF))

    def vector(self, n):
        return self.peek16(0, n * 4 + 2), self.peek16(0, n * 4)

    def set_vector(self, n, seg, off):
        self.poke16(0, n * 4, off)
        self.poke16(0, n * 4 + 2, seg)

    def asciiz(self, seg, off):
        raw = self.uc.mem_read(linear(seg, off), 256)
        return bytes(raw[:raw.index(0)]).decode("latin-1")

    def set_carry(self, on):
        """The flags the stand-in's iret pops: the caller's image at SS:SP+4."""
        ss, sp = self.reg(X.UC_X86_REG_SS), self.reg(X.UC_X86_REG_SP)
        f = self.peek16(ss, sp + 4)
        self.poke16(ss, sp + 4, (f | FLAG_CARRY) if on else (f & ~FLAG_CARRY))

    def fail(self, code):
        self.set(X.UC_X86_REG_AX, code)
        self.set_carry(True)

    # ---- the stand-in services -------------------------------------------------
    def on_stub(self, uc, address, size, _):
        off = address - linear(STUB_SEG, 0)
        if off == RETURN_IP:
            uc.emu_stop()
            return
        ss, sp = self.reg(X.UC_X86_REG_SS), self.reg(X.UC_X86_REG_SP)
        if self.stop_at_chain == (ss, sp):
            uc.emu_stop()  # the hook passes its caller's call on: counted up to here
            return
        vec = STUB_VECTORS[off]
        ah = self.reg(X.UC_X86_REG_AX) >> 8
        self.calls.append((vec, ah))
        if vec == 0x21:
            self.dos(ah)
        elif vec == 0x1A and ah == 0:
            self.set(X.UC_X86_REG_CX, 0)
            self.set(X.UC_X86_REG_DX, 0)
            self.set(X.UC_X86_REG_AX, 0)

    def catalog_bytes(self):
        """ASDB.PAC as far as the monitor reads it: the engine's header block
        of a variable-length file (format id 97, node size 512, type 2) and
        the configuration record at 518."""
        data = bytearray(CONFIG_POSITION + CONFIG_SIZE)
        struct.pack_into("<HH", data, 0, 97, 512)
        struct.pack_into("<H", data, 10, 2)
        struct.pack_into("<h", data, CONFIG_POSITION + TOUCH_RATE_SEC, self.touch_rate)
        struct.pack_into("<h", data, CONFIG_POSITION + IDLE_THRESHOLD_SEC, 300)
        return bytes(data)

    def dos(self, ah):
        r = self.reg
        ds, dx = r(X.UC_X86_REG_DS), r(X.UC_X86_REG_DX)
        al = r(X.UC_X86_REG_AX) & 0xFF
        self.set_carry(False)
        if ah in (0x02, 0x06, 0x09, 0x40) and not (ah == 0x40 and r(X.UC_X86_REG_BX) > 2):
            if ah == 0x40:
                self.set(X.UC_X86_REG_AX, r(X.UC_X86_REG_CX))
        elif ah == 0x19:
            self.set(X.UC_X86_REG_AX, (ah << 8) | 2)  # C:
        elif ah == 0x1A:
            self.dta = (ds, dx)
        elif ah == 0x2F:
            self.set(X.UC_X86_REG_ES, self.dta[0])
            self.set(X.UC_X86_REG_BX, self.dta[1])
        elif ah == 0x25:
            self.set_vector(al, ds, dx)
        elif ah == 0x35:
            seg, off = self.vector(al)
            self.set(X.UC_X86_REG_ES, seg)
            self.set(X.UC_X86_REG_BX, off)
        elif ah == 0x2A:  # Wednesday 1 June 1994
            self.set(X.UC_X86_REG_CX, 1994)
            self.set(X.UC_X86_REG_DX, 0x0601)
            self.set(X.UC_X86_REG_AX, (ah << 8) | 3)
        elif ah == 0x2C:  # 10:30:00.00
            self.set(X.UC_X86_REG_CX, 0x0A1E)
            self.set(X.UC_X86_REG_DX, 0)
        elif ah == 0x30:
            self.set(X.UC_X86_REG_AX, 0x1606)
        elif ah in (0x51, 0x62):
            self.set(X.UC_X86_REG_BX, PSP_SEG)
        elif ah == 0x43:
            if self.asciiz(ds, dx).upper() == CATALOG:
                self.set(X.UC_X86_REG_CX, 0x20)
            else:
                self.fail(2)
        elif ah == 0x47:
            self.uc.mem_write(linear(ds, r(X.UC_X86_REG_SI)), b"DATA\x00")
        elif ah == 0x3D:
            name = self.asciiz(ds, dx).upper()
            if name == CATALOG:
                self.catalog_position = 0
                self.set(X.UC_X86_REG_AX, CATALOG_HANDLE)
            elif name.endswith("REPORT.TXT"):
                self.set(X.UC_X86_REG_AX, FILE_HANDLE)
            else:
                self.fail(2)
        elif ah == 0x42:
            self.catalog_position = CONFIG_POSITION
            self.set(X.UC_X86_REG_AX, CONFIG_POSITION)
            self.set(X.UC_X86_REG_DX, 0)
        elif ah == 0x3F:
            got = self.catalog_bytes()[self.catalog_position:self.catalog_position + r(X.UC_X86_REG_CX)]
            self.catalog_position += len(got)
            self.uc.mem_write(linear(ds, dx), got)
            self.set(X.UC_X86_REG_AX, len(got))
        elif ah == 0x3E:
            pass
        elif ah == 0x4E:  # an ordinary file of 1,234 bytes
            seg, off = self.dta
            rec = bytearray(43)
            rec[21] = 0x20
            struct.pack_into("<HHI", rec, 22, 0x5000, 0x1CC1, 1234)
            rec[30:41] = b"REPORT.TXT\x00"
            self.uc.mem_write(linear(seg, off), bytes(rec))
        elif ah == 0x31:
            self.resident_paras = r(X.UC_X86_REG_DX)
            self.uc.emu_stop()
        else:
            sys.exit("the stand-in DOS has no service %02Xh" % ah)

    def on_int(self, uc, intno, _):
        sys.exit("an int %02Xh instruction at %04X:%04X (the program raises interrupts through the vector table)" %
                 (intno, self.reg(X.UC_X86_REG_CS), self.reg(X.UC_X86_REG_IP)))

    def on_any(self, uc, address, size, _):
        self.count += 1
        if self.trace is not None:
            self.trace.append(address - linear(self.entry[0], 0))

    # ---- running ---------------------------------------------------------------
    def run(self, cs, ip):
        self.set(X.UC_X86_REG_CS, cs)
        self.uc.emu_start(linear(cs, ip), MEMORY - 1)

    def install(self):
        cs, ip, ss, sp = self.entry
        self.set(X.UC_X86_REG_DS, PSP_SEG)
        self.set(X.UC_X86_REG_ES, PSP_SEG)
        self.set(X.UC_X86_REG_SS, ss)
        self.set(X.UC_X86_REG_ESP, sp)
        self.run(cs, ip)
        if self.resident_paras is None:
            sys.exit("the installation ended without staying resident")
        self.uc.hook_add(UC_HOOK_CODE, self.on_any, begin=0, end=linear(STUB_SEG, 0) - 1)
        self.uc.ctl_flush_tb()  # code translated during the installation gets the counting hook too

    def interrupt(self, vec, **regs):
        """Raises vec as an interrupted program would: returns the instructions
        counted and the services the hook asked of the stand-in meanwhile."""
        self.set(X.UC_X86_REG_SS, CALLER_SEG)
        sp = CALLER_SP - 6
        self.poke16(CALLER_SEG, sp, RETURN_IP)
        self.poke16(CALLER_SEG, sp + 2, STUB_SEG)
        self.poke16(CALLER_SEG, sp + 4, FLAG_IF | 0x0002)
        self.set(X.UC_X86_REG_ESP, sp)
        self.set(X.UC_X86_REG_EFLAGS, 0x0002)
        for name, v in regs.items():
            self.set(getattr(X, "UC_X86_REG_" + name.upper()), v)
        self.stop_at_chain = (CALLER_SEG, sp)  # the caller's frame, back in place, at the previous handler
        self.count = 0
        self.calls = []
        seg, off = self.vector(vec)
        self.run(seg, off)
        ended = (self.reg(X.UC_X86_REG_CS) << 4) + self.reg(X.UC_X86_REG_IP)
        if ended != linear(STUB_SEG, STUBS[vec]):
            sys.exit("the %02Xh hook did not pass the call on (stopped at %05X)" % (vec, ended))
        return self.count, self.calls


def symbols(elf):
    """(offset, name) of the program's code symbols, from the linked ELF file."""
    out = subprocess.run(["nm", "-n", "-C", elf], capture_output=True, text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("t", "T", "W"):  # W: inline functions emitted weak
            table.append((int(parts[0], 16), parts[2]))
    return table


def names_of(trace, table):
    offsets = [o for o, _ in table]
    for off in trace:
        i = bisect.bisect_right(offsets, off) - 1
        yield table[i][1] if 0 <= off < 0x10000 and i >= 0 else "(outside the code)"


# Where the program raises an interrupt (intr, and the assembly service
# wrappers' raise_21h and raise_10h) and where the raised call comes back.
RAISE_ENTRIES = ("raise_21h", "raise_10h")
RAISE_RETURNS = ("raise.back",)


def own_call_instructions(trace, table):
    """The instructions of trace spent in the hook's own DOS calls: from the
    entry of intr (or of raise_21h, raise_10h) through the hooks the call
    passes on its way to DOS, and back to its return."""
    inside, count, previous = False, 0, None
    for name in names_of(trace, table):
        if name.startswith("intr(") or name in RAISE_ENTRIES:
            inside = True
        elif inside and previous in RAISE_RETURNS and name != previous:
            inside = False
        count += inside
        previous = name
    return count


def print_breakdown(title, trace, table):
    offsets = [o for o, _ in table]
    per = {}
    order = []
    for off in trace:
        i = bisect.bisect_right(offsets, off) - 1
        name = table[i][1] if 0 <= off < 0x10000 and i >= 0 else "(outside the code)"
        if name not in per:
            order.append(name)
            per[name] = 0
        per[name] += 1
    print("  %s:" % title)
    for name in order:
        print("    %5d  %s" % (per[name], name))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("exe", nargs="?", default="build/dos/ZEMWATCH.EXE")
    ap.add_argument("--touch-rate", type=int, default=60, help="the catalog's touch-file rate, seconds")
    ap.add_argument("--breakdown", action="store_true",
                    help="the instructions of each case by function (needs the linked ELF file beside the map)")
    ap.add_argument("--max-passed", type=int,
                    help="exit with 1 when a call passed on costs more instructions than this")
    ap.add_argument("--max-examined", type=int,
                    help="exit with 1 when an examined open costs more instructions than this, its own DOS calls "
                    "excluded (needs the linked ELF file)")
    ap.add_argument("--max-resident", type=int,
                    help="exit with 1 when the monitor keeps more paragraphs resident than this")
    args = ap.parse_args()
    m = Machine(args.exe, args.touch_rate)
    elf = os.path.join(os.path.dirname(args.exe), "obj", os.path.basename(args.exe) + ".elf")
    table = symbols(elf) if os.path.exists(elf) else None
    m.install()
    name = b"C:\\DATA\\REPORT.TXT\x00"
    m.uc.mem_write(linear(CALLER_SEG, 0x100), name)

    traces = {}

    def measure(title, vec, **regs):
        m.trace = [] if table else None
        result = m.interrupt(vec, **regs)
        traces[title] = m.trace
        return result

    passed, _ = measure("a call passed on", 0x21, ax=0x3F00, bx=FILE_HANDLE, cx=512, dx=0x200, ds=CALLER_SEG)
    opened, calls = measure("an open of an ordinary file", 0x21, ax=0x3D00, dx=0x100, ds=CALLER_SEG)
    own = [ah for vec, ah in calls if vec == 0x21]
    ticks = [measure("a tick" if i < 90 else "a five-second tick", 0x08)[0] for i in range(91)]
    ordinary = max(set(ticks[:90]), key=ticks[:90].count)

    print("ZEMWATCH.EXE: %d paragraphs resident (%d bytes; load image %d paragraphs)" %
          (m.resident_paras, m.resident_paras * 16, m.image_paras))
    print("instructions from the hook's entry to the previous handler:")
    print("  a call passed on (3Fh read)        %6d" % passed)
    print("  an open of an ordinary file (3Dh)  %6d, with its own DOS calls %s up to where they enter DOS" %
          (opened, " ".join("%02Xh" % a for a in own)))
    examined = None
    if table:
        spent = own_call_instructions(traces["an open of an ordinary file"], table)
        examined = opened - spent
        print("    of which in those calls (from the raise, through the hooks, back)  %d; without them %d" %
              (spent, examined))
    print("  an ordinary timer tick             %6d" % ordinary)
    print("  the tick that ends a five-second step %3d" % ticks[90])
    if args.breakdown and table:
        for title, trace in traces.items():
            print_breakdown(title, trace, table)
    failed = False
    if args.max_passed is not None and passed > args.max_passed:
        print("a call passed on costs %d instructions, more than %d" % (passed, args.max_passed))
        failed = True
    if args.max_examined is not None:
        if examined is None:
            print("no linked ELF file beside %s: the examined open cannot be told from its own DOS calls" % args.exe)
            failed = True
        elif examined > args.max_examined:
            print("an examined open costs %d instructions, more than %d" % (examined, args.max_examined))
            failed = True
    if args.max_resident is not None and m.resident_paras > args.max_resident:
        print("%d paragraphs stay resident, more than %d" % (m.resident_paras, args.max_resident))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
