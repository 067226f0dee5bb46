// The transient run of the monitor: the command line, the search for a
// resident copy through the vectors 80h..FFh, switching it on and off, and
// the installation that ends resident.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/xfer.h"
#include "watch/monitor.h"

static const char msg_banner[] = "Velmora Daemon - Version 1.6";
static const char msg_usage[] = "Usage: zemwatch [/on] [/off]";
// The monitor's own messages, after msg_prefix (say).
static const char msg_prefix[] = "ZEMWATCH: ";
static const char msg_illegal[] = "Illegal command line option";
static const char msg_conflict[] = "Conflicting on/off requests";
static const char msg_already_installed[] = "ZEMWATCH is already installed";
static const char msg_complete[] = "Installation complete";
static const char msg_already_disabled[] = "ZEMWATCH is already disabled";
static const char msg_disabled[] = "ZEMWATCH disabled";
static const char msg_not_installed[] = "ZEMWATCH is not installed";
static const char msg_no_vector[] = "Cannot install ZEMWATCH - No interrupt vector available";
static const char msg_no_config[] = "Cannot read asdb data from file ";
static const char msg_no_touch[] = "Cannot read from file ";

static void say(const char* text) { print_message_path(msg_prefix, text); }

constexpr uint8_t first_locator_vector = 0x80;
constexpr int max_arguments = 2;

// What the command line asks for.
enum request : uint8_t { want_on, want_off, want_debug, want_undebug };
struct requests {
    bool want[4]; // by enum request
};

// ---- command line -------------------------------------------------------

static void upper_case(char* s)
{
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - 'a' + 'A');
}

// Splits the command tail at blanks into at most max_arguments + 1 words
// (one more is enough to tell that there are too many).
static int split_arguments(char* tail, char** words)
{
    int n = 0;
    char* s = tail;
    while (*s && n <= max_arguments) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (*s == '\0')
            break;
        words[n++] = s;
        while (*s && *s != ' ' && *s != '\t')
            s++;
        if (*s)
            *s++ = '\0';
    }
    return n;
}

// The words of the command line: a whole word, or (the switches /D and /U)
// a word's first two characters; which request of struct requests it sets.
struct option_word {
    char text[5];
    uint8_t prefix; // 0: the whole word must match
    request what;
};
static const option_word option_words[] = {
    {"/ON", 0, want_on},  {"ON", 0, want_on},    {"/OFF", 0, want_off},
    {"OFF", 0, want_off}, {"/D", 2, want_debug}, {"/U", 2, want_undebug},
};
constexpr int option_word_count = sizeof option_words / sizeof option_words[0];

// The request a word names, or -1.
static int request_of(const char* a)
{
    for (int i = 0; i < option_word_count; i++) {
        const option_word& w = option_words[i];
        if (w.prefix ? strncmp(a, w.text, w.prefix) == 0 : strcmp(a, w.text) == 0)
            return w.what;
    }
    return -1;
}

// Returns 0 when the scan went through, else the exit code (a message was printed).
static int scan_arguments(char** words, int n, requests* q)
{
    for (int i = 0; i < n; i++) {
        upper_case(words[i]);
        int r = request_of(words[i]);
        if (r < 0) {
            say(msg_illegal);
            print_message(msg_usage);
            return 1;
        }
        if ((r == want_on && q->want[want_off]) || (r == want_off && q->want[want_on])) {
            say(msg_conflict);
            return 1;
        }
        q->want[r] = true;
    }
    return 0;
}

// ---- the locator vector ---------------------------------------------------

uint8_t find_vector()
{
    for (unsigned v = first_locator_vector; v <= 0xFF; v++)
        if (far_is_null(dos_get_vector(static_cast<uint8_t>(v)))) // 35h
            return static_cast<uint8_t>(v);
    return 0;
}

installed_copy find_installed()
{
    installed_copy c = {0, {0, 0}};
    for (unsigned v = first_locator_vector; v <= 0xFF; v++) {
        far_ptr p = dos_get_vector(static_cast<uint8_t>(v)); // 35h
        if (p.seg == 0)
            continue;
        uint16_t signature[2];
        far_read(p, signature, sizeof signature);
        if (signature[0] == ctl_signature1 && signature[1] == ctl_signature2) {
            c.found = 1;
            c.block = p;
            return c;
        }
    }
    return c;
}

// A word at offset of far memory (a resident copy's ctl_block and
// schedule): one call each, as the far address costs more code than the call.
[[gnu::noinline]] static uint16_t ctl_peek(far_ptr block, size_t offset)
{
    return far_peek16(far_add(block, static_cast<uint16_t>(offset)));
}
[[gnu::noinline]] static void ctl_poke(far_ptr block, size_t offset, uint16_t v)
{
    far_poke16(far_add(block, static_cast<uint16_t>(offset)), v);
}

static void set_busy_words(far_ptr block, uint16_t v)
{
    ctl_poke(block, offsetof(ctl_block, int21_busy), v);
    ctl_poke(block, offsetof(ctl_block, int08_busy), v);
}

