// Long random sequences of engine operations checked step by step against a
// simple in-memory model, with the integrity checker run on the files after
// every batch. Each run prints its seed; VELMORA_SEED=N replays one run.
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "engine/check/check.h"
#include "engine/control.h"
#include "engine/check/layout.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Key order of a member: bytes from the first (type 0) or the last (type 1).
struct key_order {
    // Selects the end the comparison starts from. The comparator carries it as state, so each map
    // has to be built with the key_order of its member's type, as create_files does.
    uint8_t type;
    bool operator()(const bytes& a, const bytes& b) const
    {
        // Reverse iterators make the last byte the most significant: {1,0} sorts before {0,1}
        // here, while type 0 puts {0,1} first.
        if (type == 1)
            return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
        return a < b;
    }
};

// A member and its model: stored key bytes (with the record position for
// duplicates) to record position, in the member's order.
struct member_model {
    // The number passed to the engine's key calls. Members 1 and 2 are addressed by their own
    // numbers, next to the 0 of the index file itself.
    int16_t file;
    uint16_t key_length;
    uint8_t key_type;
    // When set, the last four bytes of key_length belong to the record position and only the rest
    // is user key.
    bool dup;
    std::map<bytes, int32_t, key_order> keys;
};

struct config {
    uint32_t seed;
    int16_t buffers, sectors;
    uint16_t split_mode;
    uint8_t dup0; // duplicates flag of member 0
    bool crowd;   // more files than the handle budget: the model's files close virtually
};

// The two added members take the numbers after the index file's own, so the next data file starts
// at 3.
constexpr int16_t index_file = 0; // members 0, 1, 2
constexpr int16_t var_file = 3;
constexpr int16_t fixed_file = 4;
constexpr uint16_t fixed_length = 12;
constexpr int16_t first_filler = 10; // files that crowd the handle budget
constexpr int16_t fillers = 18;

class model_test : public engine_fixture {
protected:
    void run(const config& c, int batches, int steps);

    config cfg{};
    // The one source of randomness in a run. An added, removed or reordered draw changes the whole
    // sequence that a given seed produces.
    std::mt19937 rng;
    std::vector<member_model> members;
    // Maps a position to the bytes last written there, which may be fewer than the length asked
    // for at allocation.
    std::map<int32_t, bytes> var_records; // live variable-length records
    std::set<int32_t> handed_out;         // reused areas not yet written
    std::map<int32_t, bytes> fixed_records;
    std::vector<int32_t> fixed_chain; // released slots, head last
    int32_t fixed_next = 0;           // next slot file growth hands out
    int closed_virtually = 0;         // model files seen closed by the handle budget

    // Gives 0 to n - 1, and n must be above 0. The plain modulo keeps a seed's sequence
    // independent of the library's distribution classes.
    int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    void create_files();
    void reopen_files();
    bytes stored_key(const member_model& m, const bytes& user, int32_t pos) const;
    bytes random_user(const member_model& m);
    void add(member_model& m);
    void remove(member_model& m);
    void search(member_model& m);
    void scan(member_model& m);
    void var_step();
    int32_t expected_allocation(uint16_t length);
    void fixed_step();
    void check_files();
    void open_fillers();
    void close_fillers();
};

void model_test::create_files()
{
    // With duplicates the 6 bytes are 2 of user key and 4 of position; without them all 4 bytes
    // are user key.
    ASSERT_EQ(create_index_file(index_file, "C:\\M.IDX", cfg.dup0 ? 6 : 4, 0, cfg.dup0, 2, 1024, 0), 0);
    ASSERT_EQ(create_index_member(index_file, 3, 1, 0, 1), 0);
    ASSERT_EQ(create_index_member(index_file, 8, 0, 1, 2), 0);
    // These rows have to repeat the length, type and duplicates flag given to the create calls
    // above, since the model derives its expected keys and order from them.
    members = {{0, static_cast<uint16_t>(cfg.dup0 ? 6 : 4), 0, cfg.dup0 == 1,
                std::map<bytes, int32_t, key_order>(key_order{0})},
               {1, 3, 1, false, std::map<bytes, int32_t, key_order>(key_order{1})},
               {2, 8, 0, true, std::map<bytes, int32_t, key_order>(key_order{0})}};
    ASSERT_EQ(create_data_file(var_file, "C:\\M.VAR", 16, 2048, mode_variable), 0);
    ASSERT_EQ(create_data_file(fixed_file, "C:\\M.FIX", fixed_length, 300, 0), 0);
    // The first slot is the first multiple of the record length that is not below 128: 11 * 12 =
    // 132.
    fixed_next = 132;
}

