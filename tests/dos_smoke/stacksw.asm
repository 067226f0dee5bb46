; STACKSW: a resident stand-in for a DOS that runs its services on a stack
; of its own with interrupts enabled (as DOS does, and DOSBox does not):
; every INT 21h call but exec and terminate switches to this program's
; stack, waits there for the next timer tick, then calls the previous
; handler on that stack. A hook installed after it thus sees timer ticks
; arrive on a foreign stack while its own DOS calls are under way.
        org 100h
        jmp init
old21:  dd 0
saved_ss: dw 0
saved_sp: dw 0
busy:   db 0
handler:
        cmp byte [cs:busy], 0
        jne pass
        cmp ah, 4Bh             ; exec and terminate go on directly
        je pass
        cmp ah, 4Ch
        je pass
        cmp ah, 31h
        je pass
        mov byte [cs:busy], 1
        mov [cs:saved_ss], ss
        mov [cs:saved_sp], sp
        push cs
        pop ss
        mov sp, stack_top
        push ax
        push bx
        push ds
        mov ax, 40h
        mov ds, ax
        sti
        mov bx, [6Ch]
tick:   cmp bx, [6Ch]
        je tick
        cli
        pop ds
        pop bx
        pop ax
        pushf
        call far [cs:old21]
        cli
        mov ss, [cs:saved_ss]
        mov sp, [cs:saved_sp]
        mov byte [cs:busy], 0
        sti
        retf 2
pass:   jmp far [cs:old21]
        times 512 db 0
stack_top:
init:   mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21+2], es
        mov dx, handler
        mov ax, 2521h
        int 21h
        mov dx, msg
        mov ah, 9
        int 21h
        mov dx, init
        add dx, 15
        shr dx, 4
        mov ax, 3100h
        int 21h
msg:    db 'stack-switching DOS stand-in resident', 13, 10, '$'
