// The workloads on the keyed-file engine. Every phase runs as a program of
// its own on the simulated PC (so the engine's fatal routine ends only the
// phase); the engine is set up as the catalog sets it up (ten 512-byte
// buffers) and writes every changed node through to its file.
#include "bench/engine/engine_side.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/engine.h"
#include "engine/harness.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "sim/machine/process.h"

namespace bench {

const char* const item_part_names[4] = {"new_variable_record", "write_variable_record", "add_key (id key)",
                                        "add_key (leaf key)"};

namespace {

// The DOS services the engine calls, counted through the sim's fault table.
constexpr uint8_t counted[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x42};

// A seek or read as the lookups made it (AH, AL and the registers it uses).
struct recorded_call {
    uint8_t ah, al;
    uint16_t bx, cx, dx;
};

// The phase running now. Phases run through the sim's exit point, so they
// keep their state here rather than in locals with destructors.
struct phase_state {
    sim::pc* pc = nullptr;
    const workloads* w = nullptr;
    engine_results* out = nullptr;
    measure* m = nullptr;                            // the measure being taken
    std::vector<recorded_call>* recording = nullptr; // where the lookups' seeks and reads go, or null
    std::chrono::steady_clock::time_point start;
    uint64_t host_calls_at_start = 0;
    uint64_t seen_at_start[sizeof counted] = {};
} phase;

uint64_t seen(uint8_t service)
{
    for (const sim::fault& f : phase.pc->faults)
        if (f.service == service && f.nth == 0xFFFFFFFF)
            return f.seen;
    return 0;
}

void begin(measure& m)
{
    phase.m = &m;
    for (size_t i = 0; i < sizeof counted; i++)
        phase.seen_at_start[i] = seen(counted[i]);
    phase.host_calls_at_start = host_calls_now();
    phase.start = std::chrono::steady_clock::now();
}

// Adds the calls since start (counts per service) to m.
void add_calls(measure& m, const uint64_t* start)
{
    for (size_t i = 0; i < sizeof counted; i++) {
        uint64_t n = seen(counted[i]) - start[i];
        m.calls += n;
        if (counted[i] == 0x3F)
            m.reads += n;
        if (counted[i] == 0x40)
            m.writes += n;
        if (counted[i] == 0x42)
            m.seeks += n;
    }
}

void end(long ops)
{
    measure& m = *phase.m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - phase.start).count();
    uint64_t calls = host_calls_now();
    m.host_calls = calls > phase.host_calls_at_start ? calls - phase.host_calls_at_start - 1 : 0;
    m.ops = ops;
    m.done = true;
    add_calls(m, phase.seen_at_start);
}

// Runs one call of an item insertion, its time and DOS calls added to part.
template <class F>
bool item_part(int part, F call)
{
    measure& m = phase.out->item_parts[part];
    uint64_t start[sizeof counted];
    for (size_t i = 0; i < sizeof counted; i++)
        start[i] = seen(counted[i]);
    auto t = std::chrono::steady_clock::now(); // host calls are not counted here: the count is one itself
    bool ok = call();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    m.seconds += seconds;
    phase.out->item_part_us[part].push_back(seconds * 1e6);
    m.ops++;
    m.done = true;
    add_calls(m, start);
    return ok;
}

// A buffer of n bytes where the engine keeps its node buffers: the
// program's conventional memory while its block has room (DOS reads into it
// directly), else the heap.
uint8_t* node_memory(uint16_t n)
{
    far_ptr at;
    void* p = conventional_alloc(n, &at);
    return static_cast<uint8_t*>(p ? p : mem_alloc(n));
}

// Records the first failure; returns false so that a phase can stop.
bool check(bool ok, const char* what)
{
    if (!ok && phase.out->failure.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "engine: %s failed, engine_error %d", what, engine_error);
        phase.out->failure = text;
    }
    return ok;
}

bool start_engine() { return check(init_engine(10, 32, 4) == 0, "init_engine"); }

bool create_key_file(const char* name, const key_shape& shape)
{
    return check(create_index_file(0, name, static_cast<int16_t>(shape.size), 0, 0, 0, 8192, mode_permanent) == 0,
                 "create_index_file");
}

void insert_keys(const key_shape& shape, const uint32_t* order, long n, measure& m)
{
    uint8_t key[max_key_size];
    begin(m);
    for (long i = 0; i < n; i++) {
        shape.put(key, order[i]);
        if (!check(add_key(0, key, static_cast<int32_t>(order[i]), split_middle) == 0, "add_key"))
            return;
    }
    end(n);
}

