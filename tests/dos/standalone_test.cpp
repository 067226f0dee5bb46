// The stand-alone edition in DOSBox 0.74 and in DOSBox-X: ZEMDISTS.IMG in
// A, a hard-disk image in C; the free-space check, the catalog, and the recovery diskette staged
// and written, with the dialogue held against the host build's.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/dos/host_reference.h"
#include "tests/dos/twin_machines.h"

namespace dos_test {
namespace {

const char* const recovery_files[12] = {"INSTALL.EXE",  "AUTOEXEC.BAT", "CONFIG.SYS",   "ZOZOZUVU.EXE",
                                        "ZEM2DISK.EXE", "ZEM.EXE",      "ZEMWATCH.EXE", "ZEMMENUS.EXE",
                                        "ZEM.HLP",      "ZEMWHAT.EXE",  "ZEM2TAPE.EXE", "ZEMUTIL.EXE"};

// The transcript without the interpreter's complaints about FORMAT and
// VERIFY, which DOSBox 0.74 knows neither of ("Illegal command: ...") and
// DOSBox-X has no FORMAT of ("Bad command or filename - ..."), and their
// number.
std::string without_missing_commands(std::string transcript, dos_kind dos, int* complaints)
{
    *complaints = 0;
    std::vector<std::string> said = {"Illegal command: format.\n", "Illegal command: verify.\n"};
    if (dos == dos_kind::dosbox_x)
        said = {"Bad command or filename - \"format\"\n"};
    for (const std::string& complaint : said) {
        for (size_t at; (at = transcript.find(complaint)) != std::string::npos; ++*complaints)
            transcript.erase(at, complaint.size());
    }
    return transcript;
}

struct standalone_run {
    target t;
    twin_machines m;
    dos_result dos;
    host_result host;

    // free: of the hard disk.
    standalone_run(const std::string& name, dos_kind kind, const std::string& keys,
                   std::optional<uint64_t> free = std::nullopt)
        : t(target_with(kind, free)), m(name, kind, t, dos_program("ZEMDISTS.IMG"), 'A')
    {
        if (free)
            m.sim.drives['C'].free = free;
        dos = m.dos.run("INSTALL", keys, false, 120);
        note_time("standalone_" + name, dos);
        if (fs::exists(m.dos_zem('C') / "ASDB.PAC"))
            m.sim.clock = clock_for(created_time_of(m.dos_zem('C')), time_zone);
        host = run_host(m.sim, "install-standalone", keys);
    }
    static target target_with(dos_kind kind, std::optional<uint64_t> free)
    {
        target t = plain_image(kind);
        if (free)
            t.dos.extra["free"] = std::to_string(*free);
        return t;
    }
};

class standalone_in_dosbox : public ::testing::TestWithParam<dos_kind> {};

TEST_P(standalone_in_dosbox, refuses_a_drive_with_less_than_a_megabyte_free)
{
    DOS_TEST_REQUIRE(GetParam(), dosrun_path(), dos_program("ZEMDISTS.IMG"));
    standalone_run r("small", GetParam(), "c\r", 900000);
    EXPECT_EQ(r.host.code, 1) << r.host.out;
    EXPECT_EQ(r.dos.code, 1) << r.dos.out << r.dos.err;
    EXPECT_EQ(lf_lines(r.dos.out), r.host.out);
    EXPECT_FALSE(fs::exists(r.m.dos_zem('C'))) << "the new \\ZEM is removed again";
}

// The catalog and the recovery diskette, with the FORMAT answer no and yes.
// DOSBox 0.74 has neither FORMAT nor VERIFY, DOSBox-X no FORMAT: where the
// host's interpreter runs them, the DOS's says so and the installer goes on
// without looking at the result, onto the diskette that is in.
TEST_P(standalone_in_dosbox, writes_the_catalog_and_the_recovery_diskette)
{
    DOS_TEST_REQUIRE(GetParam(), dosrun_path(), dos_program("ZEMDISTS.IMG"));
    const struct {
        const char* name;
        const char* keys;
        int complaints[2]; // the commands DOSBox 0.74 and DOSBox-X do not know
    } cases[] = {
        {"recovery", "c\rabc\ryn ", {1, 0}}, // verify on
        {"format", "c\rabc\ryY", {2, 1}},    // format a: /s, verify on
    };
    for (const auto& c : cases) {
        standalone_run r(c.name, GetParam(), c.keys);
        ASSERT_EQ(r.dos.code, 0) << c.name << "\n" << r.dos.out << r.dos.err;
        ASSERT_EQ(r.host.code, 0) << c.name << "\n" << r.host.out;
        int complaints = 0;
        EXPECT_EQ(without_missing_commands(lf_lines(r.dos.out), GetParam(), &complaints), r.host.out) << c.name;
        EXPECT_EQ(complaints, c.complaints[GetParam() == dos_kind::dosbox ? 0 : 1]) << c.name;
        expect_same_catalog(r.m, r.t);
        // The boot files were staged in \ZEM and are gone again; the diskette
        // in A (DOSBox cannot change it: the distribution diskette stays in)
        // holds the recovery set as \ZEM holds it. (A nearly full diskette
        // cannot be shown here: DOSBox 0.74 loses the clusters of a file on
        // an image that is created anew over its old copy, so the copies run
        // out of space where DOS reuses them; the sim's tests cover the
        // change of diskette.)
        for (int i = 0; i < 3; i++)
            EXPECT_FALSE(fs::exists(r.m.dos_zem('C') / recovery_files[i])) << c.name << " " << recovery_files[i];
        for (int i = 3; i < 12; i++)
            EXPECT_EQ(read_bytes(r.m.dos.dir('A') / recovery_files[i]),
                      read_bytes(r.m.dos_zem('C') / recovery_files[i]))
                << c.name << " " << recovery_files[i];
    }
}

INSTANTIATE_TEST_SUITE_P(dos, standalone_in_dosbox, DOS_KINDS,
                         [](const ::testing::TestParamInfo<dos_kind>& i) { return std::string(dos_name(i.param)); });

} // namespace
} // namespace dos_test
