// The CRITERIA module's rule writers and the default rules of a new catalog.
#include "catalog/criteria.h"

#include "catalog/directory.h"
#include "catalog/layout.h"
#include "catalog/report.h"
#include "engine/engine.h"
#include "platform/runtime.h"

const char criteria_banner[] = "  CRITERIA $Revision:   1.17  $";

namespace {

constexpr int32_t week = 604800;
constexpr int32_t six_weeks = 3628800;
constexpr int32_t twelve_weeks = 7257600;
constexpr int32_t fd = duration_marker_fd;
constexpr int32_t ff = duration_marker_ff;
constexpr int32_t none = duration_marker_none;

// Builds, stores and keys one rule; a pattern rule's key has zeros in place
// of the name.
void add_rule(uint16_t directory, const char* text, bool pattern, int32_t duration_1, int32_t duration_2,
              int32_t duration_3)
{
    uint8_t rule[rule_record_size] = {};
    put_u16le(rule + rule_directory, directory);
    copy_name12(text, rule + rule_name);
    int16_t specificity = pattern ? pattern_specificity(text) : 0;
    put_u16le(rule + rule_specificity, static_cast<uint16_t>(specificity));
    put_u32le(rule + rule_duration_1, static_cast<uint32_t>(duration_1));
    put_u32le(rule + rule_duration_2, static_cast<uint32_t>(duration_2));
    put_u32le(rule + rule_duration_3, static_cast<uint32_t>(duration_3));
    int32_t position = new_fixed_record(criteria_file);
    report_engine_error(engine_error);
    report_engine_error(write_fixed_record(criteria_file, position, rule));
    uint8_t key[key19_length];
    memcpy(key, rule, key19_length);
    if (pattern)
        memset(key + rule_name, 0, name12_size);
    report_engine_error(add_key(criteria_key, key, position, split_middle));
}

} // namespace

void add_pattern_rule(uint16_t directory, const char* pattern, int32_t duration_1, int32_t duration_2,
                      int32_t duration_3)
{
    add_rule(directory, pattern, true, duration_1, duration_2, duration_3);
}

void add_name_rule(uint16_t directory, const char* name, int32_t duration_1, int32_t duration_2, int32_t duration_3)
{
    add_rule(directory, name, false, duration_1, duration_2, duration_3);
}

const default_rule default_rules[default_rule_count] = {
    {"\\", true, "*.*", 0, six_weeks, twelve_weeks, false},
    {"\\", false, "COMMAND.COM", 0, six_weeks, fd, false},
    {"\\", false, "AUTOEXEC.BAT", 0, six_weeks, fd, false},
    {"\\", false, "*.SYS", 0, six_weeks, fd, false},
    {"\\", false, "IBM*.COM", 0, 0, fd, false},
    {"\\ZEM", true, "*.EXE", 0, six_weeks, fd, false},
    {"\\ZEM", true, "AS*.PAC", fd, ff, fd, false},
    {"\\ZEM", true, "AV*.PAC", none, ff, fd, false},
    {"\\ZEM", true, "TMP*", fd, fd, fd, false},
    {"\\ZEM", true, "COMMANDS", fd, fd, fd, false},
    {"\\", true, "DIRSTAMP.SYS", fd, fd, fd, true},
    {"\\SYSTEM", true, "*.*", 0, week, ff, true},
    {"\\SYSTEM", true, "Q$*", fd, fd, fd, true},
    {"\\SYSTEM", true, "NET$*", fd, fd, fd, true},
    {"\\SYSTEM", true, "NET$B*.SYS", none, ff, fd, true},
    {"\\PUBLIC", true, "*.*", 0, week, ff, true},
    {"\\LOGIN", true, "*.*", 0, six_weeks, ff, true},
    {"\\MAIL", true, "*.*", 0, six_weeks, ff, true},
};

void write_default_rules(bool netware)
{
    const char* registered = nullptr; // directory of the rule before
    uint16_t id = 0;
    for (uint16_t i = 0; i < default_rule_count; i++) {
        const default_rule& r = default_rules[i];
        if (r.netware_only && !netware)
            continue;
        if (registered == nullptr || strcmp(registered, r.directory) != 0) {
            id = register_directory(r.directory);
            registered = r.directory;
        }
        if (r.pattern)
            add_pattern_rule(id, r.text, r.duration_1, r.duration_2, r.duration_3);
        else
            add_name_rule(id, r.text, r.duration_1, r.duration_2, r.duration_3);
    }
}