// The model is left untouched, so whatever it holds must be found again from the files alone. Each
// file gets its old number back, because the members and steps address files by number.
void model_test::reopen_files()
{
    for (int16_t f : {index_file, var_file, fixed_file})
        ASSERT_EQ(close_file(f, 0), 0);
    ASSERT_EQ(open_file(index_file, "C:\\M.IDX", 0), 0);
    ASSERT_EQ(open_file(var_file, "C:\\M.VAR", 0), 0);
    ASSERT_EQ(open_file(fixed_file, "C:\\M.FIX", 0), 0);
}

// Builds the key as the index holds it. In a duplicates member the position goes in with its most
// significant byte first, so that a bytewise compare orders equal user keys by position: 258
// becomes 00 00 01 02 and follows 5, 00 00 00 05.
bytes model_test::stored_key(const member_model& m, const bytes& user, int32_t pos) const
{
    bytes k = user;
    k.resize(m.key_length, 0);
    if (m.dup)
        for (int i = 0; i < 4; i++)
            k[m.key_length - 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(pos) >> (8 * (3 - i)));
    return k;
}

// Few distinct values, so that keys collide.
bytes model_test::random_user(const member_model& m)
{
    bytes k(m.key_length, 0);
    uint16_t user = m.dup ? static_cast<uint16_t>(m.key_length - 4) : m.key_length;
    // The last user byte has 40 values and the others 3, so a 3-byte key has 3 * 3 * 40 = 360
    // forms. In a duplicates member the last four bytes stay zero, a position that add never
    // stores.
    for (uint16_t i = 0; i < user; i++)
        k[i] = static_cast<uint8_t>(i == user - 1 ? pick(40) : pick(3));
    return k;
}

void model_test::add(member_model& m)
{
    bytes user = random_user(m);
    // Positions start at 1 because 0 is the engine's answer for no key. A duplicates member draws
    // from only 8, so that the same key and position come up again; elsewhere the key alone
    // decides a collision.
    int32_t pos = m.dup ? 1 + pick(8) : 1 + pick(1000000);
    bytes k = stored_key(m, user, pos);
    // A refused key leaves the model as it is, so the entry keeps its first position.
    int16_t want = m.keys.count(k) ? err_duplicate_key : 0;
    ASSERT_EQ(add_key(m.file, user.data(), pos, cfg.split_mode), want) << "add " << hex(k);
    if (want == 0)
        m.keys[k] = pos;
}

