// BIOS services (interrupt 13h, diskette) written over platform/backend.h.
// Drive numbers here are BIOS drive numbers (0 = A); results are the BIOS
// status byte (0 = success).
#pragma once

#include "platform/backend.h"

// 04h: verifies count sectors at cylinder, head, sector of the drive.
uint8_t bios_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t count);
// 00h: resets the disk system for the drive.
uint8_t bios_disk_reset(uint8_t drive);
// 01h: the status of the last operation on the drive.
uint8_t bios_disk_status(uint8_t drive);
