// Both programs on processors before the 386, in DOSBox-X (DOSBox 0.74
// emulates none): they test the processor with 8086 instructions first and
// end with the message, changing nothing; on a 386 they run as before.
#include <gtest/gtest.h>

#include "tests/dos/monitor_machine.h"

namespace dos_test {
namespace {

const std::string old_processor = "This program needs an 80386 processor or later.\r\n";

struct processor_case {
    const char* name;
    const char* cpu; // [machine] cpu
    bool runs;       // a 386: the program goes on as on any other
};

void PrintTo(const processor_case& c, std::ostream* os) { *os << c.name; }

const processor_case processors[] = {
    {"8086", "8086", false},
    {"286", "286", false},
    {"386", "386", true},
};

std::string case_name(const ::testing::TestParamInfo<processor_case>& i) { return std::string("cpu_") + i.param.name; }

class installer_on_a_processor : public ::testing::TestWithParam<processor_case> {};

// Either edition from its diskette onto a folder C: exit code 5 with the
// message and nothing written on an old processor, the installation on a 386.
TEST_P(installer_on_a_processor, ends_with_the_message_before_the_386_and_installs_on_it)
{
    const processor_case& c = GetParam();
    DOS_TEST_REQUIRE(dos_kind::dosbox_x, dosrun_path(), dos_program("ZEMDIST.IMG"), dos_program("ZEMDISTS.IMG"));
    for (const char* diskette : {"ZEMDIST.IMG", "ZEMDISTS.IMG"}) {
        dos_machine m(std::string("cpu-") + c.name + "-" + diskette, dos_kind::dosbox_x);
        m.cpu = c.cpu;
        const drive_spec a = diskette_drive();
        m.add_drive('A', a);
        std::string error;
        ASSERT_TRUE(unpack_image(dos_program(diskette), m.dir('A'), &error)) << error;
        drive_spec target;
        target.label = "DATA";
        m.add_drive('C', target);
        write_bytes(m.dir('C') / "DATA" / "LEDGER.DAT", "kept\r\n");
        m.current_drive = 'A';
        m.environment = {{"PATH", "Z:\\"}};
        std::vector<std::string> diskette_before = files_below(m.dir('A'));
        std::string installer_before = read_bytes(m.dir('A') / "INSTALL.EXE");

        dos_result r = m.run("INSTALL", std::string("c\rabc\rn"), false, 60);
        note_time(std::string("install_on_") + c.name + "_" + diskette, r);
        if (c.runs) {
            EXPECT_EQ(r.code, 0) << diskette << "\n" << r.out << r.err;
            EXPECT_TRUE(fs::exists(m.dir('C') / "ZEM" / "ASDB.PAC")) << diskette;
            continue;
        }
        EXPECT_EQ(r.code, 5) << diskette << "\n" << r.err;
        EXPECT_EQ(r.out, old_processor) << diskette;
        EXPECT_EQ(files_below(m.dir('C')), std::vector<std::string>{"DATA/LEDGER.DAT"}) << diskette;
        EXPECT_EQ(files_below(m.dir('A')), diskette_before) << diskette;
        EXPECT_TRUE(read_bytes(m.dir('A') / "INSTALL.EXE") == installer_before) << diskette;
    }
}

INSTANTIATE_TEST_SUITE_P(dosbox_x, installer_on_a_processor, ::testing::ValuesIn(processors), case_name);

class monitor_on_a_processor : public ::testing::TestWithParam<processor_case> {};

// ZEMWATCH /on beside its catalog: on an old processor exit code 1 with the
// message, the DOS and timer vectors as they were and no monitor resident
// (PROBE, 8086 code, looks); on a 386 it installs.
TEST_P(monitor_on_a_processor, ends_with_the_message_before_the_386_and_installs_on_it)
{
    const processor_case& c = GetParam();
    DOS_TEST_REQUIRE(dos_kind::dosbox_x, dosrun_path(), dos_program("ZEMWATCH.EXE"), test_program("PROBE.COM"));
    std::string why;
    fs::path catalog = installed_catalog(dos_kind::dosbox_x, &why);
    if (catalog.empty())
        GTEST_SKIP() << why;
    monitor_machine m(std::string("cpu-") + c.name + "-monitor", dos_kind::dosbox_x);
    m.dos.cpu = c.cpu;
    m.dos.clock.clear(); // dosrun's clock setter is 386 code
    m.put_catalog(catalog);
    std::vector<std::string> lines = {"PROBE V 33 V 8 C -"};
    for (const std::string& l : with_exit_code("C:\\ZEM\\ZEMWATCH /on"))
        lines.push_back(l);
    lines.push_back("PROBE V 33 V 8 C -");
    dos_result r = m.run_batch(lines);
    note_time(std::string("monitor_on_") + c.name, r);
    // PROBE's three lines, ZEMWATCH's, "exit N", PROBE's three again.
    std::vector<std::string> out = text_lines(r.out);
    ASSERT_GE(out.size(), 8u) << r.out << r.err;
    std::vector<std::string> before(out.begin(), out.begin() + 3), after(out.end() - 3, out.end());
    std::vector<std::string> watch(out.begin() + 3, out.end() - 4);
    std::string exit_line = out[out.size() - 4];
    if (c.runs) {
        EXPECT_EQ(watch.back(), "ZEMWATCH: Installation complete") << r.out;
        EXPECT_EQ(exit_line, "exit 0") << r.out;
        EXPECT_NE(after[0], before[0]) << "the DOS vector hooked";
        EXPECT_NE(after[2], "C none") << r.out;
        return;
    }
    EXPECT_EQ(watch, std::vector<std::string>{"This program needs an 80386 processor or later."}) << r.out;
    EXPECT_NE(r.out.find(old_processor), std::string::npos) << "with CR LF";
    EXPECT_EQ(exit_line, "exit 1") << r.out;
    EXPECT_EQ(before[2], "C none") << r.out;
    EXPECT_EQ(after, before) << "the DOS and timer vectors as they were, nothing resident\n" << r.out;
    EXPECT_FALSE(fs::exists(m.c() / "ZEM" / "ASFT.PAC")) << "no touch file written";
}

INSTANTIATE_TEST_SUITE_P(dosbox_x, monitor_on_a_processor, ::testing::ValuesIn(processors), case_name);

} // namespace
} // namespace dos_test