void model_test::remove(member_model& m)
{
    bytes k;
    int32_t pos;
    // Three times in four an existing entry is the target; otherwise a random key, which will
    // often be missing.
    if (!m.keys.empty() && pick(4) != 0) {
        auto it = std::next(m.keys.begin(), pick(static_cast<int>(m.keys.size())));
        k = it->first;
        // One time in five the position is off by one. In a unique member this must be refused as
        // the wrong position. In a duplicates member the position is part of the key, so the
        // request names another entry, which may or may not exist.
        pos = pick(5) == 0 ? it->second + 1 : it->second;
    } else {
        k = random_user(m);
        pos = 1 + pick(8);
    }
    // Deletion by key alone is tried on unique members only. It answers with the position of the
    // deleted entry, or 0 with engine_error set.
    if (!m.dup && pick(3) == 0) {
        auto it = m.keys.find(k);
        int32_t want = it == m.keys.end() ? 0 : it->second;
        ASSERT_EQ(delete_key_value(m.file, k.data()), want) << "delete_key_value " << hex(k);
        ASSERT_EQ(engine_error, want ? 0 : err_key_not_found);
        m.keys.erase(k);
        return;
    }
    bytes full = stored_key(m, k, pos);
    auto it = m.keys.find(full);
    // The other-position result can only be expected from a unique member: in a duplicates member
    // an entry found under the full key has that very position.
    int16_t want = it == m.keys.end() ? err_key_not_found : it->second != pos ? err_key_other_position : 0;
    ASSERT_EQ(delete_key(m.file, k.data(), pos), want) << "delete " << hex(full) << " at " << pos;
    if (want == 0)
        m.keys.erase(it);
}

// The four targeted searches, by the entry each finds in the model: at least
// the target, above it, below it, at most the target.
enum class search_kind { at_least, after, before, at_most };

using key_map = std::map<bytes, int32_t, key_order>;

// Returns end() when no entry qualifies. With keys 10, 20, 30 the target 20 gives 20, 30, 10, 20
// for at_least, after, before, at_most; the target 25 gives 30, 30, 20, 20.
key_map::const_iterator model_search(const key_map& keys, const bytes& target, search_kind kind)
{
    auto it = keys.lower_bound(target); // first entry not below the target
    // lower_bound already rules out an entry below the target, so the two are equal if the target
    // is not below the entry either.
    bool exact = it != keys.end() && !keys.key_comp()(target, it->first);
    switch (kind) {
    case search_kind::at_least:
        return it;
    case search_kind::after:
        return exact ? std::next(it) : it;
    case search_kind::at_most:
        if (exact)
            return it;
        // Without an equal entry, at most the target means the same as below it.
        [[fallthrough]];
    case search_kind::before:
        // The first entry has no predecessor, and stepping back from begin() would be undefined.
        return it == keys.begin() ? keys.end() : std::prev(it);
    }
    return keys.end();
}

int32_t engine_search(int16_t file, const bytes& target, search_kind kind, uint8_t* found)
{
    switch (kind) {
    case search_kind::at_least:
        return find_key_at_least(file, target.data(), found);
    case search_kind::after:
        return find_key_after(file, target.data(), found);
    case search_kind::before:
        return find_key_before(file, target.data(), found);
    case search_kind::at_most:
        return find_key_at_most(file, target.data(), found);
    }
    return 0;
}

// Compares an exact search and one random targeted search with the model, then moves the cursor
// from the entry found to see that the search left it in the right place.
void model_test::search(member_model& m)
{
    bytes target = random_user(m);
    // Half of the targets are stored keys. For a duplicates member this is the only way to an
    // exact hit, since a random target carries position 0.
    if (!m.keys.empty() && pick(2) == 0)
        target = std::next(m.keys.begin(), pick(static_cast<int>(m.keys.size())))->first;
    uint8_t found[64];
    auto exact = m.keys.find(target);
    ASSERT_EQ(find_key(m.file, target.data()), exact == m.keys.end() ? 0 : exact->second) << hex(target);
    auto kind = static_cast<search_kind>(pick(4));
    auto it = model_search(m.keys, target, kind);
    // The filler makes the later test of found[0] meaningful: a zero there must have been written
    // by the search.
    std::memset(found, 0xEE, sizeof found);
    int32_t got = engine_search(m.file, target, kind, found);
    // A targeted search that finds nothing still has to leave engine_error at 0.
    ASSERT_EQ(engine_error, 0);
    if (it == m.keys.end()) {
        ASSERT_EQ(got, 0) << hex(target) << " search " << static_cast<int>(kind);
        ASSERT_EQ(found[0], 0);
        return;
    }
    ASSERT_EQ(got, it->second) << hex(target) << " search " << static_cast<int>(kind);
    ASSERT_EQ(bytes(found, found + m.key_length), it->first);
    // The cursor walks on from there in both directions.
    for (int i = 0; i < 3; i++) {
        ++it;
        ASSERT_EQ(next_key(m.file, found), it == m.keys.end() ? 0 : it->second);
        // Past the last entry the walk stops here and the way back is not tried.
        if (it == m.keys.end())
            return;
    }
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(previous_key(m.file, found), (--it)->second);
}