void ordered_phase()
{
    if (!start_engine() || !create_key_file("C:\\ORDERED.IDX", ordered_keys))
        return;
    insert_keys(ordered_keys, phase.w->ascending.data(), phase.w->n, phase.out->by_workload[ordered_insert]);
    check(close_file(0, 0) == 0, "close_file");
}

// The lookups' seeks and reads, kept by the run that replays them; the
// recorder points at idle_calls outside the lookups, and keeps nothing there.
std::vector<recorded_call> point_calls, item_calls, idle_calls;

void lookup_keys(measure& m)
{
    uint8_t key[max_key_size];
    begin(m);
    if (phase.recording)
        phase.recording = &point_calls;
    for (uint32_t k : phase.w->probes) {
        random_keys.put(key, k);
        if (!check(find_key(0, key) == static_cast<int32_t>(k), "find_key"))
            return;
    }
    end(phase.w->n);
    if (phase.recording)
        phase.recording = &idle_calls;
}

void scan_keys(measure& m)
{
    uint8_t key[max_key_size];
    long n = 0;
    begin(m);
    for (int32_t p = first_key(0, key); p != 0; p = next_key(0, key))
        n++;
    end(n);
    check(n == phase.w->n, "the scan (wrong key count)");
}

void random_phase()
{
    if (!start_engine() || !create_key_file("C:\\RANDOM.IDX", random_keys))
        return;
    results& r = phase.out->by_workload;
    insert_keys(random_keys, phase.w->shuffled.data(), phase.w->n, r[random_insert]);
    if (phase.out->failure.empty())
        lookup_keys(r[point_lookup]);
    if (phase.out->failure.empty())
        scan_keys(r[ordered_scan]);
    check(close_file(0, 0) == 0, "close_file");
}

// Data file 0, index file 1 with the id key, its member 2 with the leaf key.
bool create_item_files()
{
    return check(create_data_file(0, "C:\\ITEMS.DAT", 0, 1048, mode_variable | mode_permanent) == 0,
                 "create_data_file") &&
           check(create_index_file(1, "C:\\ITEMS.IDX", item_id_size, 0, 0, 1, 1048, mode_permanent) == 0,
                 "create_index_file") &&
           check(create_index_member(1, item_leaf_size, 0, 0, 1) == 0, "create_index_member");
}

bool add_item(uint32_t id)
{
    uint8_t record[item_record_size], id_key[item_id_size], leaf_key[item_leaf_size];
    uint16_t length = put_item_record(record, id);
    put_item_id(id_key, id);
    put_item_leaf(leaf_key, id);
    int32_t p = 0;
    auto make = [&] { return check((p = new_variable_record(0, length)) != 0, "new_variable_record"); };
    auto write = [&] { return check(write_variable_record(0, p, record, length) == 0, "write_variable_record"); };
    auto id_part = [&] { return check(add_key(1, id_key, p, split_middle) == 0, "add_key (id)"); };
    auto leaf = [&] { return check(add_key(2, leaf_key, p, split_middle) == 0, "add_key (leaf)"); };
    return item_part(0, make) && item_part(1, write) && item_part(2, id_part) && item_part(3, leaf);
}

bool find_item(uint32_t id)
{
    uint8_t record[item_record_size], expected[item_record_size], leaf_key[item_leaf_size];
    put_item_leaf(leaf_key, id);
    uint16_t length = put_item_record(expected, id);
    std::memset(record, 0, sizeof record);
    int32_t p = find_key(2, leaf_key);
    return check(p != 0, "find_key (leaf)") &&
           check(read_variable_record(0, p, record, length) == 0, "read_variable_record") &&
           check(std::memcmp(record, expected, length) == 0, "the item lookup (wrong record)");
}

void item_phase()
{
    if (!start_engine() || !create_item_files())
        return;
    results& r = phase.out->by_workload;
    begin(r[item_insert]);
    for (long id = 1; id <= phase.w->items; id++)
        if (!add_item(static_cast<uint32_t>(id)))
            return;
    end(phase.w->items);
    begin(r[item_lookup]);
    if (phase.recording)
        phase.recording = &item_calls;
    for (uint32_t id : phase.w->item_probes)
        if (!find_item(id))
            return;
    end(phase.w->items);
    if (phase.recording)
        phase.recording = &idle_calls;
    check(close_file(0, 0) == 0 && close_file(1, 0) == 0, "close_file");
}

