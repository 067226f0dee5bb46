// The installer's one way of copying a file: large blocks, the source's date
// and time stamp kept, an error word on the current line for each failure,
// no partial destination left after a read or write failure.
#pragma once

// Copies source (a file name, usually bare) to destination (a file path or
// an existing directory, also a bare root such as A:\). True on success;
// false after printing the error word; ends the program with exit code 5
// when no copy buffer of 4096 bytes can be had.
bool copy_file(const char* source, const char* destination);