// Walks the whole member in both directions and compares the positions in order, which shows lost,
// repeated and misplaced entries alike.
void model_test::scan(member_model& m)
{
    uint8_t found[64];
    std::vector<int32_t> forward, backward, want;
    for (int32_t p = first_key(m.file, found); p != 0; p = next_key(m.file, found))
        forward.push_back(p);
    // Position 0 ends the loop at the end of the keys and on an error alike; engine_error tells
    // the two apart.
    ASSERT_EQ(engine_error, 0);
    for (int32_t p = last_key(m.file, found); p != 0; p = previous_key(m.file, found))
        backward.push_back(p);
    ASSERT_EQ(engine_error, 0);
    for (const auto& [k, p] : m.keys)
        want.push_back(p);
    ASSERT_EQ(forward, want);
    std::reverse(want.begin(), want.end());
    ASSERT_EQ(backward, want);
}

// Where new_variable_record must put a record of length: the smallest free
// area that fits (lowest position among equals), else the end of the file.
int32_t model_test::expected_allocation(uint16_t length)
{
    // Works on the file's present bytes, so it has to run before the allocation it predicts.
    bytes f = file_bytes("M.VAR");
    engine_check::header_block h;
    engine_check::decode_header(f, 0, &h);
    int32_t best = 0;
    uint16_t best_space = 0;
    // pos is the start of an area's 6-byte header and the record follows it. logical_end is the
    // offset of the last byte in use, hence the inclusive bound.
    for (int64_t pos = h.node_size; pos <= h.logical_end;) {
        engine_check::area_view a;
        if (!engine_check::decode_area(f, static_cast<int32_t>(pos + 6), &a))
            break;
        // An area handed out again but not yet written still bears the free mark, although the
        // engine no longer offers it.
        bool listed = a.mark == mark_free && !handed_out.count(a.position);
        // The walk goes upward and the comparison is strict, so among areas of equal size the
        // first one, with the lowest position, stays chosen.
        if (listed && a.space >= length && (best == 0 || a.space < best_space)) {
            best = a.position;
            best_space = a.space;
        }
        pos += 6 + a.space;
    }
    // A new area's header starts one byte after logical_end and its record 6 bytes later: 511
    // gives 518.
    return best ? best : h.logical_end + 1 + 6;
}

void model_test::var_step()
{
    int what = pick(10);
    if (what < 5 || var_records.empty()) {
        // One request in four may be as long as 400 bytes, the others at most 60, so that freed
        // areas come in mixed sizes.
        uint16_t length = static_cast<uint16_t>(1 + pick(pick(4) == 0 ? 400 : 60));
        int32_t want = expected_allocation(length);
        int32_t p = new_variable_record(var_file, length);
        ASSERT_EQ(p, want) << "new_variable_record " << length;
        // The byte at the start of the area header is still the free mark if the area was reused;
        // an area at the end of the file begins with 0xFA.
        bool reused = file_bytes("M.VAR").at(p - 6) == 0xFD;
        if (reused && pick(5) == 0) {
            handed_out.insert(p); // left unwritten for a while
            return;
        }
        // Writes between 1 and length bytes, so the record is often shorter than the space it was
        // given.
        bytes data(static_cast<size_t>(1 + pick(length)));
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(write_variable_record(var_file, p, data.data(), static_cast<uint16_t>(data.size())), 0);
        var_records[p] = data;
        handed_out.erase(p);
    } else if (what < 8) {
        auto it = std::next(var_records.begin(), pick(static_cast<int>(var_records.size())));
        ASSERT_EQ(release_variable_space(var_file, it->first), 0) << "release " << it->first;
        var_records.erase(it);
    } else {
        auto it = std::next(var_records.begin(), pick(static_cast<int>(var_records.size())));
        // Asks for 5 bytes more than the record has. The read must still succeed, and only the
        // record's own bytes are compared.
        bytes got(it->second.size() + 5);
        ASSERT_EQ(read_variable_record(var_file, it->first, got.data(), static_cast<uint16_t>(got.size())), 0);
        got.resize(it->second.size());
        ASSERT_EQ(got, it->second) << "record at " << it->first;
        ASSERT_EQ(variable_record_length(var_file, it->first), it->second.size());
    }
    // Gives back an area that was never written. Once it leaves handed_out, expected_allocation
    // counts it as free again.
    if (!handed_out.empty() && pick(6) == 0) {
        int32_t p = *handed_out.begin();
        ASSERT_EQ(release_variable_space(var_file, p), 0) << "release unwritten " << p;
        handed_out.erase(p);
    }
}

