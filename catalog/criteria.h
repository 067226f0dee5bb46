// The CRITERIA module: selection criteria rules (AVFC.PAC, key 19), their
// writers, the default rules, pattern specificity and matching, and the rule
// lookup over a stack of directories from the root down.
#pragma once

#include <stdint.h>

constexpr int16_t criteria_file = 3; // data file of the rules
constexpr int16_t criteria_key = 19; // key member of the rules

// The module banner, tail of its out-of-memory report.
extern const char criteria_banner[];

// Writes a pattern rule (specificity of the pattern) or a name rule
// (specificity 0, the name in its key). Failures end the program.
void add_pattern_rule(uint16_t directory, const char* pattern, int32_t duration_1, int32_t duration_2,
                      int32_t duration_3);
void add_name_rule(uint16_t directory, const char* name, int32_t duration_1, int32_t duration_2, int32_t duration_3);

// One default rule.
struct default_rule {
    const char* directory; // "\", "\ZEM", "\SYSTEM" ...
    bool pattern;          // pattern rule (else name rule)
    const char* text;      // pattern or name
    int32_t duration_1, duration_2, duration_3;
    bool netware_only; // written only on a NetWare drive
};
extern const default_rule default_rules[];
constexpr uint16_t default_rule_count = 18;
// Registers each directory of the default rules just before its rules and
// writes them in table order; the NetWare-only rules when netware is true.
void write_default_rules(bool netware);

// Specificity of a pattern: each part scores its width (8 for the name, 3 for
// the extension) less one per "?", or its characters before its last "*".
int16_t pattern_specificity(const char* pattern);
// 0 when name matches pattern ("*", "?", ".*" and the dir-star "\*\" as
// wildcards, letters without regard to case), 1 or -1 when it does not.
int16_t match_pattern(const char* pattern, const char* name);

// Pushes a frame for the directory path with its pattern rules loaded (the
// most specific first); returns the directory's id (0 when not registered).
uint16_t push_directory_rules(const char* path);
// Pops the top frame and frees it with its rules.
void pop_directory_rules();
// Rebuilds the stack for path: "\", then each ancestor, the path on top.
void load_rules_for_path(const char* path);
// The rule that governs the file name in the top frame's directory, copied
// into the module's rule buffer (36 bytes), or null. Sets
// current_rule_position: the rule's position when found by name, else 0.
const uint8_t* find_rule(const char* name);
extern int32_t current_rule_position;
// Frames on the stack.
extern uint16_t rule_frame_count;
