; The DOS and BIOS service wrappers of platform/dos.h and platform/bios.h
; that the monitor's resident image carries, written for the real CPU: the
; C++ versions (platform/dos_*.cpp, platform/bios_video.cpp) build a struct
; regs and go through intr, and g++ -m16 spends some hundred bytes on each.
; These load the registers directly and raise the interrupt through
; raise_21h or raise_10h, which keep intr's guard: resident_sp lies 256
; bytes below the caller's frame for the time of the call.
;
; Calling convention of the C++ side (-mregparm=3): the first three
; arguments in EAX, EDX, ECX, the others on the stack above the 32-bit
; return address; a far_ptr result is written through a hidden pointer in
; EAX (the arguments move one register on), which is returned in EAX; EBX,
; ESI, EDI, EBP, DS and ES (= DS) are preserved, DF is clear. Each wrapper
; keeps its pointers on the stack across the interrupt (a hook in the chain
; may change what DOS itself would keep), and has a section of its own so
; that a program links only the ones it calls.
        bits 16
        cpu 386

        extern resident_sp, dos_psp
%define xfer_text _Z9xfer_textPKct
%define xfer_area _Z4xferv
        extern xfer_area

%define CALLER_GUARD 256
%define XFER_DATA_OFFSET 200h           ; xfer_data_offset in platform/xfer.h

; A wrapper C++ calls, in a section of its own.
%macro wrapper 1
        section .text.%1 progbits alloc exec nowrite align=1
        global %1
%1:
%endmacro

; ---- raising the interrupts ---------------------------------------------------

; raise_21h and raise_10h raise their interrupt with the registers as
; loaded, as intr does: an interrupt frame (the flags, CS, IP) and a jump
; through the vector table with interrupts disabled (the handler gets BP
; undefined; no service reads it). They return AX, CX, DX, BX and the flags
; as the handler left them, its ES in FS (ES is the data segment again),
; and ESI, EDI, EBP and the upper half of EBX as they were: a handler may
; leave junk in the upper halves of the registers, and the C++ code keeps
; its values there. SS is the data segment (DS may not be).
        section .text.raise progbits alloc exec nowrite align=1
raise_10h:
        push word 10h*4
        jmp raise
raise_21h:
        push word 21h*4
raise:
        push ebp
        push edi
        push esi
        push ebx
        push dword [ss:resident_sp]
        push eax
        lea eax, [esp-CALLER_GUARD+4]
        mov [ss:resident_sp], eax
        mov bp, sp                      ; eax 0, resident_sp 4, ebx 8, esi 12,
        mov bp, [bp+24]                 ; edi 16, ebp 20, the vector's offset 24
        push word 0
        pop fs
        pop eax
        pushf
        push cs
        push word .back
        cli
        jmp far [fs:bp]
.back:
        pop dword [ss:resident_sp]
        xchg bx, [esp]
        pop ebx
        pop esi
        pop edi
        pop ebp
        pop fs                          ; the vector's offset
        push es
        pop fs
        push ss
        pop es
        cld
        ret

; raise_21h with DS:DX = EDX (a far_ptr: offset low, segment high).
        section .text.raise_21h_far progbits alloc exec nowrite align=1
raise_21h_far:
        push ds
        push edx
        pop dx
        pop ds
        call raise_21h
        pop ds
        ret

; raise_21h with DS:DX at a copy of the name EDX points to in the transfer
; area (xfer_text(name, 0), as the C++ wrappers pass names).
        section .text.raise_21h_name progbits alloc exec nowrite align=1
raise_21h_name:
        push eax
        push ecx
        push eax                        ; the far_ptr xfer_text returns
        mov eax, esp
        xor ecx, ecx
        call dword xfer_text
        pop edx
        pop ecx
        pop eax
        jmp raise_21h_far

; far_ptr xfer_text(const char* text, uint16_t off) (platform/xfer.h): the
; text at offset off of the transfer area, cut after 255 characters and
; before the data part; 0000:0000 without an area.
        wrapper xfer_text
        push esi
        push edi
        push eax
        push edx
        push ecx
        call dword xfer_area            ; struct xfer_area: host, at, size
        pop ecx
        pop esi
        mov edi, [eax]
        xor edx, edx
        test edi, edi
        jz .stored
        add di, cx
        mov edx, [eax+4]
        add dx, cx
        movzx ecx, cx
        neg ecx
        add ecx, XFER_DATA_OFFSET-1     ; room before the data part
        jg .room
        xor cx, cx
