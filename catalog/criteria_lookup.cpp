// The CRITERIA module's rule lookup: a stack of directory frames from the
// root down, each with its pattern rules, and the search for the rule that
// governs a file name.
#include "catalog/criteria.h"

#include "catalog/criteria_stack.h"
#include "catalog/directory.h"
#include "catalog/layout.h"
#include "catalog/layout_check.h"
#include "catalog/report.h"
#include "engine/engine.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/runtime.h"

int32_t current_rule_position;
uint16_t rule_frame_count;

namespace {

struct rule_node {
    rule_node* next;                // next rule of the frame (lower specificity, earlier position)
    int32_t position;               // record position of the rule
    uint8_t rule[rule_record_size]; // copy of the criteria rule
};

struct directory_frame {
    directory_frame* next; // frame of the parent directory, towards the root
    uint16_t id;           // directory id
    rule_node* rules;      // head of the frame's pattern rules
};

directory_frame* top_frame;
uint8_t rule_buffer[rule_record_size]; // result of the last find_rule

void* allocate_or_exit(uint32_t size)
{
    void* p = mem_alloc(size);
    if (p == nullptr)
        fail_program("Out of memory!", criteria_banner, 5);
    return p;
}

// The key-19 image that starts the rules of directory id with text (12 zero
// bytes for the pattern rules).
void build_search_key(uint8_t* key, uint16_t id, const char* text)
{
    memset(key, 0, key19_length);
    put_u16le(key, id);
    if (text != nullptr)
        copy_name12(text, key + rule_name);
}

// Loads every pattern rule of the frame's directory, each put in front.
void load_pattern_rules(directory_frame* frame)
{
    uint8_t search[key19_length];
    uint8_t found[key19_length];
    build_search_key(search, frame->id, nullptr);
    int32_t position = find_key_at_least(criteria_key, search, found);
    report_engine_error(engine_error);
    while (position != 0 && memcmp(found, search, key19_prefix) == 0) {
        rule_node* node = static_cast<rule_node*>(allocate_or_exit(sizeof(rule_node)));
        node->next = frame->rules;
        frame->rules = node;
        node->position = position;
        report_engine_error(read_fixed_record(criteria_file, position, node->rule));
        memcpy(search + key19_prefix, found + key19_prefix, key19_length - key19_prefix);
        position = find_key_after(criteria_key, search, found);
        report_engine_error(engine_error);
        // Each key found lies after the one before; an index whose keys are
        // out of order would give the same rules for ever.
        if (position != 0 && memcmp(found, search, key19_length) <= 0)
            report_engine_error(catalog_err_keys_out_of_order);
    }
}

} // namespace

uint16_t push_directory_rules(const char* path)
{
    // The files the lookup reads: rules sized by AVFC's record length, keys
    // 17 to 19 by AVNX's key lengths, directory records of AVPA.
    static const int16_t files_read[] = {file_avfc, file_avnx, file_avpa};
    require_catalog_layout(files_read, sizeof files_read / sizeof files_read[0]);
    directory_frame* frame = static_cast<directory_frame*>(allocate_or_exit(sizeof(directory_frame)));
    frame->rules = nullptr;
    frame->next = top_frame;
    top_frame = frame;
    rule_frame_count++;
    frame->id = find_directory(path);
    load_pattern_rules(frame);
    return frame->id;
}

void forget_rule_stack()
{
    top_frame = nullptr;
    rule_frame_count = 0;
}

void pop_directory_rules()
{
    directory_frame* frame = top_frame;
    if (frame == nullptr)
        return;
    top_frame = frame->next;
    rule_frame_count--;
    while (frame->rules != nullptr) {
        rule_node* node = frame->rules;
        frame->rules = node->next;
        mem_free(node);
    }
    mem_free(frame);
}

void load_rules_for_path(const char* path)
{
    while (top_frame != nullptr)
        pop_directory_rules();
    push_directory_rules("\\");
    char copy[directory_path_max + 1];
    rt_copy_text(copy, sizeof copy, path[0] == '\\' || path[0] == '\0' || path[1] == '\0' ? path : path + 2);
    char accumulated[directory_path_max + 1] = "";
    size_t length = 0;
    for (const char* part = copy; *part != '\0';) {
        const char* end = strchr(part, '\\');
        size_t part_length = end != nullptr ? static_cast<size_t>(end - part) : strlen(part);
        if (part_length > 0 && length + 1 + part_length <= directory_path_max) {
            accumulated[length++] = '\\';
            memcpy(accumulated + length, part, part_length);
            length += part_length;
            accumulated[length] = '\0';
            push_directory_rules(accumulated);
        }
        part += part_length;
        if (*part == '\\')
            part++;
    }
}

const uint8_t* find_rule(const char* name)
{
    if (top_frame == nullptr)
        return nullptr;
    uint8_t search[key19_length];
    uint8_t found[key19_length];
    build_search_key(search, top_frame->id, name);
    int32_t position = find_key_at_least(criteria_key, search, found);
    report_engine_error(engine_error);
    if (position != 0 && memcmp(found, search, key19_prefix) != 0)
        position = 0;
    current_rule_position = position;
    if (position != 0) {
        report_engine_error(read_fixed_record(criteria_file, position, rule_buffer));
        return rule_buffer;
    }
    char pattern[name12_size + 1];
    for (directory_frame* frame = top_frame; frame != nullptr; frame = frame->next) {
        for (rule_node* node = frame->rules; node != nullptr; node = node->next) {
            extract_name12(node->rule + rule_name, pattern);
            if (strcmp(pattern, name) == 0) {
                current_rule_position = node->position;
                memcpy(rule_buffer, node->rule, rule_record_size);
                return rule_buffer;
            }
            if (match_pattern(pattern, name) == 0) {
                memcpy(rule_buffer, node->rule, rule_record_size);
                return rule_buffer;
            }
        }
    }
    return nullptr;
}
