; NETSHELL.EXE DRIVE SERVER VOLUME: a resident stand-in for the NetWare
; workstation shell, serving one network drive (for example NETSHELL F ONE
; SYS). It answers on INT 21h:
;   F005h  Get Primary Connection ID   AL = 1
;   F002h  Get Default Connection ID   AL = 1
;   EF02h  Get Drive Connection ID Table   ES:SI = 32 bytes, 1 for the drive
;   EF04h  Get File Server Name Table      ES:SI = 8 entries of 48 bytes
;   E900h  Get Directory Handle (DX = drive, 0 = A)  AL = handle, AH = flags:
;          0101h for the served drive (handle 1, permanent), 8000h for
;          another existing drive (local), 0 otherwise
;   E2h    request 01h Get Directory Path (DS:SI request, ES:DI reply) of
;          handle 1: "VOLUME:DIR/SUB" from the drive's current directory
; Each answer clears the caller's carry flag. Every other call goes on to
; the previous handler by a jump, with the caller's registers and flags.
; Exit 0 when resident; 1 with the usage, for a refused argument, or when
; a shell already answers F005h.
%include "mz.inc"
MZ_HEADER 512
cpu 386

; ---- resident part ------------------------------------------------------------

previous_handler dd 0
served_drive     db 0               ; 0 = A
directory_handle equ 1
connection_id    equ 1
bad_handle       equ 9Bh            ; completion code: invalid directory handle
drive_connections times 32 db 0     ; EF02h
server_names     times 8 * 48 db 0  ; EF04h
volume_name      times 16 db 0      ; NUL-terminated
current_dir      times 68 db 0      ; service 47h's answer

int21_hook:
    cmp ah, 0F0h
    je .connection
    cmp ah, 0EFh
    je .table
    cmp ah, 0E9h
    je .handle
    cmp ah, 0E2h
    je .directory
.pass:
    jmp far [cs:previous_handler]

.connection:
    cmp al, 05h
    je .connection_id
    cmp al, 02h
    jne .pass
.connection_id:
    mov al, connection_id
    jmp answered

.table:
    cmp al, 02h
    je .drive_table
    cmp al, 04h
    jne .pass
    push cs
    pop es
    mov si, server_names
    jmp answered
.drive_table:
    push cs
    pop es
    mov si, drive_connections
    jmp answered

.handle:
    cmp al, 00h
    jne .pass
    jmp directory_handle_of

.directory:
    cmp byte [ds:si + 2], 01h
    jne .pass
    jmp directory_path

; Returns to the caller with its carry flag cleared.
answered:
    push bp
    mov bp, sp
    and byte [bp + 6], 0FEh         ; FLAGS image: bp, ip, cs, flags
    pop bp
    iret

; E900h: DX = drive (0 = A).
directory_handle_of:
    cmp dx, 26
    jae .none
    cmp dl, [cs:served_drive]
    jne .other
    mov ax, 0100h | directory_handle ; permanent handle 1
    jmp answered
.other:
    push bx
    mov bl, dl
    inc bl
    mov ax, 4409h                   ; is the drive remote? (carry: no such drive)
    int 21h
    pop bx
    jc .none
    mov ax, 8000h                   ; a local drive
    jmp answered
.none:
    xor ax, ax
    jmp answered

; E2h 01h: request {length, 01h, handle}, reply {maximum, length byte, path}.
directory_path:
    cmp byte [ds:si + 3], directory_handle
    je .known
    mov al, bad_handle
    jmp answered
.known:
    pusha
    push ds
    ; the served drive's current directory, without its leading backslash
    push cs
    pop ds
    mov si, current_dir
    mov dl, [served_drive]
    inc dl
    mov ah, 47h
    int 21h
    jnc .have_dir
    mov byte [current_dir], 0
.have_dir:
    ; room for the path: the reply's maximum less the length byte, at most 255
    mov cx, [es:di]
    sub cx, 1
    jnc .room
    xor cx, cx
.room:
    cmp cx, 255
    jbe .room_ok
    mov cx, 255
.room_ok:
    mov bx, di                      ; ES:BX = reply
    lea di, [bx + 3]
    xor dx, dx                      ; characters written
    mov si, volume_name
    call append_text
    mov al, ':'
    call append_char
    mov si, current_dir
    call append_text
    mov [es:bx + 2], dl
    pop ds
    popa
    mov al, 0
    jmp answered

