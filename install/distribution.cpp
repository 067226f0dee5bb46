// The distribution's file lists and the start of the command interpreter.
#include "install/distribution.h"

#include "platform/dos.h"
#include "platform/runtime.h"

const char* const distribution_files[distribution_count] = {
    "ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE",      "ZEMWATCH.EXE", "ZEMMENUS.EXE",
    "ZEM.HLP",      "ZEMWHAT.EXE",  "ZEM2TAPE.EXE", "ZEMUTIL.EXE",
};

const char* const boot_files[boot_file_count] = {"INSTALL.EXE", "AUTOEXEC.BAT", "CONFIG.SYS"};

void run_command(const char* line)
{
    char interpreter[80];
    if (!dos_getenv("COMSPEC", interpreter, sizeof interpreter) || interpreter[0] == '\0')
        rt_copy_text(interpreter, sizeof interpreter, "\\COMMAND.COM");
    char tail[128];
    snprintf(tail, sizeof tail, " /C %s", line);
    uint8_t code = 0;
    dos_exec(interpreter, tail, &code); // 4B00h
}
