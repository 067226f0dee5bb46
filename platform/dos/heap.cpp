// The program's heap on DOS: the data segment between .bss and the stack,
// first fit with neighbours merged on release. conventional_alloc takes
// its blocks from the same heap: on DOS every object has a far address.
#include "platform/backend.h"
#include "platform/runtime.h"

extern "C" {
extern char __bss_end[];       // end of static data (linker script)
extern char __stack_size[];    // the stack's reserve below its top (an absolute symbol)
extern uint32_t dos_stack_top; // backend.cpp
}

// A block: its size in bytes with this header (a multiple of 4), and whether
// it is in use.
struct block_header {
    uint16_t size;
    uint16_t used;
};

constexpr uint16_t header_size = sizeof(block_header);
constexpr uint32_t largest_request = 0xFFF0;

static block_header* first = 0;
static uint8_t* heap_end = 0;

static block_header* next_of(block_header* b)
{
    return reinterpret_cast<block_header*>(reinterpret_cast<uint8_t*>(b) + b->size);
}

static bool in_heap(block_header* b) { return reinterpret_cast<uint8_t*>(b) + header_size <= heap_end; }

// The heap as free blocks of at most 0xFFFC bytes each.
static void start_heap()
{
    uint32_t lo = (reinterpret_cast<uintptr_t>(__bss_end) + 3) & ~3u;
    uint32_t hi = (dos_stack_top - reinterpret_cast<uintptr_t>(__stack_size)) & ~3u;
    first = reinterpret_cast<block_header*>(lo);
    heap_end = reinterpret_cast<uint8_t*>(lo);
    while (hi > lo && hi - lo >= header_size + 4) {
        uint32_t n = hi - lo > 0xFFFC ? 0xFFFC : hi - lo;
        block_header* b = reinterpret_cast<block_header*>(lo);
        b->size = static_cast<uint16_t>(n);
        b->used = 0;
        lo += n;
        heap_end = reinterpret_cast<uint8_t*>(lo);
    }
}

static void merge_free_neighbours()
{
    for (block_header* b = first; in_heap(b); b = next_of(b)) {
        while (!b->used && in_heap(next_of(b)) && !next_of(b)->used &&
               static_cast<uint32_t>(b->size) + next_of(b)->size <= 0xFFFC)
            b->size = static_cast<uint16_t>(b->size + next_of(b)->size);
    }
}

void* mem_alloc(uint32_t n)
{
    if (first == 0)
        start_heap();
    if (n == 0 || n > largest_request)
        return 0;
    uint16_t need = static_cast<uint16_t>((n + header_size + 3) & ~3u);
    for (block_header* b = first; in_heap(b); b = next_of(b)) {
        if (b->used || b->size < need)
            continue;
        if (b->size - need >= header_size + 4) { // split off the rest
            block_header* rest = reinterpret_cast<block_header*>(reinterpret_cast<uint8_t*>(b) + need);
            rest->size = static_cast<uint16_t>(b->size - need);
            rest->used = 0;
            b->size = need;
        }
        b->used = 1;
        return b + 1;
    }
    return 0;
}

void mem_free(void* p)
{
    if (p == 0)
        return;
    block_header* b = static_cast<block_header*>(p) - 1;
    b->used = 0;
    merge_free_neighbours();
}

void* conventional_alloc(uint16_t n, far_ptr* where)
{
    void* p = mem_alloc(n);
    if (p == 0)
        return 0;
    memset(p, 0, n);
    far_of(p, where);
    return p;
}