; Appends the NUL-terminated text at DS:SI to ES:DI, "\" as "/".
append_text:
    lodsb
    test al, al
    jz .end
    cmp al, '\'
    jne .plain
    mov al, '/'
.plain:
    call append_char
    jmp append_text
.end:
    ret

; Appends AL at ES:DI while DX < CX.
append_char:
    cmp dx, cx
    jae .full
    stosb
    inc dx
.full:
    ret

resident_end:

; ---- transient part -----------------------------------------------------------

mz_entry:
    mov ax, cs
    mov ds, ax
    mov [psp], es
    cld
    mov si, 81h                     ; the command tail
    call next_word
    jc usage
    cmp cx, 2
    ja usage
    jb .letter
    cmp byte [es:bx + 1], ':'
    jne usage
.letter:
    mov al, [es:bx]
    and al, 0DFh                    ; upper case
    cmp al, 'A'
    jb usage
    cmp al, 'Z'
    ja usage
    mov [drive_letter], al
    sub al, 'A'
    mov [served_drive], al

    call next_word                  ; the file server
    jc usage
    cmp cx, 47
    ja usage
    mov di, server_names
    call copy_word

    call next_word                  ; the volume
    jc usage
    cmp cx, 15
    ja usage
    mov di, volume_name
    call copy_word

    call next_word                  ; nothing more
    jnc usage

    ; the drive must exist
    mov bl, [served_drive]
    inc bl
    mov ax, 4409h
    int 21h
    jnc .drive_ok
    mov dx, no_drive
    jmp refuse
.drive_ok:
    ; a second shell is refused
    mov ax, 0F005h
    int 21h
    cmp al, 0
    je .install
    mov dx, already
    jmp refuse

.install:
    movzx bx, byte [served_drive]
    mov byte [drive_connections + bx], connection_id
    mov ax, 3521h
    int 21h
    mov [previous_handler], bx
    mov [previous_handler + 2], es
    mov dx, int21_hook
    mov ax, 2521h
    int 21h

    mov dx, served_1
    call print
    mov dl, [drive_letter]
    mov ah, 02h
    int 21h
    mov dx, served_2
    call print
    mov si, volume_name
    call print_text
    mov dx, served_3
    call print
    mov si, server_names
    call print_text
    mov dx, crlf
    call print

    ; a resident program keeps no files open: its standard handles may be
    ; a redirection the command interpreter wants to close
    xor bx, bx
.close:
    mov ah, 3Eh
    int 21h
    inc bx
    cmp bx, 5
    jb .close

    ; the environment block is not needed
    mov es, [psp]
    mov es, [es:2Ch]
    mov ah, 49h
    int 21h
    mov es, [psp]
    mov word [es:2Ch], 0

    mov dx, 10h + (resident_end - $$ + 15) / 16 ; PSP and resident part, in paragraphs
    mov ax, 3100h
    int 21h

usage:
    mov dx, usage_text
refuse:
    call print
    mov ax, 4C01h
    int 21h

%include "tail.inc"

; Copies the word at ES:BX, CX long, upper case, to DS:DI.
copy_word:
    mov al, [es:bx]
    cmp al, 'a'
    jb .store
    cmp al, 'z'
    ja .store
    sub al, 20h
.store:
    mov [di], al
    inc bx
    inc di
    loop copy_word
    mov byte [di], 0
    ret

; "$"-terminated text at DS:DX.
print:
    mov ah, 09h
    int 21h
    ret

; NUL-terminated text at DS:SI.
print_text:
    lodsb
    test al, al
    jz .end
    mov dl, al
    mov ah, 02h
    int 21h
    jmp print_text
.end:
    ret

psp          dw 0
drive_letter db 0
served_1     db 'NETSHELL serves drive $'
served_2     db ': as volume $'
served_3     db ' of file server $'
crlf         db 13, 10, '$'
usage_text   db 'usage: NETSHELL drive server volume (for example NETSHELL F ONE SYS)', 13, 10, '$'
no_drive     db 'NETSHELL: no such drive', 13, 10, '$'
already      db 'NETSHELL: a NetWare shell is already resident', 13, 10, '$'
MZ_END