.room:
        cmp cx, 255
        jbe .copy
        mov cx, 255
.copy:
        jcxz .ended
        lodsb
        test al, al
        jz .ended
        stosb
        dec cx
        jmp .copy
.ended:
        mov byte [di], 0
.stored:
        pop eax
        mov [eax], edx
        pop edi
        pop esi
        o32 ret

; ---- results ----------------------------------------------------------------

; The end of a wrapper: AX = 0 when carry is clear, else DOS's error code.
        section .text.dos_result progbits alloc exec nowrite align=1
dos_result:
        jc .failed
        xor ax, ax
.failed:
        o32 ret

; Stores AX at [ECX] when carry is clear; returns as dos_result.
        section .text.dos_store_ax progbits alloc exec nowrite align=1
dos_store_ax:
        jc .failed
        mov [ecx], ax
        xor ax, ax
.failed:
        o32 ret

; Stores AX at [ECX], or 0 when carry is set; returns as dos_result.
        section .text.dos_store_count progbits alloc exec nowrite align=1
dos_store_count:
        jnc dos_store_ax
        mov word [ecx], 0
        o32 ret

; ---- handles and names --------------------------------------------------------

; int16_t dos_open(const char* path, uint8_t mode, uint16_t* handle): 3Dh
        wrapper _Z8dos_openPKchPt
        push ecx
        xchg eax, edx
        mov ah, 3Dh
        call raise_21h_name
        pop ecx
        jmp dos_store_ax

; int16_t dos_create(const char* path, uint8_t attr, uint16_t* handle): 3Ch
        wrapper _Z10dos_createPKchPt
        push ecx
        movzx ecx, dl
        xchg eax, edx
        mov ax, 3C00h
        jmp create_with

; int16_t dos_create_new(const char* path, uint8_t attr, uint16_t* handle): 5Bh
        wrapper _Z14dos_create_newPKchPt
        push ecx
        movzx ecx, dl
        xchg eax, edx
        mov ax, 5B00h

; AX: the function; CX: the attributes; EDX: the path; the handle's
; address pushed.
        section .text.create_with progbits alloc exec nowrite align=1
create_with:
        call raise_21h_name
        pop ecx
        jmp dos_store_ax

; int16_t dos_close(uint16_t handle): 3Eh
        wrapper _Z9dos_closet
        push ebx
        xchg eax, ebx
        mov ax, 3E00h
        call raise_21h
        pop ebx
        jmp dos_result

; int16_t dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t* got): 3Fh
        wrapper _Z8dos_readtPvtPt
        push ebx
        xchg eax, ebx
        mov ah, 3Fh
        jmp read_write

; int16_t dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t* stored): 40h
        wrapper _Z9dos_writetPKvtPt
        push ebx
        xchg eax, ebx
        mov ah, 40h

; AH: the function; BX: the handle; CX, DX as DOS wants them; EBX pushed.
        section .text.read_write progbits alloc exec nowrite align=1
read_write:
        mov al, 0
        call raise_21h
        pop ebx
        mov ecx, [esp+4]
        jmp dos_store_count

; int16_t dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* pos): 42h
        wrapper _Z8dos_seekthiPj
        push ebx
        xchg eax, ebx
        mov al, dl
        mov ah, 42h
        mov dx, cx
        shr ecx, 16
        call raise_21h
        pop ebx
        jc .done
        mov ecx, [esp+4]
        jcxz .stored
        mov [ecx], ax
        mov [ecx+2], dx
.stored:
        xor ax, ax
.done:
        o32 ret

; int16_t dos_get_file_time(uint16_t handle, uint16_t* date, uint16_t* time): 5700h
        wrapper _Z17dos_get_file_timetPtS_
        push ebx
        push ecx
        push edx
        xchg eax, ebx
        mov ax, 5700h
        call raise_21h
        pop ebx
        jc .failed
        mov [ebx], dx
        pop ebx
        mov [ebx], cx
        xor ax, ax
        pop ebx
        o32 ret
.failed:
        pop ebx
        pop ebx
        o32 ret

; int16_t dos_get_attributes(const char* path, uint8_t* attr): 4300h
        wrapper _Z18dos_get_attributesPKcPh
        push edx
        xchg eax, edx
        mov ax, 4300h
        call raise_21h_name
        pop edx
        jc dos_result
        mov [edx], cl
        jmp dos_result

; ---- directories and searches -------------------------------------------------

