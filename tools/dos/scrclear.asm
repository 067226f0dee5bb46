; SCRCLEAR.EXE: clears the active text page (INT 10h AH=06h, grey on black)
; and puts the cursor at its top left, as CLS does. dosrun runs it instead
; of CLS: in DOSBox-X, CLS now and then kills the engine. 8086 instructions
; only: it also prepares machines with processors before the 386. Exit 0.
%include "mz.inc"
MZ_HEADER 256
cpu 8086

mz_entry:
    mov ax, 40h                 ; the BIOS data area
    mov es, ax
    mov dh, [es:84h]            ; rows - 1 (0 on an old BIOS: 24)
    or dh, dh
    jnz .rows
    mov dh, 24
.rows:
    mov dl, [es:4Ah]            ; columns
    dec dl
    mov bh, [es:62h]            ; the active page, for the cursor
    push bx
    mov ax, 0600h               ; scroll up: clear the window
    mov bh, 07h
    xor cx, cx
    int 10h
    pop bx
    mov ah, 02h                 ; cursor to row 0, column 0
    xor dx, dx
    int 10h
    mov ax, 4C00h
    int 21h
MZ_END
