// The reference runs on the simulated PC.
#include "tests/dos/host_reference.h"

#include <ctime>
#include <deque>

#include "catalog/clock.h"
#include "sim/machine/process.h"
#include "tests/dos/dos_machine.h"
#include "tests/support/sim_fixture.h"

namespace dos_test {

host_result run_host(const sim::machine_desc& m, const std::string& program, const std::string& keys,
                     std::vector<uint32_t>* seen, const std::function<void(sim::pc&)>& before)
{
    test::sim_fixture f(m);
    sim::pc& p = f.pc();
    p.echo_input = true;
    sim::redirect_input_to_keys(p); // INSTALL <KEYS.TXT, as in DOSBox
    std::deque<char> pending(keys.begin(), keys.end());
    p.on_key_wait = [&p, &pending]() {
        if (pending.empty())
            return sim::key_wait_result::end_of_input;
        char c = pending.front();
        pending.pop_front();
        p.push_key(static_cast<uint8_t>(c), c == '\r' ? 0x1C : c == 27 ? 0x01 : 0x00);
        return sim::key_wait_result::keys_ready;
    };
    if (before)
        before(p);
    sim::run_result r = sim::run_program(p, program, "");
    host_result h;
    h.code = r.code;
    h.out = f.output;
    if (seen != nullptr)
        for (const sim::fault& fault : p.faults)
            seen->push_back(fault.seen);
    return h;
}

std::string clock_for(uint32_t created_time, const std::string& tz)
{
    time_zone zone = parse_time_zone(tz.empty() ? nullptr : tz.c_str());
    // Local time lies west_seconds behind UTC, an hour less in daylight time.
    for (int32_t west : {zone.west_seconds, zone.west_seconds - 3600}) {
        time_t local = static_cast<time_t>(static_cast<int64_t>(created_time) - west);
        tm t{};
        gmtime_r(&local, &t);
        dos_date d{static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_mon + 1),
                   static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_wday)};
        dos_time dt{static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_sec), 0};
        if (unix_time(&d, &dt, &zone) == created_time) {
            char text[80]; // room for any int the fields could hold
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                          t.tm_hour, t.tm_min, t.tm_sec);
            return text;
        }
    }
    return std::string();
}

uint32_t created_time_of(const std::filesystem::path& zem)
{
    std::string db = read_bytes(zem / "ASDB.PAC");
    if (db.size() < 518 + 186)
        return 0;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(db.data()) + 518 + 182;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

} // namespace dos_test
