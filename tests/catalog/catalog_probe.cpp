// A probe program for the catalog: each entry creates a catalog on the
// current drive or works on the one there, and prints what it found.
#include <string.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "install/console.h"
#include "install/installer.h"
#include "install/os_layer.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/host/client.h"

namespace {

char tail_words[8][128];
int tail_count;

void split_tail()
{
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    tail_count = 0;
    for (char* p = strtok(tail, " "); p != nullptr && tail_count < 8; p = strtok(nullptr, " "))
        strcpy(tail_words[tail_count++], p);
}

void set_install_dir()
{
    install_dir[0] = static_cast<char>('A' + dos_current_drive());
    strcpy(install_dir + 1, ":\\ZEM");
}

void start_engine()
{
    set_install_dir();
    report_engine_error(init_engine(10, 32, 4));
    change_directory(install_dir);
}

void open_catalog()
{
    start_engine();
    for (uint16_t i = 0; i < catalog_file_count; i++)
        report_engine_error(open_file(catalog_files[i].number, catalog_path(catalog_files[i].name), 2));
}

void print_counters()
{
    put_format("reads %lu lookups %lu\n", static_cast<unsigned long>(directory_counters.record_reads),
               static_cast<unsigned long>(directory_counters.key_lookups));
}

// Directory table in id order: id, path, and key 18 (parent id and leaf).
void dump_directories()
{
    uint8_t key[key18_length];
    for (int32_t pos = first_key(key_directory_id, key); pos != 0; pos = next_key(key_directory_id, key)) {
        uint8_t record[directory_record_max];
        report_engine_error(read_variable_record(file_avpa, pos, record, sizeof record));
        put_format("dir %u %s @%ld\n", get_u16le(key), reinterpret_cast<char*>(record + 2), static_cast<long>(pos));
    }
    for (int32_t pos = first_key(key_directory_leaf, key); pos != 0; pos = next_key(key_directory_leaf, key)) {
        char leaf[13];
        put_format("leaf %u %s %u\n", get_u16le(key), extract_name12(key + 2, leaf), get_u16le(key + 14));
    }
}

// Criteria rules in key order: directory id, name field of the key and of
// the record, specificity, the three values.
void dump_rules()
{
    uint8_t key[key19_length];
    for (int32_t pos = first_key(key_criteria, key); pos != 0; pos = next_key(key_criteria, key)) {
        uint8_t r[rule_record_size];
        report_engine_error(read_fixed_record(file_avfc, pos, r));
        char in_key[13], in_rule[13];
        put_format("rule %u [%s] %s %d %ld %ld %ld\n", get_u16le(key), extract_name12(key + 2, in_key),
                   extract_name12(r + rule_name, in_rule), static_cast<int16_t>(get_u16le(r + rule_specificity)),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_1))),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_2))),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_3))));
    }
}

int create(bool plain)
{
    set_install_dir();
    dos_mkdir(install_dir);
    start_engine();
    if (plain)
        directory_cache_enabled = false;
    char id[32] = "abc";
    if (tail_count > 0)
        strcpy(id, tail_words[0]);
    create_catalog(id, static_cast<uint8_t>(dos_current_drive() + 1));
    put_format("id %s\n", id);
    print_counters();
    close_catalog_files();
    return 0;
}

int dump()
{
    open_catalog();
    dump_directories();
    dump_rules();
    close_catalog_files();
    return 0;
}

// Registers each path of the tail in turn and prints its id.
int register_paths()
{
    open_catalog();
    for (int i = 0; i < tail_count; i++)
        put_format("%s %u\n", tail_words[i], register_directory(tail_words[i]));
    for (int i = 0; i < tail_count; i++)
        put_format("find %s %u\n", tail_words[i], find_directory(tail_words[i]));
    close_catalog_files();
    return 0;
}

// "rule DIR NAME...": the rule governing each name in DIR.
int rule()
{
    open_catalog();
    load_rules_for_path(tail_words[0]);
    for (int i = 1; i < tail_count; i++) {
        const uint8_t* r = find_rule(tail_words[i]);
        if (r == nullptr) {
            put_format("%s none\n", tail_words[i]);
            continue;
        }
        char name[13];
        put_format("%s dir %u %s specificity %d %ld %ld %ld pos %ld\n", tail_words[i], get_u16le(r),
                   extract_name12(r + rule_name, name), static_cast<int16_t>(get_u16le(r + rule_specificity)),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_1))),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_2))),
                   static_cast<long>(static_cast<int32_t>(get_u32le(r + rule_duration_3))),
                   static_cast<long>(current_rule_position));
    }
    put_format("frames %u\n", rule_frame_count);
    close_catalog_files();
    return 0;
}

