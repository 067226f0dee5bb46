; ZOZOZUVU.EXE for the test diskettes: a stand-in for the product's program
; of that name, which the installer may run. Prints one line, exits 0.
%include "mz.inc"
MZ_HEADER 256

mz_entry:
    mov ax, cs
    mov ds, ax
    mov dx, banner
    mov ah, 09h                 ; print "$"-terminated text
    int 21h
    mov ax, 4C00h               ; exit 0
    int 21h

banner db 'ZOZOZUVU stand-in of the test distribution', 13, 10, '$'
MZ_END