; far_ptr dos_get_dta(): 2Fh
        wrapper _Z11dos_get_dtav
        push ebx
        push eax
        mov ax, 2F00h
        jmp es_bx_result

; far_ptr dos_get_vector(uint8_t n): 35h
        wrapper _Z14dos_get_vectorh
        push ebx
        push eax
        mov al, dl
        mov ah, 35h

; Raises 21h and returns ES:BX (BX and FS after raise_21h) through the
; hidden pointer (pushed, above it EBX).
        section .text.es_bx_result progbits alloc exec nowrite align=1
es_bx_result:
        call raise_21h
        pop eax
        mov [eax], bx
        mov [eax+2], fs
        pop ebx
        o32 ret

; void dos_set_dta(far_ptr dta): 1Ah
        wrapper _Z11dos_set_dta7far_ptr
        xchg eax, edx
        mov ax, 1A00h
        call raise_21h_far
        o32 ret

; void dos_set_vector(uint8_t n, far_ptr p): 25h
        wrapper _Z14dos_set_vectorh7far_ptr
        mov ah, 25h
        call raise_21h_far
        o32 ret

; int16_t dos_find_first_at(far_ptr pattern, uint16_t attr): 4Eh
        wrapper _Z17dos_find_first_at7far_ptrt
        mov ecx, edx
        xchg eax, edx
        mov ax, 4E00h
        call raise_21h_far
        jmp dos_result

; uint8_t dos_current_drive(): 19h
        wrapper _Z17dos_current_drivev
        mov ax, 1900h
        call raise_21h
        o32 ret

; int16_t dos_get_cwd(uint8_t drive, char* buf64): 47h into the transfer
; area, then at most 63 characters of it into buf64.
        wrapper _Z11dos_get_cwdhPc
        push esi
        push edi
        push edx
        push eax
        call dword xfer_area
        pop edx
        movzx edx, dl
        pop edi
        cmp dword [eax], 0
        je .no_area
        push eax
        push ds
        mov esi, [eax+4]
        push esi
        pop si
        pop ds
        mov ax, 4700h
        call raise_21h
        pop ds
        pop esi
        jc .out
        mov esi, [esi]
        mov cx, 63
.copy:
        lodsb
        test al, al
        jz .ended
        stosb
        loop .copy
.ended:
        mov byte [di], 0
        xor ax, ax
        jmp .out
.no_area:
        mov ax, 8                       ; dos_err_insufficient_memory
.out:
        pop edi
        pop esi
        o32 ret

; ---- clock, console, process ----------------------------------------------------

; void dos_get_date(dos_date* d): 2Ah
        wrapper _Z12dos_get_dateP8dos_date
        push ebx
        push eax
        mov ax, 2A00h
        call raise_21h
        pop ebx
        mov [ebx], cx
        mov [ebx+2], dh
        mov [ebx+3], dl
        mov [ebx+4], al
        pop ebx
        o32 ret

; void dos_get_time(dos_time* t): 2Ch
        wrapper _Z12dos_get_timeP8dos_time
        push eax
        mov ax, 2C00h
        call raise_21h
        pop eax
        mov [eax], ch
        mov [eax+1], cl
        mov [eax+2], dh
        mov [eax+3], dl
        o32 ret

; bool dos_direct_input(uint8_t* c): 06h with DL = FFh
        wrapper _Z16dos_direct_inputPh
        push eax
        mov ax, 0600h
        mov dx, 00FFh
        call raise_21h
        pop ecx
        jz .none
        mov [ecx], al
        mov al, 1
        o32 ret
.none:
        mov al, 0
        o32 ret

; void dos_keep_resident(uint8_t code, uint16_t paragraphs): 31h
        wrapper _Z17dos_keep_residentht
        mov ah, 31h
        call raise_21h
.forever:
        jmp .forever

; bool dos_getenv(const char* name, char* buf, uint16_t size): the value of
; name in the environment block (its segment at offset 2Ch of the program
; segment prefix), cut to size - 1 characters.
        wrapper _Z10dos_getenvPKcPct
        push esi
        push edi
        push ebx
        push es
        mov bx, ax
        mov es, [dos_psp]
        mov es, [es:2Ch]
        xor di, di
.entry:
        cmp di, 7FFFh
        jae .none
        cmp byte [es:di], 0
        je .none
        mov si, bx
        push di
.compare:
        lodsb
        test al, al
        jz .name_ended
        scasb
        je .compare
        jmp .next
.name_ended:
        cmp byte [es:di], '='
        je .found
