// Pattern specificity and the wildcard match of the selection criteria.
#include <gtest/gtest.h>

#include "catalog/criteria.h"

namespace {

TEST(pattern_specificity, examples)
{
    struct {
        const char* pattern;
        int16_t specificity;
    } cases[] = {
        {"*.*", 0},           {"*.EXE", 3},       {"TMP*", 3}, {"AS*.PAC", 5}, {"COMMANDS", 8},
        {"DIRSTAMP.SYS", 11}, {"A*B", 1},         {"Q$*", 2},  {"NET$*", 4},   {"NET$B*.SYS", 8},
        {"FILE?.TXT", 10},    {"*?.DAT", -1 + 3}, {"??", 6},   {"", 8},        {"README.", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pattern_specificity(c.pattern), c.specificity) << c.pattern;
}

TEST(match_pattern, table)
{
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},
        {"*.*", "ZEM.EXE", true},
        {"X.*", "X", true},
        {"X.*", "X.DAT", true},
        {"X.*", "Y", false},
        {"AS*.PAC", "asdb.pac", true},
        {"AS*.PAC", "AVPA.PAC", false},
        {"*.EXE", "ZEM.EXE", true},
        {"*.EXE", "A.EXE.BAK", false},
        {"*.SYS", "SYS", false},
        {"*.SYS", "IO.SYS", true},
        {"A*B", "A", true},
        {"A*B", "AXY", false},
        {"A*B", "AXB", true},
        {"A\\*\\B", "A\\B", true},
        {"A\\*\\B", "A\\X\\Y\\B", true},
        {"A\\*\\B", "AB", true},
        {"A\\*\\B", "A\\X\\C", false},
        {"*.EXE", "SUB\\A.EXE", false}, // a "*" does not run over a "\"
        {"TMP*", "TMP12345", true},
        {"TMP*", "TM", false},
        {"COMMANDS", "commands", true},
        {"COMMANDS", "COMMAND", false},
        {"FILE?.TXT", "FILE1.TXT", true},
        {"FILE?.TXT", "FILE12.TXT", false},
        {"NET$B*.SYS", "NET$BIND.SYS", true},
        {"NET$B*.SYS", "NET$OBJ.SYS", false},
        {"Q$*", "q$job", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_pattern(c.pattern, c.name) == 0, c.matches) << c.pattern << " against " << c.name;
}

} // namespace
