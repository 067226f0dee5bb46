// The transfer area between program memory and DOS services.
#include "platform/xfer.h"

#include "platform/runtime.h"

uint16_t xfer_size = 0x8200;

static xfer_area area;

xfer_area* xfer()
{
    // A program whose block is small gets a smaller area (down to 1 KiB:
    // names and 512-byte pieces of data).
    uint16_t first = xfer_size < xfer_size_limit ? xfer_size : xfer_size_limit;
    for (uint16_t size = first; area.host == 0 && size >= 0x400; size = static_cast<uint16_t>(size / 2)) {
        area.host = static_cast<uint8_t*>(conventional_alloc(size, &area.at));
        area.size = area.host ? size : 0;
    }
    return &area;
}

void xfer_reset() { area = xfer_area{}; }

#if __STDC_HOSTED__ // on DOS: platform/dos/services.asm
far_ptr xfer_text(const char* text, uint16_t off)
{
    xfer_area* x = xfer();
    if (x->host == 0)
        return far_ptr{0, 0};
    uint16_t n = 0;
    while (n < 255 && text[n] != '\0' && off + n + 1 < xfer_data_offset) {
        x->host[off + n] = static_cast<uint8_t>(text[n]);
        n++;
    }
    x->host[off + n] = 0;
    return far_add(x->at, off);
}
#endif