// "report CODE [NAME]": the report of an engine code (NAME built by catalog_path first).
int report()
{
    set_install_dir();
    if (tail_count > 1)
        catalog_path(tail_words[1]);
    int code = 0;
    const char* p = tail_words[0];
    bool negative = *p == '-';
    for (p += negative ? 1 : 0; *p; p++)
        code = code * 10 + (*p - '0');
    int16_t back = report_engine_error(static_cast<int16_t>(negative ? -code : code));
    put_format("returned %d\n", back);
    return 0;
}

// Paths whose hash is target: "\Q", sixteen scrambled digits (so that the
// hashes spread over every value) and one more character, under parent.
std::vector<std::string> paths_hashing_to(const std::string& parent, uint16_t target, int count)
{
    std::vector<std::string> out;
    char name[24];
    for (uint64_t i = 0; static_cast<int>(out.size()) < count; i++) {
        unsigned long long digits = (i * 2654435761ull) % 10000000000000000ull;
        for (const char* c = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"; *c && static_cast<int>(out.size()) < count; c++) {
            snprintf(name, sizeof name, "\\Q%016llu%c", digits, *c);
            std::string path = parent + name;
            if (directory_hash(path.c_str()) == target)
                out.push_back(path);
        }
    }
    return out;
}

// A new catalog in \\dir (three letters) whose directories are registered as
// a walk hands them over, chosen so that the probe sequences collide: many
// paths share the hash 32768 (its chain ends at once in 0, so they run on
// into the odd chains 3, 6 ..., 5, 10 ... shared by every path), others hash
// onto those chains, children follow their parents, and some parents come
// only after their children. Prints each path with its id after tag.
void adversarial_catalog(const char* dir, bool plain, const char* tag)
{
    set_install_dir();
    strcpy(install_dir + 3, dir);
    dos_mkdir(install_dir);
    change_directory(install_dir);
    directory_cache_enabled = !plain;
    create_catalog_files();
    begin_directory_cache();
    std::vector<std::string> before = {"\\", "\\ZEM"};
    std::vector<std::string> crowd = paths_hashing_to("", 32768, 72);
    before.push_back(crowd[0]); // taken before the walk: 32768 itself
    for (const std::string& p : before)
        put_format("%s %s %u\n", tag, p.c_str(), register_directory(p.c_str()));
    std::vector<std::string> walk = {"\\", "\\ZEM", crowd[0]};
    std::vector<std::string> late = paths_hashing_to("\\LATE", 32768, 8);
    std::vector<std::string> on_chains;
    for (uint16_t id : {6, 12, 24, 10, 20, 7, 16384})
        for (const std::string& p : paths_hashing_to("", id, 2))
            on_chains.push_back(p);
    for (size_t i = 1; i < crowd.size(); i++) {
        walk.push_back(crowd[i]);
        if (i < on_chains.size() + 1)
            walk.push_back(on_chains[i - 1]);
        if (i % 9 == 0)
            walk.push_back(crowd[i] + "\\SUB");
        if (i % 11 == 0) {
            // A child handed over before its parent.
            const std::string& parent = late[i / 11 - 1];
            walk.push_back(parent + "\\C" + std::to_string(i));
            walk.push_back(parent);
        }
    }
    begin_directory_walk();
    for (const std::string& p : walk)
        put_format("%s %s %u\n", tag, p.c_str(), register_directory(p.c_str()));
    end_directory_walk();
    end_directory_cache();
    close_catalog_files();
}

// "adversarial": the same catalog made with the registration memory in \\FST
// and by plain probing in \\PLN.
int adversarial()
{
    report_engine_error(init_engine(10, 32, 4));
    adversarial_catalog("FST", false, "fast");
    adversarial_catalog("PLN", true, "plain");
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t,
                                                                            const char* entry)
{
    sim_client_attach(t);
    network_edition = true;
    split_tail();
    if (strcmp(entry, "create") == 0)
        return create(false);
    if (strcmp(entry, "create-plain") == 0)
        return create(true);
    if (strcmp(entry, "dump") == 0)
        return dump();
    if (strcmp(entry, "register") == 0)
        return register_paths();
    if (strcmp(entry, "rule") == 0)
        return rule();
    if (strcmp(entry, "adversarial") == 0)
        return adversarial();
    if (strcmp(entry, "report") == 0)
        return report();
    return 99;
}
