// The NetWare workstation shell stand-in: connection, drive and directory
// services answered from the machine description. File servers get
// connection IDs 1.. in the order the description first names them; the
// primary connection is the server of the drive current at start, else the
// first. Each network drive with a server has a permanent directory handle
// (1.. in drive order) whose path is the drive's current directory.
//
// The shell's tables live at segment 0090h (below the environment blocks):
//   000h  32 bytes  drive handle table (EF00h), one byte per drive A..Z and 6 more
//   020h  32 bytes  drive flag table (EF01h): 00h unmapped, 01h permanent, 80h local
//   040h  32 bytes  drive connection ID table (EF02h)
//   060h 256 bytes  connection ID table (EF03h): 8 entries of 32, byte 0 FFh in use
//   160h 384 bytes  file server name table (EF04h): 8 entries of 48, NUL-terminated
#include <algorithm>

#include "sim/kernel/internal.h"

namespace sim {

constexpr uint16_t shell_segment = 0x0090;
constexpr uint16_t drive_handles_at = 0x000;
constexpr uint16_t drive_flags_at = 0x020;
constexpr uint16_t drive_connections_at = 0x040;
constexpr uint16_t connections_at = 0x060;
constexpr uint16_t server_names_at = 0x160;
constexpr int max_connections = 8;
constexpr uint8_t flag_permanent = 0x01;
constexpr uint8_t flag_local = 0x80;
constexpr uint8_t bad_directory_handle = 0x9B;

// Servers in the order of their first drive.
static std::vector<std::string> servers(pc& p)
{
    std::vector<char> order = p.machine.drive_order;
    if (order.empty())
        for (const auto& [letter, d] : p.machine.drives)
            order.push_back(letter);
    std::vector<std::string> found;
    for (char letter : order) {
        auto it = p.machine.drives.find(letter);
        if (it == p.machine.drives.end() || it->second.kind != drive_kind::network || it->second.server.empty())
            continue;
        if (std::find(found.begin(), found.end(), it->second.server) == found.end() && found.size() < max_connections)
            found.push_back(it->second.server);
    }
    return found;
}

// Connection ID of drive d's server, 0 when it has none.
static uint8_t connection_of(pc& p, uint8_t d)
{
    const drive_desc* desc = described_drive(p, d);
    if (desc == nullptr || desc->kind != drive_kind::network || desc->server.empty())
        return 0;
    std::vector<std::string> s = servers(p);
    auto it = std::find(s.begin(), s.end(), desc->server);
    return it == s.end() ? 0 : static_cast<uint8_t>(it - s.begin() + 1);
}

// Directory handle of drive d (0 none): network drives with a server, in order.
static uint8_t handle_of(pc& p, uint8_t d)
{
    if (connection_of(p, d) == 0)
        return 0;
    uint8_t n = 0;
    for (uint8_t i = 0; i <= d; i++)
        if (connection_of(p, i))
            n++;
    return n;
}

static int drive_of_handle(pc& p, uint8_t handle)
{
    for (uint8_t d = 0; d < 26; d++)
        if (handle != 0 && handle_of(p, d) == handle)
            return d;
    return -1;
}

static uint8_t drive_flags(pc& p, uint8_t d)
{
    if (handle_of(p, d))
        return flag_permanent;
    return described_drive(p, d) ? flag_local : 0;
}

// Writes the shell's tables afresh from the description.
static void fill_tables(pc& p)
{
    std::vector<std::string> s = servers(p);
    for (uint8_t d = 0; d < 32; d++) {
        p.poke8({static_cast<uint16_t>(drive_handles_at + d), shell_segment}, d < 26 ? handle_of(p, d) : 0);
        p.poke8({static_cast<uint16_t>(drive_flags_at + d), shell_segment}, d < 26 ? drive_flags(p, d) : 0);
        p.poke8({static_cast<uint16_t>(drive_connections_at + d), shell_segment}, d < 26 ? connection_of(p, d) : 0);
    }
    for (int c = 0; c < max_connections; c++) {
        far_ptr entry{static_cast<uint16_t>(connections_at + 32 * c), shell_segment};
        far_ptr name{static_cast<uint16_t>(server_names_at + 48 * c), shell_segment};
        for (uint16_t i = 0; i < 32; i++)
            p.poke8(far_add(entry, i), 0);
        for (uint16_t i = 0; i < 48; i++)
            p.poke8(far_add(name, i), 0);
        if (c < static_cast<int>(s.size())) {
            p.poke8(entry, 0xFF);
            p.poke8(far_add(entry, 1), static_cast<uint8_t>(c + 1));
            p.poke_text(name, s[c]);
        }
    }
}

static uint8_t primary_connection(pc& p)
{
    if (servers(p).empty())
        return 0;
    uint8_t c = connection_of(p, static_cast<uint8_t>(p.machine.drive - 'A'));
    return c ? c : 1;
}

static uint8_t default_connection(pc& p)
{
    uint8_t preferred = p.dos.preferred_connection;
    if (preferred && preferred <= servers(p).size())
        return preferred;
    uint8_t c = connection_of(p, p.dos.current_drive);
    return c ? c : primary_connection(p);
}

static void connection_service(pc& p, regs& r) // F0h
{
    switch (reg_lo(r.ax)) {
    case 0x00:
        p.dos.preferred_connection = reg_lo(r.dx);
        break;
    case 0x01:
        set_lo(&r.ax, p.dos.preferred_connection);
        break;
    case 0x02:
        set_lo(&r.ax, default_connection(p));
        break;
    case 0x05:
        set_lo(&r.ax, primary_connection(p));
        break;
    default:
        break;
    }
    dos_ok(r);
}

static void table_service(pc& p, regs& r) // EFh
{
    static const uint16_t tables[5] = {drive_handles_at, drive_flags_at, drive_connections_at, connections_at,
                                       server_names_at};
    uint8_t sub = reg_lo(r.ax);
    if (sub > 4)
        return dos_fail(r, dos_err_invalid_function);
    fill_tables(p);
    r.es = shell_segment;
    r.si = tables[sub];
    dos_ok(r);
}

static void directory_handle(pc& p, regs& r) // E900h
{
    uint8_t d = static_cast<uint8_t>(r.dx);
    if (reg_lo(r.ax) != 0x00 || r.dx >= 26) {
        r.ax = 0;
        return dos_ok(r);
    }
    r.ax = make_word(drive_flags(p, d), handle_of(p, d));
    dos_ok(r);
}

// The path of a directory handle: "VOLUME:DIR/SUB".
static std::string handle_path(pc& p, uint8_t d)
{
    std::string path = described_drive(p, d)->volume + ":";
    std::string cwd = p.dos.drives[d].cwd.substr(1);
    for (char& c : cwd)
        if (c == '\\')
            c = '/';
    return path + cwd;
}

// E2h, sub-function 01h Get Directory Path: request {u16 length, 01h,
// handle}, reply {u16 maximum, length byte, path}.
static void directory_service(pc& p, regs& r)
{
    far_ptr request{r.si, r.ds}, reply{r.di, r.es};
    uint8_t sub = p.peek8(far_add(request, 2));
    if (sub != 0x01) {
        set_lo(&r.ax, 0xFF);
        return dos_ok(r);
    }
    int d = drive_of_handle(p, p.peek8(far_add(request, 3)));
    if (d < 0) {
        set_lo(&r.ax, bad_directory_handle);
        return dos_ok(r);
    }
    std::string path = handle_path(p, static_cast<uint8_t>(d));
    uint16_t room = p.peek16(reply);
    size_t n = std::min<size_t>({path.size(), 255, room > 0 ? room - 1u : 0u});
    p.poke8(far_add(reply, 2), static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; i++)
        p.poke8(far_add(reply, static_cast<uint16_t>(3 + i)), static_cast<uint8_t>(path[i]));
    set_lo(&r.ax, 0);
    dos_ok(r);
}

void install_netware_services(pc& p)
{
    fill_tables(p);
    p.dos_service[0xF0] = [&p](regs& r) { connection_service(p, r); };
    p.dos_service[0xEF] = [&p](regs& r) { table_service(p, r); };
    p.dos_service[0xE9] = [&p](regs& r) { directory_handle(p, r); };
    p.dos_service[0xE2] = [&p](regs& r) { directory_service(p, r); };
}

} // namespace sim
