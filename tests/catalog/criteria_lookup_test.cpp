// The rule lookup over a new catalog's default rules: which rule governs a
// file, found by name or by pattern.
#include <gtest/gtest.h>

#include <fstream>

#include "catalog/catalog.h"
#include "tests/catalog/catalog_machine.h"

namespace catalog_test {
namespace {

TEST(find_rule, default_rules_of_a_netware_catalog)
{
    catalog_machine m;
    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
    struct {
        const char* directory;
        const char* file;
        const char* rule; // governing rule's directory and text, "none" when there is none
        bool by_name;     // the current rule position is set
    } cases[] = {
        {"\\ZEM", "ASDB.PAC", "\\ZEM AS*.PAC", false},
        {"\\ZEM", "AVNX.PAC", "\\ZEM AV*.PAC", false},
        {"\\ZEM", "ZEM.EXE", "\\ZEM *.EXE", false},
        {"\\ZEM", "TMP1.EXE", "\\ZEM TMP*", false},    // equal specificity: the later-written rule first
        {"\\ZEM", "COMMANDS", "\\ZEM COMMANDS", true}, // a pattern equal to the name counts as found by name
        {"\\ZEM\\SUB", "X.EXE", "\\ZEM *.EXE", false},
        {"\\ZEM\\SUB", "README", "\\ *.*", false},
        {"F:\\ZEM\\SUB", "ASFT.PAC", "\\ZEM AS*.PAC", false},
        {"\\", "COMMAND.COM", "\\ COMMAND.COM", true},
        {"\\", "autoexec.bat", "\\ *.*", false}, // name rules are found by their exact bytes only
        {"\\", "IO.SYS", "\\ *.*", false},
        {"\\", "*.SYS", "\\ *.SYS", true},
        {"\\", "DIRSTAMP.SYS", "\\ DIRSTAMP.SYS", true},
        {"\\SYSTEM", "NET$BIND.SYS", "\\SYSTEM NET$B*.SYS", false},
        {"\\SYSTEM", "NET$OBJ.SYS", "\\SYSTEM NET$*", false},
        {"\\SYSTEM", "Q$JOB", "\\SYSTEM Q$*", false},
        {"\\SYSTEM", "OTHER.DAT", "\\SYSTEM *.*", false},
        {"\\SYSTEM\\DEEP", "COMMAND.COM", "\\SYSTEM *.*", false}, // a name rule is not inherited
        {"\\NOPE", "README", "\\ *.*", false},
    };
    for (const auto& c : cases) {
        m.clear_output();
        ASSERT_EQ(m.probe("rule", std::string(c.directory) + " " + c.file).code, 0) << m.output();
        std::vector<std::string> lines = lines_with(m.output(), c.file);
        ASSERT_EQ(lines.size(), 1u) << m.output();
        const std::string& line = lines[0];
        std::string rule_dir = std::string(c.rule).substr(0, std::string(c.rule).find(' '));
        std::string rule_text = std::string(c.rule).substr(rule_dir.size() + 1);
        std::string want = std::string(c.file) + " dir " + std::to_string(directory_hash(rule_dir.c_str())) + " " +
                           rule_text + " specificity";
        EXPECT_EQ(line.substr(0, want.size()), want) << c.directory << " " << c.file << ": " << line;
        bool by_name = line.substr(line.rfind(" pos ") + 5) != "0";
        EXPECT_EQ(by_name, c.by_name) << c.directory << " " << c.file << ": " << line;
    }
    m.clear_output();
    ASSERT_EQ(m.probe("rule", "F:\\ZEM\\SUB X").code, 0);
    EXPECT_NE(m.output().find("frames 3\n"), std::string::npos) << m.output();
}

// A header that the engine opens but whose lengths are not the catalog's:
// the lookup refuses it before it reads a rule into its 36-byte buffers.
TEST(find_rule, a_header_of_another_layout_ends_with_the_integrity_error)
{
    struct row {
        const char* file;
        std::streamoff offset;
        uint8_t byte;
        const char* damage;
    };
    const row rows[] = {
        {"AVFC.PAC", 5, 0x04, "record length 36 made 1060"},
        {"AVFC.PAC", 4, 0x23, "record length 36 made 35"},
        {"AVNX.PAC", 60, 0x08, "member count 9 made 8"},
    };
    for (const row& r : rows) {
        catalog_machine m;
        ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
        {
            std::fstream f(m.zem() / r.file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(r.offset);
            f.put(static_cast<char>(r.byte));
        }
        m.clear_output();
        sim::run_result run = m.probe("rule", "\\ZEM X.EXE");
        EXPECT_EQ(run.code, 5) << r.damage << "\n" << m.output();
        EXPECT_NE(m.output().find("ERROR: Catalog integrity error. Use ZOZOZUVU to recover!"), std::string::npos)
            << r.damage << "\n"
            << m.output();
    }
}

} // namespace
} // namespace catalog_test
