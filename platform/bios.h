// BIOS services (interrupt 13h diskette, 10h video, 16h keyboard) written over platform/backend.h.
// Diskette drive numbers are BIOS drive numbers (0 = A); diskette results are the BIOS
// status byte (0 = success).
#pragma once

#include "platform/backend.h"

// 04h: verifies count sectors at cylinder, head, sector of the drive.
uint8_t bios_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t count);
// 00h: resets the disk system for the drive.
uint8_t bios_disk_reset(uint8_t drive);
// 01h: the status of the last operation on the drive.
uint8_t bios_disk_status(uint8_t drive);

// ---- video (interrupt 10h): the text screen of the active page ----------
// Pages, rows and columns are 0-based; a cell holds the character in its
// low byte and the attribute in its high byte.

// 00h: sets the video mode (the screen is cleared).
void bios_set_video_mode(uint8_t mode);
// 0Fh: the current video mode, its columns and the active display page.
void bios_get_video_mode(uint8_t* mode, uint8_t* columns, uint8_t* page);
// 02h: puts the cursor of page at row, col.
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t col);
// 03h: the cursor position of page.
void bios_get_cursor(uint8_t page, uint8_t* row, uint8_t* col);
// 06h: scrolls the window top,left .. bottom,right of the active page up by
// lines (0 clears it), filling with blanks of attribute attr.
void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// 08h: the character and attribute at the cursor of page.
uint16_t bios_read_cell(uint8_t page);
// 09h: writes ch with attribute attr count times from the cursor of page on;
// the cursor does not move.
void bios_write_cell(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count);

// ---- keyboard (interrupt 16h) ---------------------------------------------

// 00h: the next key (scan code high, character low), waiting for one.
uint16_t bios_read_key();
// 01h: true when a key is waiting; *key gets it, and it stays in the buffer.
bool bios_key_waiting(uint16_t* key);
// 02h: the shift state byte (0040:0017h).
uint8_t bios_shift_state();
