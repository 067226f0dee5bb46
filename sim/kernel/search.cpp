// DOS directory searches: transfer area 1Ah/2Fh, find first 4Eh, find next
// 4Fh. A subdirectory gives "." and ".." first, then the entries in
// ascending byte order of their names as the search record holds them.
//
// Search record (the 43-byte transfer area):
//   0   1  drive number (1 = A)
//   1  11  last entry returned, in directory-entry form
//   12  1  search attributes
//   13  1  phase: 0 nothing returned, 1 after ".", 2 after "..", 3 after a name, 4 done
//   14  4  search slot in the kernel's table (little-endian)
//   18  3  signature "VSR"
//   21  1  attribute of the entry found
//   22  2  time word      24  2  date word      26  4  size
//   30 13  name, "NAME.EXT", NUL-terminated
// Everything a find next needs is in these bytes, so a program may copy the
// record elsewhere and go on from the copy.
#include <cstring>

#include "platform/bytes.h"
#include "platform/search_record.h"
#include "sim/kernel/internal.h"

namespace sim {

constexpr uint8_t phase_start = 0, phase_dot = 1, phase_dotdot = 2, phase_name = 3, phase_done = 4;
constexpr uint8_t attr_searchable = attr_hidden | attr_system | attr_directory;
static const char signature[3] = {'V', 'S', 'R'};

static uint32_t intern_search(pc& p, uint8_t d, const std::string& dir, const std::string& pattern)
{
    std::string key = std::string(1, static_cast<char>('A' + d)) + dir + "|" + pattern;
    auto it = p.dos.search_index.find(key);
    if (it != p.dos.search_index.end())
        return it->second;
    p.dos.searches.push_back(search_slot{d, dir, pattern});
    uint32_t slot = static_cast<uint32_t>(p.dos.searches.size() - 1);
    p.dos.search_index[key] = slot;
    return slot;
}

// The entry form of "." and "..", which the name rules do not make.
static std::string dots_form(const std::string& dots) { return dots + std::string(11 - dots.size(), ' '); }

static bool wanted(const host_entry& e, uint8_t search_attr)
{
    if (e.attr & attr_volume)
        return (search_attr & attr_volume) != 0;
    return (e.attr & attr_searchable & ~search_attr) == 0;
}

static void fill_found(uint8_t* dta, const host_entry& e, const std::string& form)
{
    std::memcpy(dta + 1, form.data(), 11);
    dta[search_attr_offset] = e.attr;
    put_u16le(dta + search_time_offset, e.time);
    put_u16le(dta + search_date_offset, e.date);
    put_u32le(dta + search_size_offset, e.size);
    std::memset(dta + search_name_offset, 0, search_name_size);
    std::memcpy(dta + search_name_offset, e.name.data(), std::min<size_t>(e.name.size(), search_name_size - 1));
}

// The volume label as the root entry it is.
static bool label_entry(pc& p, const search_slot& s, host_entry* out)
{
    const std::string& label = p.dos.drives[s.drive].label;
    if (s.dos_dir != "\\" || label.empty())
        return false;
    out->name = label_entry_name(label);
    out->attr = attr_volume;
    out->date = (1 << 5) | 1;
    return template_matches(s.pattern, out->name);
}

// "." or ".." of a subdirectory, when the search asks for directories.
static bool dots_entry(const search_slot& s, uint8_t search_attr, const std::string& dots, host_entry* out)
{
    if (s.dos_dir == "\\" || !(search_attr & attr_directory) || !template_matches(s.pattern, dots))
        return false;
    out->name = dots;
    out->is_dir = true;
    out->attr = attr_directory;
    out->date = (1 << 5) | 1;
    return true;
}

// Entries of the directory after the named one, with the label in the root
// (before an entry of the same name).
static bool next_name(pc& p, const search_slot& s, uint8_t search_attr, const std::string* after, host_entry* out)
{
    host_entry label, e;
    bool has_label = (search_attr & attr_volume) && label_entry(p, s, &label) && !(after && label.name <= *after);
    auto accept = [&](const host_entry& c) { return template_matches(s.pattern, c.name) && wanted(c, search_attr); };
    bool has_entry = search_attr != attr_volume && p.dos.volume.next(s.dir, after, accept, &e);
    if (has_label && (!has_entry || label.name <= e.name)) {
        *out = label;
        return true;
    }
    if (has_entry)
        *out = e;
    return has_entry;
}

// Advances the search held in the record: 0 with the entry filled in, 18
// at the end.
static int16_t advance(pc& p, uint8_t* dta)
{
    uint32_t slot = get_u32le(dta + 14);
    if (std::memcmp(dta + 18, signature, 3) != 0 || slot >= p.dos.searches.size() || dta[13] >= phase_done)
        return dos_err_no_more_files;
    search_slot& s = p.dos.searches[slot];
    if (int16_t err = drive_ready(p, s.drive, nullptr))
        return err;
    uint8_t search_attr = dta[12];
    host_entry e;
    if (!p.dos.volume.alive(s.dir, s.epoch)) {
        s.dir = dir_listing_of(p, s.drive, s.dos_dir);
        s.epoch = p.dos.volume.epoch();
    }
    if (s.dir < 0) {
        dta[13] = phase_done;
        return dos_err_no_more_files;
    }
    if (dta[13] == phase_start && search_attr != attr_volume && dots_entry(s, search_attr, ".", &e)) {
        dta[13] = phase_dot;
        fill_found(dta, e, dots_form("."));
        return 0;
    }
    if (dta[13] <= phase_dot && search_attr != attr_volume && dots_entry(s, search_attr, "..", &e)) {
        dta[13] = phase_dotdot;
        fill_found(dta, e, dots_form(".."));
        return 0;
    }
    std::string last = name_of_entry_form(std::string(reinterpret_cast<char*>(dta + 1), 11));
    if (!next_name(p, s, search_attr, dta[13] == phase_name ? &last : nullptr, &e)) {
        dta[13] = phase_done;
        return dos_err_no_more_files;
    }
    dta[13] = phase_name;
    fill_found(dta, e, entry_form(e.name));
    return 0;
}

static far_ptr transfer_area(pc& p) { return p.current ? p.current->dta : far_ptr{0x80, 0}; }

// The record is moved through its far address byte by byte: one that runs
// past the end of its segment wraps within it, as the processor's offsets
// do, and never past the end of memory.
static void load_record(pc& p, far_ptr at, uint8_t* rec)
{
    for (uint16_t i = 0; i < search_record_size; i++)
        rec[i] = p.peek8(far_add(at, i));
}

static void store_record(pc& p, far_ptr at, const uint8_t* rec)
{
    for (uint16_t i = 0; i < search_record_size; i++)
        p.poke8(far_add(at, i), rec[i]);
}

static void find_first(pc& p, regs& r) // 4Eh
{
    dos_location loc;
    if (int16_t err = locate(p, p.peek_text({r.dx, r.ds}, 128), true, &loc))
        return dos_fail(r, err);
    if (loc.name.empty())
        return dos_fail(r, dos_err_path_not_found);
    uint8_t dta[search_record_size] = {};
    dta[0] = static_cast<uint8_t>(loc.drive + 1);
    std::memset(dta + 1, ' ', 11);
    dta[12] = static_cast<uint8_t>(r.cx);
    dta[13] = phase_start;
    uint32_t slot = intern_search(p, loc.drive, loc.dos_dir, entry_form(loc.name));
    p.dos.searches[slot].dir = loc.dir; // resolved just now
    p.dos.searches[slot].epoch = p.dos.volume.epoch();
    put_u32le(dta + 14, slot);
    std::memcpy(dta + 18, signature, 3);
    int16_t err = advance(p, dta);
    store_record(p, transfer_area(p), dta);
    if (err == dos_err_no_more_files && !has_wildcards(loc.name))
        err = dos_err_file_not_found;
    if (err)
        return dos_fail(r, err);
    dos_ok(r);
}

static void find_next(pc& p, regs& r) // 4Fh
{
    uint8_t dta[search_record_size];
    load_record(p, transfer_area(p), dta);
    int16_t err = advance(p, dta);
    store_record(p, transfer_area(p), dta);
    if (err)
        return dos_fail(r, err);
    dos_ok(r);
}

void install_search_services(pc& p)
{
    p.dos_service[0x1A] = [&p](regs& r) {
        if (p.current)
            p.current->dta = far_ptr{r.dx, r.ds};
    };
    p.dos_service[0x2F] = [&p](regs& r) {
        far_ptr dta = p.current ? p.current->dta : far_ptr{0x80, 0};
        r.bx = dta.off;
        r.es = dta.seg;
    };
    p.dos_service[0x4E] = [&p](regs& r) { find_first(p, r); };
    p.dos_service[0x4F] = [&p](regs& r) { find_next(p, r); };
}

} // namespace sim
