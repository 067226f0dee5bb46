; PROBE.EXE, a DOS program for dosrun's tests; its first argument says what
; it does:
;   EXIT N     exits with code N
;   ECHO       copies standard input to standard output until its end
;   SCREEN     writes "SCREEN LINE" through the BIOS (not standard output), exit 0
;   CLOCK      prints the DOS date and time: YYYY-MM-DD HH:MM:SS
;   HANG       waits for ever
;   STAT FILE  prints the attributes, the time word and the date word (5700h) in hex
;   MAKE FILE  creates FILE holding "MADE IN DOS"
;   LABEL X    prints the volume label of drive X as a search with attribute 08h finds it
%include "mz.inc"
MZ_HEADER 512
cpu 386

mz_entry:
    mov ax, cs
    mov ds, ax
    mov si, 81h
    call next_word              ; ES:BX, CX
    jc fail
    mov al, [es:bx]
    and al, 0DFh
    push ax
    call next_word              ; the second argument, if any
    setc [no_second]
    pop ax
    cmp al, 'E'
    je do_exit_or_echo
    cmp al, 'S'
    je do_screen_or_stat
    cmp al, 'C'
    je do_clock
    cmp al, 'H'
    je do_hang
    cmp al, 'M'
    je do_make
    cmp al, 'L'
    je do_label
fail:
    mov ax, 4CFFh
    int 21h

do_exit_or_echo:
    cmp byte [no_second], 0
    jne do_echo                 ; no number: ECHO
    xor ax, ax
.digit:
    movzx dx, byte [es:bx]
    sub dl, '0'
    imul ax, ax, 10
    add ax, dx
    inc bx
    loop .digit
    mov ah, 4Ch
    int 21h

do_echo:
    mov dx, buffer
    mov cx, 128
    xor bx, bx
    mov ah, 3Fh
    int 21h
    jc fail
    test ax, ax
    jz .done
    mov cx, ax
    mov bx, 1
    mov ah, 40h
    int 21h
    jmp do_echo
.done:
    mov ax, 4C00h
    int 21h

do_screen_or_stat:
    cmp byte [no_second], 0
    je do_stat                  ; a file name: STAT
    mov si, screen_text
.char:
    lodsb
    test al, al
    jz .done
    mov ah, 0Eh
    xor bx, bx
    int 10h
    jmp .char
.done:
    mov ax, 4C00h
    int 21h

do_clock:
    mov ah, 2Ah
    int 21h
    push dx
    mov ax, cx
    mov cx, 4
    call decimal
    mov dl, '-'
    call char
    pop dx
    push dx
    movzx ax, dh
    mov cx, 2
    call decimal
    mov dl, '-'
    call char
    pop dx
    movzx ax, dl
    mov cx, 2
    call decimal
    mov dl, ' '
    call char
    mov ah, 2Ch
    int 21h
    push dx
    push cx
    movzx ax, ch
    mov cx, 2
    call decimal
    mov dl, ':'
    call char
    pop cx
    movzx ax, cl
    mov cx, 2
    call decimal
    mov dl, ':'
    call char
    pop dx
    movzx ax, dh
    mov cx, 2
    call decimal
    call newline
    mov ax, 4C00h
    int 21h

do_hang:
    jmp do_hang

; the file name of the second argument as ASCIIZ in name
take_name:
    cmp byte [no_second], 0
    jne fail
    mov di, name
.copy:
    mov al, [es:bx]
    mov [di], al
    inc bx
    inc di
    loop .copy
    mov byte [di], 0
    ret

do_stat:
    call take_name
    mov dx, name
    mov ax, 4300h
    int 21h
    jc fail
    mov ax, cx
    call hex16
    mov dl, ' '
    call char
    mov dx, name
    mov ax, 3D00h
    int 21h
    jc fail
    mov bx, ax
    mov ax, 5700h
    int 21h
    jc fail
    push dx
    mov ax, cx
    call hex16
    mov dl, ' '
    call char
    pop ax
    call hex16
    call newline
    mov ax, 4C00h
    int 21h

do_make:
    call take_name
    mov dx, name
    xor cx, cx
    mov ah, 3Ch
    int 21h
    jc fail
    mov bx, ax
    mov dx, made_text
    mov cx, made_length
    mov ah, 40h
    int 21h
    mov ah, 3Eh
    int 21h
    mov ax, 4C00h
    int 21h

do_label:
    cmp byte [no_second], 0
    jne fail
    mov al, [es:bx]
    mov [pattern], al
    mov dx, pattern
    mov cx, 08h
    mov ah, 4Eh                 ; find first, into the DTA at PSP:80h
    int 21h
    jc .none
    mov si, 80h + 1Eh
.char:
    mov dl, [es:si]
    test dl, dl
    jz .none
    call char
    inc si
    jmp .char
.none:
    call newline
    mov ax, 4C00h
    int 21h

; AX in decimal, CX digits with leading zeros.
decimal:
    mov di, digits + 5
.next:
    xor dx, dx
    mov bx, 10
    div bx
    add dl, '0'
    dec di
    mov [di], dl
    loop .next
.print:
    mov dl, [di]
    cmp dl, 0
    je .end
    call char
    inc di
    jmp .print
.end:
    ret

%include "hex.inc"
%include "tail.inc"

no_second   db 0
pattern     db 'X:\*.*', 0
screen_text db 'SCREEN LINE', 0
made_text   db 'MADE IN DOS'
made_length equ $ - made_text
digits      times 6 db 0
name        times 80 db 0
buffer      times 128 db 0
MZ_END
