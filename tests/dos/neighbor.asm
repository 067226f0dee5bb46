; NEIGHBOR.COM: a resident program of the tests that hooks INT 21h over
; whatever holds it (the monitor, in the tests) and chains every call to it
; as an interrupt. It hands the handler below what any caller may: the
; direction flag set, interrupts enabled, junk in BP (no service reads it),
; in the upper halves of the 32-bit registers and in FS and GS; on the way
; back it leaves junk there again, as a DOS or a program that uses those
; registers may, and gives its caller the arithmetic flags of the answer
; with the caller's own other flags. The other 16-bit registers go both
; ways untouched, and the caller gets its own BP back. (A program that
; DOSBox's command interpreter starts after it begins with the direction
; flag set: the interpreter's exec call passes through here.)
;   NEIGHBOR      stays resident: "NEIGHBOR: resident over SSSS:OOOO"
;   NEIGHBOR ?    only says where INT 21h points: "INT 21h SSSS:OOOO"
        bits 16
        cpu 386
        org 100h
%include "resident.inc"
        jmp init

ARITHMETIC_FLAGS equ 08D5h      ; CF PF AF ZF SF OF
JUNK equ 0DEADh

previous dd 0
spare   dw 0

handler:
        push bp
        mov bp, JUNK
        call junk
        std
        sti
        pushf
        call far [cs:previous]
        pushf                   ; the answer's flags
        push bp
        mov bp, sp              ; bp 0, answer 2, caller's bp 4, IP 6, CS 8, flags 10
        push ax
        mov ax, [bp+2]
        and ax, ARITHMETIC_FLAGS
        and word [bp+10], ~ARITHMETIC_FLAGS & 0FFFFh
        or [bp+10], ax
        pop ax
        pop bp
        add sp, 2
        pop bp
        call junk
        iret

; The upper halves of EAX..EBP and FS, GS set to junk; the flags and the
; 16-bit registers kept.
junk:
%macro junk_high 2
        mov [cs:spare], %2
        mov %1, JUNK << 16
        mov %2, [cs:spare]
%endmacro
        junk_high eax, ax
        junk_high ebx, bx
        junk_high ecx, cx
        junk_high edx, dx
        junk_high esi, si
        junk_high edi, di
        junk_high ebp, bp
        mov [cs:spare], ax
        mov ax, JUNK
        mov fs, ax
        mov gs, ax
        mov ax, [cs:spare]
        ret

resident_end:

init:
        mov ax, 3521h
        int 21h
        cmp byte [82h], '?'
        je .where
        mov [previous], bx
        mov [previous+2], es
        mov dx, msg_resident
        call say_vector
        mov dx, handler
        mov ax, 2521h
        int 21h
        STAY_RESIDENT resident_end
.where: mov dx, msg_where
        call say_vector
        mov ax, 4C00h
        int 21h

; The text at DX, then ES:BX as SSSS:OOOO and CR LF.
say_vector:
        mov ah, 09h
        int 21h
        mov ax, es
        call hex16
        mov dl, ':'
        call char
        mov ax, bx
        call hex16
        jmp newline

%include "hex.inc"

msg_resident db 'NEIGHBOR: resident over $'
msg_where    db 'INT 21h $'
