// A simulated PC for the monitor's tests: drive C with a catalog fixture
// (the engine's header block of a variable-length file, zeros up to 518,
// then the 272-byte configuration record), runs of the real
// monitor, opens by small programs, ticks, and a look at the resident copy.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "sim/bios/devices.h"
#include "tests/support/sim_fixture.h"
#include "watch/ctl_block.h"

namespace watchtest {

struct schedule_config {
    int16_t start = 1080, end = 1110, interval = 0, idle = 900, touch_rate = 10;
    uint8_t days = 0xFF;
    std::string command = "zem2tape /a /q";
};

// The catalog's first 518 + 272 bytes with the configuration record.
inline std::string catalog_bytes(const schedule_config& c)
{
    std::string rec(272, '\0');
    auto put = [&rec](int off, int16_t v) {
        rec[off] = static_cast<char>(v & 0xFF);
        rec[off + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put(16, c.start);
    put(18, c.end);
    put(20, c.interval);
    put(22, c.idle);
    put(24, c.touch_rate);
    rec[26] = static_cast<char>(c.days);
    rec.replace(27, c.command.size(), c.command);
    std::string head(518, '\0');
    head[0] = 97;       // format id
    head[3] = 512 >> 8; // node size 512
    head[10] = 2;       // variable-length file
    return head + rec;
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_host(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct watch_fixture : ::testing::Test {
    test::sim_fixture f;
    int key_waits = 0; // keys the harness had to supply (alerts waiting)

    watch_fixture()
    {
        f.pc().on_key_wait = [this] {
            key_waits++;
            f.pc().push_key('\r', 0x1C);
            return sim::key_wait_result::keys_ready;
        };
    }

    void write_catalog(const schedule_config& c = {}) { write_file(f.root() / "ZEM" / "ASDB.PAC", catalog_bytes(c)); }

    // One run of the monitor: its output from the banner on, and the result.
    sim::run_result run(const std::string& args, std::string* out = nullptr)
    {
        f.output.clear();
        sim::run_result r = sim::run_program(f.pc(), "zemwatch", args.empty() ? "" : " " + args);
        if (out)
            *out = f.output;
        return r;
    }

    sim::run_result install(const schedule_config& c = {})
    {
        write_catalog(c);
        sim::run_result r = run("/on");
        EXPECT_EQ(r.end, sim::run_end::resident) << f.output;
        return r;
    }

    // The resident ctl_block, or 0000:0000.
    far_ptr ctl()
    {
        for (int v = 0x80; v <= 0xFF; v++) {
            far_ptr p = f.pc().vector(static_cast<uint8_t>(v));
            if (p.seg != 0 && f.pc().peek16(p) == ctl_signature1 && f.pc().peek16(far_add(p, 2)) == ctl_signature2)
                return p;
        }
        return far_ptr{0, 0};
    }
    uint16_t ctl_word(size_t off) { return f.pc().peek16(far_add(ctl(), static_cast<uint16_t>(off))); }
    far_ptr ctl_far(size_t off) { return far_ptr{ctl_word(off), ctl_word(off + 2)}; }
    int16_t sched_word(size_t off)
    {
        return static_cast<int16_t>(
            f.pc().peek16(far_add(ctl_far(offsetof(ctl_block, schedule)), static_cast<uint16_t>(off))));
    }

    // Files made by the test program (through the hook, unexamined: creates).
    void make_file(const std::string& dos_path, size_t size, uint16_t time = 0x9000, uint16_t date = 0x1ECE)
    {
        uint16_t h = 0;
        ASSERT_EQ(dos_create(dos_path.c_str(), 0, &h), 0) << dos_path;
        std::string data(size, 'x');
        uint16_t stored = 0;
        if (size) {
            ASSERT_EQ(dos_write(h, data.data(), static_cast<uint16_t>(size), &stored), 0);
        }
        ASSERT_EQ(dos_set_file_time(h, date, time), 0);
        dos_close(h);
    }
    void make_phantom(const std::string& dos_path) { make_file(dos_path, 0, 0x901F); }

    // A handle open (3Dh) by the test program: 0 or the DOS error; closes it.
    int16_t open_file(const std::string& dos_path)
    {
        uint16_t h = 0;
        int16_t err = dos_open(dos_path.c_str(), open_read, &h);
        if (err == 0)
            dos_close(h);
        return err;
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            sim::deliver_tick(f.pc());
    }

    // The characters waiting in the keyboard buffer.
    std::string keyboard()
    {
        sim::pc& p = f.pc();
        std::string s;
        uint16_t head = p.peek16({0x1A, 0x40}), tail = p.peek16({0x1C, 0x40});
        while (head != tail) {
            s.push_back(static_cast<char>(p.peek8({head, 0x40})));
            head = static_cast<uint16_t>(head + 2);
            if (head >= p.peek16({0x82, 0x40}))
                head = p.peek16({0x80, 0x40});
        }
        return s;
    }
};

} // namespace watchtest