// A seek and a 512-byte write from memory where the engine keeps its node
// buffers, over a file of 4096 nodes in a scattered order: the DOS traffic
// of a node write alone; then the close and open that follow a file's
// growth.
void bare_write_phase()
{
    uint16_t h = 0;
    if (!check(dos_create("C:\\BARE.DAT", 0, &h) == 0, "dos_create"))
        return;
    uint8_t* node = node_memory(512);
    std::memset(node, 0x5A, 512);
    long n = phase.w->n;
    begin(phase.out->bare_write);
    for (long i = 0; i < n; i++) {
        uint16_t stored = 0;
        int32_t at = static_cast<int32_t>(phase.w->shuffled[i] % 4096) * 512;
        if (!check(dos_seek(h, seek_set, at, nullptr) == 0 && dos_write(h, node, 512, &stored) == 0, "dos_write"))
            return;
    }
    end(n);
    begin(phase.out->bare_reopen);
    long reopens = std::min(n, 2000L);
    for (long i = 0; i < reopens; i++)
        if (!check(dos_close(h) == 0 && dos_open("C:\\BARE.DAT", open_read_write, &h) == 0, "dos_open"))
            return;
    end(reopens);
    dos_close(h);
}

// Runs n calls of one service (with what it needs around it), measured as its own entry.
template <class F>
void service(const char* name, long n, F call)
{
    std::vector<engine_results::service>& s = phase.out->services;
    s.push_back({name, {}});
    begin(s.back().m);
    for (long i = 0; i < n && phase.out->failure.empty(); i++)
        call(i);
    end(n);
}

// Single DOS services as the engine and the walk call them: a file of 64
// nodes and a directory of 40 subdirectories.
void services_phase()
{
    constexpr long n = 4000;
    phase.out->services.reserve(16);
    uint16_t h = 0, got = 0;
    uint8_t* node = node_memory(512);
    std::memset(node, 0x5A, 512);
    if (!check(dos_create("C:\\SERVICE.DAT", 0, &h) == 0, "dos_create"))
        return;
    for (int i = 0; i < 64; i++)
        dos_write(h, node, 512, &got);
    service("42h seek from the start", n, [&](long i) { dos_seek(h, seek_set, (i % 64) * 512, nullptr); });
    service("42h seek from the end", n, [&](long) { dos_seek(h, seek_end, 0, nullptr); });
    service("3Fh read 512 bytes", n, [&](long i) {
        if (i % 64 == 0)
            dos_seek(h, seek_set, 0, nullptr);
        dos_read(h, node, 512, &got);
    });
    service("40h write 512 bytes", n, [&](long i) {
        if (i % 64 == 0)
            dos_seek(h, seek_set, 0, nullptr);
        dos_write(h, node, 512, &got);
    });
    service("40h write growing the file", n, [&](long) { dos_write(h, node, 16, &got); });
    service("3Eh close after writing", n, [&](long) {
        dos_write(h, node, 16, &got);
        dos_close(h);
        check(dos_open("C:\\SERVICE.DAT", open_read_write, &h) == 0, "dos_open");
    });
    dos_close(h);
    service("3Dh + 3Eh open and close", n, [&](long) {
        check(dos_open("C:\\SERVICE.DAT", open_read_write, &h) == 0, "dos_open");
        dos_close(h);
    });
    dos_mkdir("C:\\WALK");
    for (int i = 0; i < 40; i++) {
        char name[20];
        std::snprintf(name, sizeof name, "C:\\WALK\\D%02d", i);
        dos_mkdir(name);
    }
    far_ptr where;
    conventional_alloc(64, &where);
    dos_set_dta(where);
    service("4Eh find first", n, [&](long) { dos_find_first("C:\\WALK\\*.*", 0x16); });
    dos_find_first("C:\\WALK\\*.*", 0x16);
    service("4Fh find next", n, [&](long) {
        if (dos_find_next() != 0)
            dos_find_first("C:\\WALK\\*.*", 0x16);
    });
    service("3Bh change directory", n, [&](long i) { dos_chdir(i % 2 ? "\\" : "\\WALK\\D07"); });
    dos_chdir("\\");
}

// The calls recorded from the lookups of one phase, replayed by a program
// that opens that phase's files in the same order (so that it gets the same
// handles) and reads where the engine reads nodes into.
struct replay_plan {
    const std::vector<recorded_call>* calls;
    const char* files[3]; // null-terminated
    int which;            // index into lookup_calls_alone
} replay;

