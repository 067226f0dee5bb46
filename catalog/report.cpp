// The report of engine errors: the code chooses the ERROR line, and every
// nonzero code ends the program with it and exit code 5.
#include "catalog/report.h"

#include "catalog/catalog_files.h"
#include "engine/errors.h"
#include "platform/console.h"

namespace {

const char recover_tail[] = "Use ZOZOZUVU to recover!";

} // namespace

void engine_error_message(int16_t code, const char** text, const char** tail)
{
    switch (code) {
    case err_out_of_memory:
        *text = "Insufficient memory to run; ";
        *tail = "Retry after removing other programs.";
        return;
    case err_open_failed:
    case err_not_closed_properly:
        *text = "ZEM Archive Catalog is corrupt; ";
        *tail = recover_tail;
        return;
    case err_index_create_failed:
    case err_data_create_failed:
        *text = "Could not create file: ";
        *tail = catalog_path_buffer;
        return;
    case err_index_exists:
    case err_data_exists:
        *text = "ZEM Archive Catalog already exists. ";
        *tail = recover_tail;
        return;
    default:
        *text = "Catalog integrity error. ";
        *tail = recover_tail;
        return;
    }
}

int16_t report_engine_error(int16_t code)
{
    if (code == 0)
        return 0;
    const char* text;
    const char* tail;
    engine_error_message(code, &text, &tail);
    fail_program(text, tail, 5);
}