.next:
        pop di
.skip:
        inc di
        cmp byte [es:di-1], 0
        jne .skip
        jmp .entry
.found:
        pop si
        mov si, dx
.copy:
        inc di
        cmp cx, 1
        jbe .copied
        mov al, [es:di]
        test al, al
        jz .copied
        mov [si], al
        inc si
        dec cx
        jmp .copy
.copied:
        mov byte [si], 0
        mov al, 1
        jmp .out
.none:
        mov al, 0
.out:
        pop es
        pop ebx
        pop edi
        pop esi
        o32 ret

; void dos_command_tail(char* buf, uint16_t size): the command tail of the
; program segment prefix (length at 80h, text from 81h), at most 127
; characters and size - 1.
        wrapper _Z16dos_command_tailPct
        push esi
        xchg eax, esi
        mov fs, [dos_psp]
        movzx cx, byte [fs:80h]
        cmp cx, 127
        jbe .short
        mov cx, 127
.short:
        sub dx, 1
        jnc .room
        xor dx, dx
.room:
        cmp cx, dx
        jbe .counted
        mov cx, dx
.counted:
        mov edx, 81h
.copy:
        jcxz .copied
        mov al, [fs:edx]
        mov [si], al
        inc dx
        inc si
        dec cx
        jmp .copy
.copied:
        mov byte [si], 0
        pop esi
        o32 ret

; void dos_print_dollar(const char* text): 09h, the text up to its "$"
; (or as much as the data part of the transfer area holds) copied there.
        wrapper _Z16dos_print_dollarPKc
        push esi
        push edi
        push eax
        call dword xfer_area
        pop esi
        mov edi, [eax]
        test edi, edi
        jz .out
        mov cx, [eax+8]
        sub cx, XFER_DATA_OFFSET+1
        add di, XFER_DATA_OFFSET
        mov edx, [eax+4]
        add dx, XFER_DATA_OFFSET
.copy:
        jcxz .ended
        lodsb
        cmp al, '$'
        je .ended
        stosb
        dec cx
        jmp .copy
.ended:
        mov byte [di], '$'
        mov ax, 0900h
        call raise_21h_far
.out:
        pop edi
        pop esi
        o32 ret

; ---- video ---------------------------------------------------------------------

; void bios_get_video_mode(uint8_t* mode, uint8_t* columns, uint8_t* page): 0Fh
        wrapper _Z19bios_get_video_modePhS_S_
        push ebx
        push ecx
        push edx
        push eax
        mov ax, 0F00h
        xor bx, bx
        call raise_10h
        pop ecx
        mov [ecx], al
        pop ecx
        mov [ecx], ah
        pop ecx
        mov [ecx], bh
        pop ebx
        o32 ret

; void bios_set_cursor(uint8_t page, uint8_t row, uint8_t col): 02h
        wrapper _Z15bios_set_cursorhhh
        push ebx
        mov bh, al
        mov bl, 0
        mov dh, dl
        mov dl, cl
        mov ax, 0200h
        call raise_10h
        pop ebx
        o32 ret

; void bios_get_cursor(uint8_t page, uint8_t* row, uint8_t* col): 03h
        wrapper _Z15bios_get_cursorhPhS_
        push ebx
        push ecx
        push edx
        mov bh, al
        mov bl, 0
        mov ax, 0300h
        call raise_10h
        pop ecx
        mov [ecx], dh
        pop ecx
        mov [ecx], dl
        pop ebx
        o32 ret

; void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
;                     uint8_t bottom, uint8_t right): 06h
        wrapper _Z14bios_scroll_uphhhhhh
        push ebx
        mov bh, dl
        mov bl, 0
        mov ch, cl
        mov cl, [esp+8]
        mov dh, [esp+12]
        mov dl, [esp+16]
        mov ah, 06h
        call raise_10h
        pop ebx
        o32 ret

; uint16_t bios_read_cell(uint8_t page): 08h
        wrapper _Z14bios_read_cellh
        push ebx
        mov bh, al
        mov bl, 0
        mov ax, 0800h
        call raise_10h
        pop ebx
        o32 ret

; void bios_write_cell(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count): 09h
        wrapper _Z15bios_write_cellhhht
        push ebx
        mov bh, al
        mov bl, cl
        mov al, dl
        mov ah, 09h
        mov cx, [esp+8]
        call raise_10h
        pop ebx
        o32 ret

        section .note.GNU-stack noalloc noexec nowrite progbits
