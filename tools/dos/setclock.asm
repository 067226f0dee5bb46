; SETCLOCK.EXE YEAR MONTH DAY TICKS: sets the DOS date (service 2Bh) and the
; BIOS tick count since midnight (INT 1Ah AH=01h), from which DOS reads the
; time of day. Exit 0, or 1 when an argument is missing or refused.
%include "mz.inc"
MZ_HEADER 256
cpu 386

mz_entry:
    mov ax, cs                  ; DS = our segment; ES stays the PSP's
    mov ds, ax
    mov si, 81h                 ; the command tail
    call number
    jc fail
    mov [year], ax
    call number
    jc fail
    mov [month], al
    call number
    jc fail
    mov [day], al
    call number
    jc fail
    mov [ticks], eax

    mov cx, [year]
    mov dh, [month]
    mov dl, [day]
    mov ah, 2Bh                 ; set date
    int 21h
    cmp al, 0
    jne fail
    mov dx, [ticks]
    mov cx, [ticks + 2]
    mov ah, 01h                 ; set the tick count
    int 1Ah
    mov ax, 4C00h
    int 21h
fail:
    mov ax, 4C01h
    int 21h

; The next decimal number of the tail at ES:SI into EAX; carry when none.
number:
    xor eax, eax
.skip:
    mov bl, [es:si]
    cmp bl, ' '
    jne .first
    inc si
    jmp .skip
.first:
    cmp bl, '0'
    jb .none
    cmp bl, '9'
    ja .none
.digit:
    movzx ebx, byte [es:si]
    sub bl, '0'
    jb .done
    cmp bl, 9
    ja .done
    imul eax, eax, 10
    add eax, ebx
    inc si
    jmp .digit
.done:
    clc
    ret
.none:
    stc
    ret

year  dw 0
month db 0
day   db 0
ticks dd 0
MZ_END
