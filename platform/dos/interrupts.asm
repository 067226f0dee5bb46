; Interrupts of the real-mode backend: intr and call_handler (raise an
; interrupt, or call a handler as one, with every register of struct regs
; loaded and stored), and the entry stubs that turn an interrupt into a
; call of a C++ handler (struct hook_frame in hook_frame.h is their frame).
        bits 16
        cpu 386

        extern dos_data_segment, resident_sp, hook_handlers, hook_filters
        global hook_entry_offsets, hook_filtered_offsets
; The C++ names of intr and call_handler (g++'s mangling).
        global _Z4intrhP4regs, _Z12call_handler7far_ptrP4regs
%define intr _Z4intrhP4regs
%define call_handler _Z12call_handler7far_ptrP4regs

; struct regs, as in platform/backend.h
%define R_AX 0
%define R_BX 2
%define R_CX 4
%define R_DX 6
%define R_SI 8
%define R_DI 10
%define R_BP 12
%define R_DS 14
%define R_ES 16
%define R_FLAGS 18

%define ARITHMETIC_FLAGS 0x08D5     ; CF PF AF ZF SF OF: taken from r->flags
%define IF_FLAG 0x0200
%define IF_TF_CLEAR 0xFCFF
; A handler raised from here may switch to a stack of its own (DOS does,
; after saving registers on ours): a hook entered then goes below this
; guard under our lowest frame (see resident_sp in backend.cpp).
%define CALLER_GUARD 256
; hook_frame.slot: the mark (hook_slot_mark), then the slot number; the
; four slots are hook_slot_count in hook_frame.h.
%define SLOT_MARK 0x4B00

        section .text

; void intr(uint8_t n, regs* r): through vector n of the table at 0000:0000,
; as the int instruction does (flags pushed, IF and TF cleared). In a
; section of its own: a program whose wrappers all raise their interrupts
; themselves (services.asm) links only call_handler.
        section .text.intr progbits alloc exec nowrite align=1
intr:
        movzx eax, byte [esp+4]
        xor cx, cx
        mov fs, cx
        mov edx, [fs:eax*4]
        jmp raise

        section .text

; void call_handler(far_ptr h, regs* r)
call_handler:
        mov edx, [esp+4]

; edx: the handler (segment in the upper half); [esp+8]: r.
raise:
        push ebp
        push ebx
        push esi
        push edi
        push ds
        push es
        ; es 0, ds 2, edi 4, esi 8, ebx 12, ebp 16, return 20, a1 24, r 28
        mov esi, [esp+28]
        push dword [resident_sp]
        lea eax, [esp-CALLER_GUARD]
        mov [resident_sp], eax
        pushf                           ; the interrupt frame: flags, CS, IP
        pop ax
        and ax, IF_FLAG
        mov cx, [si+R_FLAGS]
        and cx, ARITHMETIC_FLAGS
        or ax, cx
        push ax
        push cs
        push word .back
        push edx                        ; the handler, for retf
        mov ax, [si+R_AX]
        mov bx, [si+R_BX]
        mov cx, [si+R_CX]
        mov dx, [si+R_DX]
        mov di, [si+R_DI]
        mov bp, [si+R_BP]
        mov es, [si+R_ES]
        push word [si+R_SI]
        push word [si+R_DS]
        pop ds
        pop si
        cli
        retf
.back:
        pushf
        push ds
        push bp
        push si
        mov bp, sp
        ; si 0, bp 2, ds 4, flags 6, resident_sp 8, es 12, ds 14, edi 16,
        ; esi 20, ebx 24, ebp 28, return 32, a1 36, r 40
        mov ds, [bp+14]
        mov si, [bp+40]
        mov [si+R_AX], ax
        mov [si+R_BX], bx
        mov [si+R_CX], cx
        mov [si+R_DX], dx
        mov ax, [bp+0]
        mov [si+R_SI], ax
        mov [si+R_DI], di
        mov ax, [bp+2]
        mov [si+R_BP], ax
        mov ax, [bp+4]
        mov [si+R_DS], ax
        mov [si+R_ES], es
        mov ax, [bp+6]
        mov [si+R_FLAGS], ax
        add sp, 8
        pop dword [resident_sp]
        pop es
        pop ds
        pop edi
        pop esi
        pop ebx
        pop ebp
        cld
        o32 ret

; ---- hook entry stubs ---------------------------------------------------
; Entered as an interrupt (IP, CS, FLAGS on the caller's stack). Until the
; frame is built interrupts stay disabled, so the scratch words below serve
; one entry at a time. The stack is switched to resident_sp only when SS is
; not already the data segment (the installing run, or the hooks' own nested
; calls, stay on the stack they are on).

; struct pass_filter (platform/pass_filter.h), pinned in hook_frame.h.
%define PF_CLEARED 32
%define PF_MARKED 36
%define PF_PREVIOUS 40

%macro hook_entry 1
hook_entry_%1:
        cli
        cmp word [cs:filtered_%1], 0
        jne .filter
        mov [cs:scratch_ax], ax
        mov ax, SLOT_MARK + %1
        jmp hook_common
.filter:
        push ds
        push bx
        mov bx, %1
        jmp pass_filter
filtered_%1: dw 0
%endmacro

        hook_entry 0
        hook_entry 1
        hook_entry 2
        hook_entry 3

; A call the slot's filter (BX: the slot; DS and BX pushed) does not name
; goes to the previous handler from here, with the caller's registers and
; flags, as the handler's chain would pass it; the others go on to the
; handler.
pass_filter:
        mov ds, [cs:dos_data_segment]
        mov [cs:scratch_slot], bx
        shl bx, 2
        mov bx, [hook_filters+bx]
        push ax
        shr ax, 8
        bt [bx], ax                     ; examined[AH]
        pop ax
        jc .examined
        push si
        mov si, [bx+PF_CLEARED]
        mov word [si], 0
        mov si, [bx+PF_MARKED]
        mov word [si], 1
        mov si, [bx+PF_PREVIOUS]
        mov [cs:pass_target], si
        mov si, [bx+PF_PREVIOUS+2]
        mov [cs:pass_target+2], si
        mov bx, sp                      ; si 0, bx 2, ds 4, IP 6, CS 8, flags 10
        mov si, [ss:bx+10]
        and si, IF_TF_CLEAR
        push si
        popf
        pop si
        pop bx
        pop ds
        jmp far [cs:pass_target]
.examined:
        pop bx
        pop ds
        mov [cs:scratch_ax], ax
        mov ax, [cs:scratch_slot]
        or ax, SLOT_MARK
        jmp hook_common

scratch_ax:   dw 0
scratch_slot: dw 0
scratch_ss:   dw 0
scratch_esp:  dd 0
pass_target:  dd 0

; struct hook_frame, F = its address (ESP when the handler is called):
;  F+0 regs (ax bx cx dx si di bp ds es flags), F+20 fs, F+22 gs,
;  F+24 eax ebx ecx edx esi edi ebp (32-bit), F+52 slot, F+54 caller ESP,
;  F+58 caller SS, F+60 chain flags, F+62 chain offset, F+64 chain segment.
; Pushed from the top down; keep in step with hook_frame.h.
hook_common:
        mov [cs:scratch_slot], ax
        mov [cs:scratch_esp], esp
        mov ax, ss
        mov [cs:scratch_ss], ax
        cmp ax, [cs:dos_data_segment]
        je .stacked
        mov ss, [cs:dos_data_segment]
        mov esp, [ss:resident_sp]
.stacked:
        push word 0                     ; F+64 chain segment (0: no chain)
        push word 0                     ; F+62 chain offset
        push word 0                     ; F+60 chain flags
        push word [cs:scratch_ss]       ; F+58
        push dword [cs:scratch_esp]     ; F+54
        push word [cs:scratch_slot]     ; F+52
        push ebp                        ; F+48
        push edi                        ; F+44
        push esi                        ; F+40
        push edx                        ; F+36
        push ecx                        ; F+32
        push ebx                        ; F+28
        mov ax, [cs:scratch_ax]
        push eax                        ; F+24
        push gs                         ; F+22
        push fs                         ; F+20
        mov fs, [cs:scratch_ss]
        mov bx, [cs:scratch_esp]
        push word [fs:bx+4]             ; F+18 the caller's flags image
        push es                         ; F+16
        push ds                         ; F+14
        push bp                         ; F+12
        push di                         ; F+10
        push si                         ; F+8
        push dx                         ; F+6
        push cx                         ; F+4
        push word [esp+24]              ; F+2 bx (from F+28)
        push ax                         ; F+0
        mov ax, [cs:dos_data_segment]
        mov ds, ax
        mov es, ax
        cld
        mov eax, esp                    ; the handler's argument: regs* = F,
        push eax                        ; in EAX and on the stack
        movzx ebx, byte [esp+4+52]
        call dword [hook_handlers+ebx*4]
        add esp, 4

        cli
        mov fs, [esp+58]
        mov ebx, [esp+54]
        mov ax, [esp+R_FLAGS]
        mov [fs:bx+4], ax               ; the flags the caller gets back
        mov ax, [esp+64]
        or ax, [esp+62]
        jnz .chain
        call restore_registers
        lss esp, [esp+54]
        iret
; Jump to the chained handler with the caller's registers and flags: the
; flags word and the address go just below the caller's interrupt frame
; (in the frame's own top words when no stack switch took place).
.chain:
        sub bx, 6
        mov ax, [esp+R_FLAGS]
        and ax, IF_TF_CLEAR
        mov [fs:bx], ax
        mov ax, [esp+62]
        mov [fs:bx+2], ax
        mov ax, [esp+64]
        mov [fs:bx+4], ax
        sub dword [esp+54], 6
        call restore_registers
        lss esp, [esp+54]
        popf
        retf

; Loads every register from the frame at ESP+2 (the return address is 2
; bytes: a near 16-bit call), except SS and ESP.
restore_registers:
        mov eax, [esp+2+24]
        mov ax, [esp+2+0]
        mov ebx, [esp+2+28]
        mov bx, [esp+2+2]
        mov ecx, [esp+2+32]
        mov cx, [esp+2+4]
        mov edx, [esp+2+36]
        mov dx, [esp+2+6]
        mov esi, [esp+2+40]
        mov si, [esp+2+8]
        mov edi, [esp+2+44]
        mov di, [esp+2+10]
        mov ebp, [esp+2+48]
        mov bp, [esp+2+12]
        mov ds, [esp+2+14]
        mov es, [esp+2+16]
        mov fs, [esp+2+20]
        mov gs, [esp+2+22]
        ret

        section .data
hook_entry_offsets:
        dw hook_entry_0, hook_entry_1, hook_entry_2, hook_entry_3
hook_filtered_offsets:
        dw filtered_0, filtered_1, filtered_2, filtered_3

        section .note.GNU-stack noalloc noexec nowrite progbits
