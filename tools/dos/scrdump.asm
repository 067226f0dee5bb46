; SCRDUMP.EXE FILE: writes the active text page to FILE: one byte with the
; number of columns, then 25 rows of character and attribute pairs, as the
; video memory holds them. Exit 0, or 1 when FILE cannot be written.
%include "mz.inc"
MZ_HEADER 256
cpu 386

mz_entry:
    mov ax, cs                  ; DS = our segment; ES stays the PSP's
    mov ds, ax
    mov si, 81h                 ; the command tail
    mov di, name
.skip:
    mov al, [es:si]
    cmp al, ' '
    jne .copy
    inc si
    jmp .skip
.copy:
    mov al, [es:si]
    cmp al, ' '
    jbe .named
    mov [di], al
    inc si
    inc di
    cmp di, name + 79
    jb .copy
.named:
    mov byte [di], 0
    cmp di, name
    je fail

    ; the screen: columns at 0040:004Ah, page offset at 0040:004Eh, mode at 0040:0049h
    push ds
    mov ax, 40h
    mov ds, ax
    mov bx, [4Ah]
    mov si, [4Eh]
    mov cl, [49h]
    pop ds
    mov [columns], bl
    mov [page], si
    mov ax, 0B800h
    cmp cl, 7                   ; monochrome text
    jne .colour
    mov ax, 0B000h
.colour:
    mov [video], ax

    mov dx, name
    xor cx, cx
    mov ah, 3Ch                 ; create
    int 21h
    jc fail
    mov bx, ax
    mov dx, columns
    mov cx, 1
    mov ah, 40h                 ; write the column count
    int 21h
    jc fail
    movzx ax, byte [columns]
    imul ax, ax, 50             ; 25 rows of 2 bytes a cell
    mov cx, ax
    mov dx, [page]
    push ds
    mov ds, [video]
    mov ah, 40h
    int 21h
    pop ds
    jc fail
    mov ah, 3Eh
    int 21h
    mov ax, 4C00h
    int 21h
fail:
    mov ax, 4C01h
    int 21h

columns db 0
page    dw 0
video   dw 0
name    times 80 db 0
MZ_END
