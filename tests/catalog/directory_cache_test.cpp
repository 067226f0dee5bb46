// The registration memory against plain probing: the free id it finds from
// the bitmap alone is the one the probe sequence gives, however full the
// ids are, and a catalog without a free id ends with the integrity report.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "catalog/directory.h"
#include "catalog/directory_cache.h"
#include "catalog/harness.h"
#include "catalog/layout.h"
#include "tests/catalog/catalog_machine.h"
#include "tests/support/sim_fixture.h"

namespace {

// The id plain probing gives a new path when the ids in taken are in use.
int plain_free_id(const char* path, const std::vector<bool>& taken)
{
    uint16_t id = directory_hash(path), retries = 0;
    while (taken[id]) {
        id = next_directory_candidate(id, &retries);
        if (retries > 32768)
            return -1;
    }
    return id;
}

TEST(directory_cache, free_ids_as_plain_probing_gives_them)
{
    test::sim_fixture fx;
    ASSERT_TRUE(begin_directory_cache());
    std::vector<bool> taken(65536, false);
    std::mt19937 random(7);
    auto take = [&](uint16_t id) {
        taken[id] = true;
        note_directory_id(id);
    };
    take(0);
    for (uint32_t id = 1; id < 65536; id++)
        if (random() % 10 != 0)
            take(static_cast<uint16_t>(id));
    // New paths until nearly every id is in use; the shared part of the
    // sequence fills up from its start.
    int checked = 0, shared = 0;
    for (int i = 0; i < 1500; i++) {
        std::string path = "\\D" + std::to_string(random() % 100000) + "\\S" + std::to_string(i);
        int want = plain_free_id(path.c_str(), taken);
        if (want < 0)
            break;
        ASSERT_EQ(first_free_directory_id(directory_hash(path.c_str())), want) << path << " after " << checked;
        uint16_t own = directory_hash(path.c_str()), unused = 0;
        while (own != 0 && taken[own])
            own = next_directory_candidate(own, &unused);
        shared += own == 0 ? 1 : 0;
        take(static_cast<uint16_t>(want));
        checked++;
    }
    EXPECT_EQ(checked, 1500);
    EXPECT_GT(shared, 300) << "paths whose own chain was full";
    end_directory_cache();
}

TEST(directory_cache, no_id_left_ends_with_the_integrity_report)
{
    test::sim_fixture fx;
    sim::run_result r = fx.run_as_program([] {
        begin_directory_cache();
        for (uint32_t id = 0; id < 65536; id++)
            note_directory_id(static_cast<uint16_t>(id));
        first_free_directory_id(directory_hash("\\ONE\\MORE"));
    });
    catalog_forget();
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(fx.output, "ERROR: Catalog integrity error. Use ZOZOZUVU to recover!\n");
}

// A walk whose paths crowd onto one short chain and onto the shared odd
// chains behind 0, with children before their parents: the registration
// memory gives every path the id plain probing gives it, and the files hold
// the same bytes.
// A walk whose paths crowd onto one short chain and onto the shared odd
// chains behind 0, with children before their parents: the registration
// memory gives every path the id plain probing gives it, and the files hold
// the same bytes.
TEST(directory_cache, colliding_walk_as_plain_probing_registers_it)
{
    catalog_test::catalog_machine m(false, "DATA");
    ASSERT_EQ(m.probe("adversarial").code, 0) << m.output();
    std::vector<std::string> fast, plain;
    for (const std::string& line : catalog_test::lines_with(m.output(), "fast "))
        fast.push_back(line.substr(5));
    for (const std::string& line : catalog_test::lines_with(m.output(), "plain "))
        plain.push_back(line.substr(6));
    EXPECT_EQ(fast, plain);
    std::set<std::string> ids;
    for (const std::string& line : fast)
        ids.insert(line.substr(line.rfind(' ') + 1));
    // The crowd went through 0 and used up the chains of 3 (ending 49152) and of 5 (ending 16384).
    for (const char* id : {"32768", "0", "3", "49152", "5", "16384", "7"})
        EXPECT_EQ(ids.count(id), 1u) << id;
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        const char* name = catalog_files[i].name + 1;
        EXPECT_TRUE(catalog_test::file_bytes(m.drive_root() / "FST" / name) ==
                    catalog_test::file_bytes(m.drive_root() / "PLN" / name))
            << name;
    }
}

} // namespace
