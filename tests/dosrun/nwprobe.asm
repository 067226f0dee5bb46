; NWPROBE.EXE DRIVE: asks the NetWare shell services about DRIVE (a letter)
; and prints one line per answer:
;   F005 AL=xx / F002 AL=xx / EF02 xx (the drive's byte) / EF04 NAME
;   E900 AX=xxxx / E201 AL=xx PATH
%include "mz.inc"
MZ_HEADER 512
cpu 386

mz_entry:
    mov ax, cs
    mov ds, ax
    mov al, [es:82h]            ; the tail's first letter
    and al, 0DFh
    sub al, 'A'
    mov [drive], al

    mov dx, t_f005
    call print
    mov ax, 0F005h
    int 21h
    call hex8
    call newline

    mov dx, t_f002
    call print
    mov ax, 0F002h
    int 21h
    call hex8
    call newline

    mov dx, t_ef02
    call print
    push ds
    mov ax, 0EF02h
    int 21h
    movzx bx, byte [cs:drive]
    mov al, [es:si + bx]
    pop ds
    call hex8
    call newline

    mov dx, t_ef04
    call print
    push ds
    mov ax, 0EF04h
    int 21h
    mov di, si
    mov cx, 48
.name:
    mov dl, [es:di]
    test dl, dl
    jz .named
    mov ah, 02h
    int 21h
    inc di
    loop .name
.named:
    pop ds
    call newline

    mov dx, t_e900
    call print
    mov ax, 0E900h
    movzx dx, byte [drive]
    int 21h
    mov [handle], al
    call hex16
    call newline

    mov dx, t_e201
    call print
    mov al, [handle]
    mov [request + 3], al
    push ds
    pop es
    mov si, request
    mov di, reply
    mov ax, 0E200h
    int 21h
    call hex8
    mov dl, ' '
    mov ah, 02h
    int 21h
    movzx cx, byte [reply + 2]
    mov si, reply + 3
    jcxz .empty
.path:
    mov dl, [si]
    mov ah, 02h
    int 21h
    inc si
    loop .path
.empty:
    call newline
    mov ax, 4C00h
    int 21h

print:
    mov ah, 09h
    int 21h
    ret
%include "hex.inc"

drive   db 0
handle  db 0
request dw 2
        db 01h, 0
reply   dw 257
        times 258 db 0
t_f005  db 'F005 AL=$'
t_f002  db 'F002 AL=$'
t_ef02  db 'EF02 $'
t_ef04  db 'EF04 $'
t_e900  db 'E900 AX=$'
t_e201  db 'E201 AL=$'
MZ_END