void model_test::fixed_step()
{
    int what = pick(10);
    if (what < 4 || fixed_records.empty()) {
        // Released slots come back last in, first out; the file only hands out a fresh slot when
        // the chain is empty. After releases of 132 and then 156, the next new record is at 156.
        int32_t want = fixed_chain.empty() ? fixed_next : fixed_chain.back();
        ASSERT_EQ(new_fixed_record(fixed_file), want);
        if (fixed_chain.empty())
            fixed_next += fixed_length;
        else
            fixed_chain.pop_back();
        bytes data(fixed_length);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng());
        ASSERT_EQ(write_fixed_record(fixed_file, want, data.data()), 0);
        fixed_records[want] = data;
    } else if (what < 7) {
        auto it = std::next(fixed_records.begin(), pick(static_cast<int>(fixed_records.size())));
        ASSERT_EQ(release_fixed_record(fixed_file, it->first), 0);
        fixed_chain.push_back(it->first);
        fixed_records.erase(it);
    } else {
        auto it = std::next(fixed_records.begin(), pick(static_cast<int>(fixed_records.size())));
        bytes got(fixed_length);
        ASSERT_EQ(read_fixed_record(fixed_file, it->first, got.data()), 0);
        ASSERT_EQ(got, it->second);
    }
    // Released slots are not counted, so the count must match the live records after each kind of
    // step.
    ASSERT_EQ(record_count(fixed_file), static_cast<int32_t>(fixed_records.size()));
}

std::string filler_name(int16_t f) { return "C:\\CROWD" + std::to_string(f) + ".DAT"; }

void model_test::open_fillers()
{
    for (int16_t f = first_filler; f < first_filler + fillers; f++)
        ASSERT_EQ(create_data_file(f, filler_name(f).c_str(), 10, 64, 0), 0);
}

void model_test::close_fillers()
{
    for (int16_t f = first_filler; f < first_filler + fillers; f++) {
        ASSERT_EQ(close_file(f, 0), 0);
        // substr(3) drops the drive prefix, since host_path takes the bare file name.
        std::filesystem::remove(host_path(filler_name(f).substr(3)));
    }
}

void model_test::check_files()
{
    engine_check::options o;
    // Tells the checker which areas are marked free but rightly absent from the free-space index.
    o.handed_out = handed_out;
    for (const char* name : {"M.IDX", "M.VAR", "M.FIX"}) {
        std::vector<std::string> lines;
        for (const engine_check::finding& f : engine_check::check_file(host_path(name), o))
            lines.push_back(engine_check::describe(f));
        ASSERT_EQ(lines, std::vector<std::string>{}) << name;
    }
}

