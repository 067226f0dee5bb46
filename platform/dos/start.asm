; Start-up of a DOS program of the system (small model: CS holds the code,
; DS = ES = SS the data segment that follows it): the load descriptor the
; MZ writer reads, the processor test, segments, stack, .bss, .init_array,
; program_main, exit.
        bits 16
        cpu 386

        extern __code_paras, __min_extra, __max_extra, __initial_sp
        extern __bss_start, __bss_end, __memory_floor
        extern __init_array_start, __init_array_end
        extern program_main
        extern __old_processor_exit ; the program's exit code on an 8086, 80186 or 286
        extern dos_psp, dos_stack_top, resident_sp

        global _start, dos_data_segment

        section .dos_start progbits alloc exec align=1

; Offset 0 of the image: DOS enters here (CS:IP = image:0).
_start:
        jmp near start
        nop
; Offset 4: the load descriptor (tools/mzwrite reads it; keep in step).
        db 'VZ'                     ; 4: marker
        dw __code_paras             ; 6: paragraphs of code before the data segment
        dw __min_extra              ; 8: paragraphs needed beyond the load image
        dw __max_extra              ; 10: paragraphs wanted beyond the load image
        dw __initial_sp             ; 12: stack pointer of the header (inside the block)

; The data segment, for code that cannot trust DS or SS (the hook stubs).
dos_data_segment:
        dw 0

no_memory_text:
        db 'Not enough memory', 13, 10, '$'
old_processor_text:
        db 'This program needs an 80386 processor or later.', 13, 10, '$'

; The processor test, in 8086 instructions only: the compiled code uses
; 32-bit registers and prefixes, which an 8086 or 80186 runs as something
; else and a 286 traps as invalid opcodes. FLAGS bits 12-15 cannot be
; cleared on an 8086 or 80186 and cannot be set on a 286 in real mode.
        cpu 8086
start:
        pushf                       ; the flags as DOS left them
        pushf
        pop ax
        and ah, 0x0F
        push ax
        popf
        pushf
        pop ax
        cmp ah, 0xF0
        jae .old_processor          ; 8086, 80186: stuck set
        or ah, 0xF0
        push ax
        popf
        pushf
        pop ax
        test ah, 0xF0
        jz .old_processor           ; 286: stuck clear
        popf
        jmp short processor_ok
.old_processor:
        popf
        mov dx, old_processor_text
        mov ax, __old_processor_exit
; Prints the text at CS:DX and ends with exit code AL.
say_and_end:
        push cs
        pop ds
        push ax
        mov ah, 0x09
        int 0x21
        pop ax
        mov ah, 0x4C
        int 0x21
        cpu 386

processor_ok:
        cli
        mov ax, cs
        add ax, __code_paras        ; the data segment
        mov [cs:dos_data_segment], ax
        mov bx, es                  ; DS = ES = PSP at entry
        mov dx, [es:2]              ; first segment after the program's block
        sub dx, ax                  ; paragraphs from the data segment to the end
        mov ecx, 0xFFF0             ; the stack's top: the end of the block,
        cmp dx, 0x1000              ; at most 0FFF0h (the upper half of ESP
        jae .top                    ; stays zero)
        movzx ecx, dx
        shl ecx, 4
.top:
        cmp ecx, __memory_floor     ; .bss and the smallest stack must fit
        jb .no_memory
        mov ss, ax
        mov esp, ecx
        mov ds, ax
        mov es, ax
        sti
        cld
        mov [dos_psp], bx
        mov [dos_stack_top], ecx
        mov [resident_sp], ecx
        mov di, __bss_start         ; clear .bss (the three variables above
        mov cx, __bss_end           ; are in .data)
        sub cx, di
        xor al, al
        rep stosb
        mov esi, __init_array_start ; static constructors
.init:
        cmp esi, __init_array_end
        jae .main
        push esi
        call dword [esi]
        pop esi
        add esi, 4
        jmp .init
.main:
        call dword program_main
        mov ah, 0x4C                ; exit with program_main's result
        int 0x21

.no_memory:
        mov dx, no_memory_text
        mov al, 8
        jmp say_and_end

        section .note.GNU-stack noalloc noexec nowrite progbits
