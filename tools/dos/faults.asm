; FAULTS.COM SERVICE NTH MODE: a resident fault injector for the DOS test
; machines, one fault as a line of a machine description's [faults] section
; gives it: SERVICE the AH value in hex with its h (3Fh), NTH the call of
; that service, counted from 1 over every INT 21h call of it made after this
; program stays resident, MODE once (that call fails), always (that call and
; every later one fail) or short (that write, service 40h only, is given
; half its bytes, CX / 2, and reports what DOS stored). A failed call reaches
; no further handler: carry set, AX = 5 (access denied). Every other call
; goes on to the previous handler by a jump, registers and flags untouched.
; A short write of one byte stores none and reaches no further handler
; either: to DOS a write of 0 bytes cuts the file at its position.
; Exit 0 when resident; 1 with the usage for a missing or refused argument.
; 8086 instructions only.
        org 100h
%include "resident.inc"
        jmp init

MODE_ONCE   equ 0
MODE_ALWAYS equ 1
MODE_SHORT  equ 2
ACCESS_DENIED equ 5

; ---- resident part ------------------------------------------------------------

previous_handler dd 0
seen    dw 0, 0                 ; calls of the service so far (32 bits)
nth     dw 0, 0
service db 0
mode    db 0

int21_hook:
        cmp ah, [cs:service]
        je .ours
.pass:  jmp far [cs:previous_handler]
.ours:  add word [cs:seen], 1
        adc word [cs:seen+2], 0
        push ax
        mov ax, [cs:seen+2]
        cmp ax, [cs:nth+2]
        jne .compared
        mov ax, [cs:seen]
        cmp ax, [cs:nth]
.compared:
        pop ax
        jb .pass                ; before the NTH call
        je .fire
        cmp byte [cs:mode], MODE_ALWAYS
        jne .pass
.fail:  mov ax, ACCESS_DENIED
        push bp
        mov bp, sp              ; bp 0, IP 2, CS 4, flags 6
        or word [bp+6], 1       ; the caller's carry
        pop bp
        iret
.fire:  cmp byte [cs:mode], MODE_SHORT
        jne .fail
        push cx
        shr cx, 1
        jz .nothing
        pushf
        call far [cs:previous_handler]
        pop cx
        push bp
        mov bp, sp
        jc .failed
        and word [bp+6], 0FFFEh
        pop bp
        iret
.failed:
        or word [bp+6], 1
        pop bp
        iret
.nothing:
        pop cx
        xor ax, ax              ; no bytes stored, no error
        push bp
        mov bp, sp
        and word [bp+6], 0FFFEh
        pop bp
        iret

resident_end:

; ---- installation ---------------------------------------------------------------

init:
        mov si, 81h
        call next_word
        jc usage
        call parse_service
        jc usage
        call next_word
        jc usage
        call parse_nth
        jc usage
        call next_word
        jc usage
        call parse_mode
        jc usage
        call next_word
        jnc usage               ; one word too many

        mov ax, 3521h
        int 21h
        mov [previous_handler], bx
        mov [previous_handler+2], es
        mov dx, int21_hook
        mov ax, 2521h
        int 21h
        mov dx, armed
        mov ah, 09h
        int 21h
        STAY_RESIDENT resident_end

usage:
        mov dx, usage_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

; The word at BX (CX bytes), two or three characters: one or two hex digits
; and h. Carry when it is not.
parse_service:
        cmp cx, 2
        jb .bad
        cmp cx, 3
        ja .bad
        mov di, bx
        add di, cx
        mov al, [di-1]
        or al, 20h
        cmp al, 'h'
        jne .bad
        dec cx
        xor dl, dl
.digit: mov al, [bx]
        call hex_digit
        jc .bad
        shl dl, 1
        shl dl, 1
        shl dl, 1
        shl dl, 1
        or dl, al
        inc bx
        loop .digit
        mov [service], dl
        clc
        ret
.bad:   stc
        ret

; AL: a hex digit's character becomes its value; carry when it is none.
hex_digit:
        cmp al, '0'
        jb .bad
        cmp al, '9'
        jbe .decimal
        or al, 20h
        cmp al, 'a'
        jb .bad
        cmp al, 'f'
        ja .bad
        sub al, 'a' - 10
        clc
        ret
.decimal:
        sub al, '0'
        clc
        ret
.bad:   stc
        ret

; The word at BX (CX bytes) as a decimal count from 1 to FFFFFFFEh into nth.
; Carry when it is not one.
parse_nth:
        xor ax, ax              ; DX:AX the value
        xor dx, dx
.digit: mov di, [bx]
        and di, 0FFh
        sub di, '0'
        jb .bad
        cmp di, 9
        ja .bad
        ; DX:AX = DX:AX * 10 + DI, carry out of 32 bits refused
        push cx
        push di
        mov cx, 10
        push ax
        mov ax, dx
        mul cx                  ; high word * 10
        jc .overflow
        mov di, ax
        pop ax
        mul cx                  ; low word * 10: DX:AX
        add dx, di
        jc .overflow_popped
        pop di
        add ax, di
        adc dx, 0
        jc .overflow_di
        pop cx
        inc bx
        loop .digit
        mov cx, ax              ; 0 and FFFFFFFFh are no call to count
        or cx, dx
        jz .bad
        mov cx, ax
        and cx, dx
        cmp cx, 0FFFFh
        je .bad
        mov [nth], ax
        mov [nth+2], dx
        clc
        ret
.overflow:
        pop ax
.overflow_popped:
        pop di
.overflow_di:
        pop cx
.bad:   stc
        ret

; The word at BX (CX bytes): once, always, or short (for 40h only).
parse_mode:
        mov di, word_once
        mov dl, MODE_ONCE
        call same_word
        je .found
        mov di, word_always
        mov dl, MODE_ALWAYS
        call same_word
        je .found
        mov di, word_short
        mov dl, MODE_SHORT
        call same_word
        jne .bad
        cmp byte [service], 40h
        jne .bad
.found: mov [mode], dl
        clc
        ret
.bad:   stc
        ret

; ZF when the word at BX (CX bytes) is the lower-case word at DI (ended by 0),
; in either case.
same_word:
        push bx
        push cx
.next:  mov al, [bx]
        or al, 20h
        cmp al, [di]
        jne .done
        inc bx
        inc di
        loop .next
        cmp byte [di], 0
.done:  pop cx
        pop bx
        ret

%include "tail.inc"

word_once   db 'once', 0
word_always db 'always', 0
word_short  db 'short', 0
armed       db 'FAULTS: armed', 13, 10, '$'
usage_text  db 'usage: FAULTS SERVICE NTH MODE', 13, 10
            db '  SERVICE  the AH value of the DOS service, in hex with its h (3Fh)', 13, 10
            db '  NTH      the call of that service that fails, counted from 1 over', 13, 10
            db '           every call made after FAULTS stays resident', 13, 10
            db '  MODE     once: that call fails; always: it and every later one fail;', 13, 10
            db '           short: that write (40h only) stores half its bytes', 13, 10
            db 'A failed call returns carry set and AX = 5. Exit 0 when resident.', 13, 10, '$'