// Plays one configuration from a fresh engine and new files. create_files sets members and
// fixed_next anew, so only the other model state is cleared here. The files stay open for the
// caller to close.
void model_test::run(const config& c, int batches, int steps)
{
    cfg = c;
    rng.seed(c.seed);
    var_records.clear();
    handed_out.clear();
    fixed_records.clear();
    fixed_chain.clear();
    closed_virtually = 0;
    engine_forget();
    ASSERT_EQ(init_engine(c.buffers, 32, c.sectors), 0);
    create_files();
    if (c.crowd)
        open_fillers();
    for (int batch = 0; batch < batches; batch++) {
        for (int i = 0; i < steps; i++) {
            // Using a filler makes the engine need a handle for it, which may push out one of the
            // model's files; the steps that follow must work all the same. The states are read
            // directly from the engine's table.
            if (c.crowd && pick(4) == 0) {
                ASSERT_EQ(record_count(static_cast<int16_t>(first_filler + pick(fillers))), 0);
                for (int16_t f : {index_file, var_file, fixed_file})
                    closed_virtually += eng.files[f].state == state_virtual;
            }
            member_model& m = members[static_cast<size_t>(pick(3))];
            // Out of 20 steps, 8 add, 4 remove, 4 search, 1 scans, 2 work on variable records and
            // 1 on fixed ones. Adds outnumber removals, so the members tend to grow and split.
            int what = pick(20);
            if (what < 8)
                add(m);
            else if (what < 12)
                remove(m);
            else if (what < 16)
                search(m);
            else if (what < 17)
                scan(m);
            else if (what < 19)
                var_step();
            else
                fixed_step();
            // A failed ASSERT only leaves the function it stands in, so the failure has to be
            // looked for here before the next step runs on a model that no longer matches.
            if (HasFatalFailure())
                return;
        }
        for (member_model& m : members)
            scan(m);
        check_files();
        if (HasFatalFailure())
            return;
        if (batch % 3 == 2)
            reopen_files(); // areas handed out and not written stay out of the index
    }
}

uint32_t base_seed()
{
    const char* s = std::getenv("VELMORA_SEED");
    // Base 0 lets the variable be given in decimal or, with 0x, in hexadecimal.
    return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 0)) : 20240611u;
}

TEST_F(model_test, random_operations_match_the_model)
{
    const char* one = std::getenv("VELMORA_SEED");
    int variants = one ? 1 : 12;
    for (int v = 0; v < variants; v++) {
        config c;
        c.seed = base_seed() + static_cast<uint32_t>(v);
        // The settings change at different rates to mix their combinations. Variant 7 has 3
        // buffers, 4 sectors, split mode 1, no duplicates in member 0, and is crowded, as are all
        // from 6 on.
        c.buffers = (v % 2) ? 3 : 10;
        c.sectors = (v % 4) < 2 ? 1 : 4;
        c.split_mode = static_cast<uint16_t>(v % 3);
        c.dup0 = static_cast<uint8_t>((v / 3) % 2);
        c.crowd = (v / 6) % 2 == 1;
        SCOPED_TRACE("VELMORA_SEED=" + std::to_string(c.seed) + " buffers " + std::to_string(c.buffers) + " sectors " +
                     std::to_string(c.sectors) + " split " + std::to_string(c.split_mode) + " dup0 " +
                     std::to_string(c.dup0) + (c.crowd ? " crowded" : ""));
        std::printf("model run seed %u\n", c.seed);
        run(c, 8, 400);
        if (HasFatalFailure())
            return;
        for (int16_t f : {index_file, var_file, fixed_file})
            ASSERT_EQ(close_file(f, 0), 0);
        if (c.crowd) {
            // Without a single virtual close the crowded run would have tested nothing beyond the
            // plain one.
            EXPECT_GT(closed_virtually, 0);
            close_fillers();
        }
        engine_forget();
        // The next variant creates files under the same names and must not meet the old ones.
        for (const char* n : {"M.IDX", "M.VAR", "M.FIX"})
            std::filesystem::remove(host_path(n));
    }
}

} // namespace
} // namespace engine_test