void replay_phase()
{
    uint16_t handles[3] = {};
    int opened = 0;
    for (; replay.files[opened]; opened++)
        if (!check(dos_open(replay.files[opened], open_read_write, &handles[opened]) == 0, "dos_open (replay)"))
            return;
    uint16_t longest = 0;
    for (const recorded_call& c : *replay.calls) {
        if (!check(c.bx >= handles[0] && c.bx < handles[0] + opened, "the replay (a handle it did not open)"))
            return;
        longest = c.ah == 0x3F && c.cx > longest ? c.cx : longest;
    }
    uint8_t* buf = node_memory(longest);
    begin(phase.out->lookup_calls_alone[replay.which]);
    uint16_t got = 0;
    for (const recorded_call& c : *replay.calls) {
        if (c.ah == 0x42)
            dos_seek(c.bx, c.al, static_cast<int32_t>((static_cast<uint32_t>(c.cx) << 16) | c.dx), nullptr);
        else
            dos_read(c.bx, buf, c.cx, &got);
    }
    end(replay.which == 0 ? phase.w->n : phase.w->items);
    for (int i = 0; i < opened; i++)
        dos_close(handles[i]);
}

void run_phase(sim::pc& pc, void (*fn)())
{
    engine_forget();
    sim::run_result r = sim::run_host_program(pc, "BENCH", "", fn);
    if (r.code != 0 && phase.out->failure.empty())
        phase.out->failure = "engine: a phase ended with exit code " + std::to_string(r.code);
}

// A PC whose drive C is host_dir, counting the engine's DOS services.
sim::machine_desc machine_on(const std::string& host_dir)
{
    sim::machine_desc m;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = host_dir;
    c.kind = sim::drive_kind::fixed;
    m.drives['C'] = c;
    m.drive = 'C';
    m.clock = "1995-06-14 18:05:00";
    return m;
}

void count_services(sim::pc& pc)
{
    for (uint8_t ah : counted) {
        sim::fault count;
        count.service = ah;
        count.nth = 0xFFFFFFFF; // never fires: only counts
        pc.faults.push_back(count);
    }
}

// The lookups' DOS calls alone: the lookup phases run once more, untimed, on
// a PC of their own whose seeks and reads are recorded (the timed PC has no
// such recorder in its way), and the recorded calls are then replayed
// without the engine, timed, on the same files.
void replay_lookups(const workloads& w, const std::string& host_dir, engine_results& out, bool count_dos)
{
    std::string dir = host_dir + "/ALONE";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    sim::pc pc(machine_on(dir));
    pc.console_out = [](const char*, size_t) {};
    if (count_dos)
        count_services(pc);
    for (uint8_t ah : {uint8_t{0x3F}, uint8_t{0x42}}) {
        std::function<void(regs&)> service = pc.dos_service[ah];
        pc.dos_service[ah] = [service, ah](regs& r) {
            if (phase.recording && phase.recording != &idle_calls)
                phase.recording->push_back(recorded_call{ah, reg_lo(r.ax), r.bx, r.cx, r.dx});
            service(r);
        };
    }
    engine_results untimed;
    untimed.by_workload.resize(workload_count);
    point_calls.clear();
    item_calls.clear();
    for (void (*fn)() : {random_phase, item_phase}) {
        phase = phase_state{&pc, &w, &untimed};
        phase.recording = &idle_calls;
        if (untimed.failure.empty())
            run_phase(pc, fn);
    }
    if (!untimed.failure.empty()) {
        out.failure = untimed.failure + " (recording the lookups)";
        return;
    }
    replay = replay_plan{&point_calls, {"C:\\RANDOM.IDX", nullptr, nullptr}, 0};
    phase = phase_state{&pc, &w, &out};
    run_phase(pc, replay_phase);
    replay = replay_plan{&item_calls, {"C:\\ITEMS.DAT", "C:\\ITEMS.IDX", nullptr}, 1};
    if (out.failure.empty())
        run_phase(pc, replay_phase);
}

} // namespace

engine_results run_engine(const workloads& w, const std::string& host_dir, bool count_dos)
{
    engine_results out;
    out.by_workload.resize(workload_count);
    sim::pc pc(machine_on(host_dir));
    std::string console;
    pc.console_out = [&console](const char* text, size_t n) { console.append(text, n); };
    if (count_dos)
        count_services(pc);
    for (std::vector<double>& v : out.item_part_us)
        v.reserve(static_cast<size_t>(w.items));
    phase = phase_state{&pc, &w, &out};
    void (*const phases[])() = {ordered_phase, random_phase, item_phase, bare_write_phase, services_phase};
    for (auto fn : phases)
        if (out.failure.empty())
            run_phase(pc, fn);
    if (out.failure.empty())
        replay_lookups(w, host_dir, out, count_dos);
    if (!out.failure.empty() && !console.empty())
        out.failure += " (console: " + console + ")";
    engine_forget();
    return out;
}

} // namespace bench