void release_vector()
{
    installed_copy c = find_installed();
    if (!c.found || far_is_null(c.block))
        return;
    set_busy_words(c.block, 1);
    uint16_t n = ctl_peek(c.block, offsetof(ctl_block, vector_no));
    dos_set_vector(static_cast<uint8_t>(n), far_ptr{0, 0}); // 25h
    ctl_poke(c.block, offsetof(ctl_block, signature1), 0);
    ctl_poke(c.block, offsetof(ctl_block, signature2), 0);
}

// ---- switching a resident copy ---------------------------------------------

static bool copy_enabled(far_ptr block)
{
    return ctl_peek(block, offsetof(ctl_block, int21_busy)) == 0 ||
           ctl_peek(block, offsetof(ctl_block, int08_busy)) == 0;
}

// Brings the resident copy's clock up to date and switches it on. Its
// window stays closed for the day when its slots have no length, so that a
// copy that never types does not start typing after /off and /on.
static int enable_copy(far_ptr block)
{
    if (copy_enabled(block)) {
        say(msg_already_installed);
        return 1;
    }
    note_time(res.sched);
    far_ptr s = {ctl_peek(block, offsetof(ctl_block, schedule)), ctl_peek(block, offsetof(ctl_block, schedule) + 2)};
    ctl_poke(s, offsetof(schedule_block, minute_of_day), static_cast<uint16_t>(res.sched->minute_of_day));
    far_poke8(far_add(s, offsetof(schedule_block, day_of_week)), res.sched->day_of_week);
    uint16_t interval = ctl_peek(s, offsetof(schedule_block, slot_interval));
    uint16_t done = interval == 0 ? 1 : static_cast<uint16_t>(res.sched->done_today);
    ctl_poke(s, offsetof(schedule_block, done_today), done);
    set_busy_words(block, 0);
    say(msg_complete);
    return 0;
}

static int disable_copy(installed_copy c)
{
    if (!c.found) {
        say(msg_not_installed);
        return 1;
    }
    if (ctl_peek(c.block, offsetof(ctl_block, int21_busy)) == 1 &&
        ctl_peek(c.block, offsetof(ctl_block, int08_busy)) == 1) {
        say(msg_already_disabled);
        return 1;
    }
    set_busy_words(c.block, 1);
    say(msg_disabled);
    return 0;
}

// /D and /U: returns -1 to go on, else the exit code.
static int apply_debug(const requests& q, installed_copy c)
{
    if (q.want[want_debug]) {
        if (c.found)
            ctl_poke(c.block, offsetof(ctl_block, debug_flag), 1);
        else if (q.want[want_on])
            res.ctl->debug_flag = 1;
        else {
            say(msg_not_installed);
            return 1;
        }
    } else if (q.want[want_undebug]) {
        if (!c.found) {
            say(msg_not_installed);
            return 1;
        }
        ctl_poke(c.block, offsetof(ctl_block, debug_flag), 0);
    } else {
        return -1;
    }
    return (q.want[want_on] || q.want[want_off]) ? -1 : 0;
}

// ---- installation -----------------------------------------------------------

static int install_monitor()
{
    uint8_t v = find_vector();
    if (v == 0) {
        say(msg_no_vector);
        return 1;
    }
    res.ctl->signature1 = ctl_signature1;
    res.ctl->signature2 = ctl_signature2;
    res.ctl->vector_no = v;
    dos_set_vector(v, far_address(res.ctl)); // 25h: a locator, never invoked
    locate_catalog();
    if (read_config()) {
        print_message_path(msg_no_config, res.asdb_path);
        release_vector();
        return 1;
    }
    res.ctl->asdb_record = far_address(res.asdb_record);
    res.ctl->schedule = far_address(res.sched);
    res.touch_map[touch_map_size] = 0; // touch_dirty
    if (load_touch_map()) {
        print_message_path(msg_no_touch, res.fpath_touch);
        release_vector();
        return 1;
    }
    res.ctl->touch_map = far_address(res.touch_map);
    res.ctl->fpath_touch = far_address(res.fpath_touch);
    install_hooks();
    say(msg_complete);
    dos_keep_resident(0, res.TSR_size); // 31h
}

// ---- one run ------------------------------------------------------------------

int zemwatch_main()
{
    // The transfer area must fit the monitor's small block with all it keeps.
    xfer_size = 0x1200;
    if (!allocate_resident_data())
        return 1;
    print_message(msg_banner);
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    char* words[max_arguments + 1];
    int n = split_arguments(tail, words);
    if (n == 0 || n > max_arguments) {
        print_message(msg_usage);
        return 0;
    }
    requests q = {};
    if (int rc = scan_arguments(words, n, &q))
        return rc;
    installed_copy c = find_installed();
    int rc = apply_debug(q, c);
    if (rc >= 0)
        return rc;
    if (q.want[want_on] && c.found)
        return enable_copy(c.block);
    if (q.want[want_off])
        return disable_copy(c);
    if (q.want[want_on])
        return install_monitor();
    return 0;
}
