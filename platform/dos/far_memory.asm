; Far memory of platform/backend.h for the real CPU: peeks and pokes of a
; byte or a word at segment:offset, and far_read. Calling convention as in
; services.asm (-mregparm=3: a far_ptr argument in EAX, the offset in its
; low half, the segment in its high half). Words move byte by byte, the
; offset wrapping at 64 KiB as the segment's does: an access never reaches
; beyond the segment it names. FS is lost.
        bits 16
        cpu 386

%macro function 1
        section .text.%1 progbits alloc exec nowrite align=1
        global %1
%1:
%endmacro

; FS = the segment of the far_ptr in EAX, EAX = its offset.
        section .text.far_fs progbits alloc exec nowrite align=1
far_fs:
        ror eax, 16
        mov fs, ax
        shr eax, 16
        ret

; uint8_t far_peek8(far_ptr p)
        function _Z9far_peek87far_ptr
        call far_fs
        mov al, [fs:eax]
        o32 ret

; uint16_t far_peek16(far_ptr p)
        function _Z10far_peek167far_ptr
        call far_fs
        mov dl, [fs:eax]
        inc ax
        mov dh, [fs:eax]
        xchg eax, edx
        o32 ret

; void far_poke8(far_ptr p, uint8_t v)
        function _Z9far_poke87far_ptrh
        call far_fs
        mov [fs:eax], dl
        o32 ret

; void far_poke16(far_ptr p, uint16_t v)
        function _Z10far_poke167far_ptrt
        call far_fs
        mov [fs:eax], dl
        inc ax
        mov [fs:eax], dh
        o32 ret

; void far_read(far_ptr src, void* dst, uint16_t n): one string move with
; the far segment in DS for its length, in double words when the range
; does not wrap (a 386 faults on an access that crosses the segment's end),
; else in bytes, the 16-bit SI wrapping at 64 KiB. An interrupt on the way
; keeps DS as it found it.
        function _Z8far_read7far_ptrPvt
        push esi
        push edi
        push ds
        movzx esi, ax
        shr eax, 16
        mov edi, edx
        movzx ecx, cx
        lea edx, [esi+ecx]
        mov ds, ax
        cmp edx, 10000h
        mov ax, cx
        ja .bytes
        shr cx, 2
        rep movsd
        mov cx, ax
        and cx, 3
.bytes:
        rep movsb
        pop ds
        pop edi
        pop esi
        o32 ret

        section .note.GNU-stack noalloc noexec nowrite progbits
