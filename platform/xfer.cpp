// The transfer area between program memory and DOS services.
#include "platform/xfer.h"

#include "platform/runtime.h"

uint16_t xfer_size = 0x8200;

static xfer_area area;

xfer_area* xfer()
{
    if (area.host == 0) {
        area.host = static_cast<uint8_t*>(conventional_alloc(xfer_size, &area.at));
        area.size = area.host ? xfer_size : 0;
    }
    return &area;
}

void xfer_reset() { area = xfer_area{}; }

far_ptr xfer_text(const char* text, uint16_t off)
{
    xfer_area* x = xfer();
    uint16_t n = 0;
    while (n < 255 && text[n] != '\0' && off + n + 1 < xfer_data_offset) {
        x->host[off + n] = static_cast<uint8_t>(text[n]);
        n++;
    }
    x->host[off + n] = 0;
    return far_add(x->at, off);
}
