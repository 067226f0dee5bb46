; PROBE.COM: a small real DOS program that the end-to-end tests start to
; open, run and look at files while the monitor is resident. The command
; tail is a list of commands, each a letter and an argument:
;   O path     open by handle (3D00h): "O path CF=c AX=xxxx" (closes it)
;   F name     open by file control block (0Fh): "F name AL=xx"
;   X path ... load and execute (4B00h) path with the rest up to ";" as its
;              tail: "X path CF=c AX=xxxx RC=xx"
;   E path     get attributes (4300h): "E path CF=c AX=xxxx"
;   M mode     set the video mode (INT 10h AH=00h, decimal)
;   W ticks    wait that many timer ticks (decimal), no DOS call meanwhile
;   C -        the resident monitor's control block: "C i21 i08 io cfg vec dbg m21 m08"
;   T hhmm     set the time (2Dh) to hh:mm:00: "T hhmm AL=xx MIN=xxxx" with
;              the minute of the day DOS reports (2Ch) afterwards
;   D day      set the date (2Bh) to that day of the current month: "D day AL=xx"
;   V n        interrupt vector n (decimal) from the table: "V n ssss:oooo"
;   K -        the resident monitor's schedule block: "K" and its seven
;              words and the day of the week
;   A ticks    arm the alert catcher: a timer hook that, once the alert box
;              is complete on the screen, copies the screen and, that many
;              ticks later (decimal; "-" for none), puts Enter into the BIOS
;              keyboard buffer (after 10 s without a box it puts the key in
;              anyway)
;   P -        put the catcher's copy of the screen back on the screen (page 0)
;   S path     disarm; write the copied screen (4000 bytes) to path:
;              "S ticks=n busy=n box=n" (ticks seen while armed, of them
;              while the monitor's DOS hook was busy, 1 when a box was seen)
; Output goes to standard output through handle 1, CR LF line ends. 8086
; instructions only: it also looks at machines with processors before the 386.
        bits 16
        cpu 8086
        org 100h

PARAGRAPHS equ 0400h            ; the block kept: 16 KiB
BOX_CORNER equ (20*80+65)*2     ; the box's last cell drawn, lower right

start:  cld                     ; DF as its parent's exec call left it, maybe set
        mov sp, stack_top
        mov bx, PARAGRAPHS
        mov ah, 4Ah             ; keep only what the program needs
        int 21h
        mov si, 81h
next_command:
        call skip_spaces
        lodsb
        cmp al, 0Dh
        je finish
        cmp al, ';'
        je next_command
        and al, 0DFh            ; upper case
        mov [letter], al
        call skip_spaces
        call take_word
        mov al, [letter]
        cmp al, 'O'
        je do_open
        cmp al, 'F'
        je do_fcb
        cmp al, 'X'
        je do_exec
        cmp al, 'E'
        je do_attr
        cmp al, 'M'
        je do_mode
        cmp al, 'T'
        je do_time
        cmp al, 'D'
        je do_date
        cmp al, 'V'
        je do_vector
        cmp al, 'K'
        je do_schedule
        cmp al, 'W'
        je do_wait
        cmp al, 'C'
        je do_ctl
        cmp al, 'A'
        je do_arm
        cmp al, 'S'
        je do_save
        cmp al, 'P'
        je do_put_screen
        mov dx, msg_bad
        call put_str
        call put_crlf
        mov ax, 4C02h
        int 21h
finish: call disarm
        mov ax, 4C00h
        int 21h

; ---- commands ---------------------------------------------------------
do_open:
        call echo_command
        mov dx, arg
        mov ax, 3D00h
        int 21h
        call put_carry_ax
        jc .out
        mov bx, ax
        mov ah, 3Eh
        int 21h
.out:   call put_crlf
        jmp next_command

do_fcb:
        call echo_command
        push si
        mov si, arg
        mov di, fcb
        mov ax, 2900h           ; parse the name into the block
        int 21h
        mov dx, fcb
        mov ah, 0Fh
        int 21h
        pop si
        push ax
        mov dx, msg_al
        call put_str
        pop ax
        push ax
        call put_hex2
        call put_crlf
        pop ax
        or al, al
        jnz next_command
        mov dx, fcb
        mov ah, 10h
        int 21h
        jmp next_command

do_exec:
        ; the child's tail: the rest up to ";" or the end
        mov di, child_tail+1
        xor cx, cx
.copy:  mov al, [si]
        cmp al, 0Dh
        je .done
        cmp al, ';'
        je .done
        mov [di], al
        inc di
        inc si
        inc cx
        jmp .copy
.done:  mov byte [di], 0Dh
        mov [child_tail], cl
        mov [saved_si], si
        mov word [exec_block], 0
        mov word [exec_block+2], child_tail
        mov [exec_block+4], cs
        mov word [exec_block+6], 5Ch
        mov [exec_block+8], cs
        mov word [exec_block+10], 6Ch
        mov [exec_block+12], cs
        mov [saved_sp], sp
        mov dx, arg
        mov bx, exec_block
        mov ax, 4B00h
        int 21h
        cli
        mov cx, cs
        mov ss, cx
        mov sp, [cs:saved_sp]
        sti
        mov ds, cx
        mov es, cx
        cld
        mov si, [saved_si]
        pushf
        push ax
        call echo_command       ; after what the child printed
        pop ax
        popf
        call put_carry_ax
        jc .out
        mov dx, msg_rc
        call put_str
        mov ah, 4Dh
        int 21h
        call put_hex2
.out:   call put_crlf
        jmp next_command

do_attr:
        call echo_command
        mov dx, arg
        mov ax, 4300h
        int 21h
        call put_carry_ax
        call put_crlf
        jmp next_command

do_time:
        call echo_command
        call parse_decimal      ; hhmm
        mov bl, 100
        div bl                  ; al = hours, ah = minutes
        mov ch, al
        mov cl, ah
        xor dx, dx
        mov ah, 2Dh
        int 21h
        push ax
        mov dx, msg_al
        call put_str
        pop ax
        call put_hex2
        mov dx, msg_min
        call put_str
        mov ah, 2Ch
        int 21h
        mov al, ch
        mov bl, 60
        mul bl
        xor ch, ch
        add ax, cx
        call put_hex4
        call put_crlf
        jmp next_command

do_date:
        call echo_command
        mov ah, 2Ah
        int 21h                 ; cx = year, dh = month
        push cx
        push dx
        call parse_decimal
        pop dx
        pop cx
        mov dl, al
        mov ah, 2Bh
        int 21h
put_al_result:
        push ax
        mov dx, msg_al
        call put_str
        pop ax
        call put_hex2
        call put_crlf
        jmp next_command

do_schedule:
        mov al, 'K'
        call put_char
        call find_ctl
        jc .none
        push si
        push ds
        lds si, [ctl_ptr]
        lds si, [si+26]         ; the schedule block
        mov cx, 7
.word:  lodsw
        push cx
        push si
        push ds
        push cs
        pop ds
        push ax
        call put_space
        pop ax
        call put_hex4
        pop ds
        pop si
        pop cx
        loop .word
        mov al, [si]
        pop ds
        push ax
        call put_space
        pop ax
        call put_hex2
        pop si
        jmp .out
.none:  mov dx, msg_none
        call put_str
.out:   call put_crlf
        jmp next_command

do_vector:
        call echo_command
        call put_space
        call parse_decimal
        mov bx, ax
        shl bx, 1
        shl bx, 1
        push es
        xor ax, ax
        mov es, ax
        push word [es:bx]       ; the offset, for after the segment
        mov ax, [es:bx+2]
        call put_hex4
        mov al, ':'
        call put_char
        pop ax
        pop es
        call put_hex4
        call put_crlf
        jmp next_command

do_mode:
        call parse_decimal
        xor ah, ah
        int 10h
        jmp next_command

do_wait:
        call parse_decimal      ; ax = ticks
        mov cx, ax
        push es
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
; A busy wait, not HLT: in DOSBox-X a wait of some seconds in HLT killed
; the engine in most sessions (RuntimeError), none without it.
.wait:  sti
        mov ax, [es:6Ch]
        sub ax, bx
        cmp ax, cx
        jb .wait
        pop es
        jmp next_command

do_ctl:
        mov dx, msg_ctl
        call put_str
        call find_ctl
        jnc .found
        mov dx, msg_none
        call put_str
        call put_crlf
        jmp next_command
.found: push si
        push ds
        lds si, [ctl_ptr]
        mov bx, ctl_fields
.field: mov di, [cs:bx]
        cmp di, 0FFFFh
        je .end
        add di, si
        mov ax, [di]
        push ds
        push bx
        push cs
        pop ds
        push ax
        call put_space
        pop ax
        call put_hex4
        pop bx
        pop ds
        add bx, 2
        jmp .field
.end:   pop ds
        pop si
        call put_crlf
        jmp next_command

do_arm:
        call parse_decimal
        mov [key_delay], ax
        call find_ctl
        mov word [ticks], 0
        mov word [busy_ticks], 0
        mov word [armed_ticks], 0
        mov byte [box_seen], 0
        mov byte [key_given], 0
        cmp byte [armed], 0
        jne next_command
        mov ax, 3508h
        int 21h
        mov [old08], bx
        mov [old08+2], es
        push ds
        pop es
        mov dx, timer_hook
        mov ax, 2508h
        int 21h
        mov byte [armed], 1
        jmp next_command

do_save:
        call disarm
        call echo_command
        push si
        mov dx, arg
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc .report
        mov bx, ax
        mov dx, snapshot
        mov cx, 4000
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.report:
        pop si
        mov dx, msg_ticks
        call put_str
        mov ax, [ticks]
        call put_decimal
        mov dx, msg_busy
        call put_str
        mov ax, [busy_ticks]
        call put_decimal
        mov dx, msg_box
        call put_str
        xor ah, ah
        mov al, [box_seen]
        call put_decimal
        call put_crlf
        jmp next_command

do_put_screen:
        push si
        push es
        mov ax, 0B800h
        mov es, ax
        mov si, snapshot
        xor di, di
        mov cx, 2000
        cld
        rep movsw
        pop es
        pop si
        jmp next_command

; ---- the alert catcher ------------------------------------------------
timer_hook:
        push ax
        push bx
        push cx
        push si
        push di
        push ds
        push es
        mov ax, cs
        mov ds, ax
        inc word [ticks]
        les bx, [ctl_ptr]
        mov ax, es
        or ax, ax
        jz .look
        cmp word [es:bx+4], 1   ; int21_busy: the DOS hook is at work
        jne .look
        inc word [busy_ticks]
.look:  cmp byte [key_given], 0
        jne .leave
        mov ax, 0B800h
        mov es, ax
        cmp byte [box_seen], 0
        jne .late
        cmp byte [es:BOX_CORNER], 0BCh
        jne .late
        cmp byte [es:(10*80+14)*2], 0C9h
        jne .late
        push ds
        push es
        pop ds
        pop es
        xor si, si
        mov di, snapshot
        mov cx, 2000
        cld
        rep movsw
        push cs
        pop ds
        mov byte [box_seen], 1
        jmp .leave
.late:  cmp byte [box_seen], 0
        je .nobox
        cmp word [key_delay], 0
        je .give
        dec word [key_delay]
        jmp .leave
.give:  call give_key
        jmp .leave
.nobox:  inc word [armed_ticks]
        cmp word [armed_ticks], 182
        jb .leave
        call give_key
.leave: pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bx
        pop ax
        jmp far [cs:old08]

; Enter into the BIOS keyboard buffer (when there is room).
give_key:
        push es
        mov ax, 40h
        mov es, ax
        mov bx, [es:1Ch]
        mov cx, bx
        add cx, 2
        cmp cx, [es:82h]
        jne .room
        mov cx, [es:80h]
.room:  cmp cx, [es:1Ah]
        je .full
        mov word [es:bx], 1C0Dh
        mov [es:1Ch], cx
        mov byte [key_given], 1
.full:  pop es
        ret

disarm: cmp byte [armed], 0
        je .out
        push ds
        lds dx, [old08]
        mov ax, 2508h
        int 21h
        pop ds
        mov byte [armed], 0
.out:   ret

; carry clear and ctl_ptr set when a vector in 80h..FFh points at the
; monitor's signature
find_ctl:
        push es
        push si
        xor ax, ax
        mov es, ax
        mov si, 80h*4
.try:   mov bx, [es:si]
        mov ax, [es:si+2]
        or ax, ax
        jz .skip
        push es
        mov es, ax
        cmp word [es:bx], 0ABC6h
        jne .no
        cmp word [es:bx+2], 1325h
        jne .no
        mov [ctl_ptr], bx
        mov [ctl_ptr+2], es
        pop es
        pop si
        pop es
        clc
        ret
.no:    pop es
.skip:  add si, 4
        cmp si, 100h*4
        jb .try
        mov word [ctl_ptr], 0
        mov word [ctl_ptr+2], 0
        pop si
        pop es
        stc
        ret

; ---- the command tail -------------------------------------------------
skip_spaces:
        cmp byte [si], ' '
        je .skip
        cmp byte [si], 9
        jne .out
.skip:  inc si
        jmp skip_spaces
.out:   ret

; the next word into arg (NUL-terminated, at most 127 characters)
take_word:
        mov di, arg
        xor cx, cx
.next:  mov al, [si]
        cmp al, ' '
        je .end
        cmp al, 9
        je .end
        cmp al, 0Dh
        je .end
        cmp al, ';'
        je .end
        cmp cx, 127
        jae .skip
        mov [di], al
        inc di
        inc cx
.skip:  inc si
        jmp .next
.end:   mov byte [di], 0
        ret

parse_decimal:
        push si
        mov si, arg
        xor ax, ax
.digit: mov bl, [si]
        sub bl, '0'
        cmp bl, 9
        ja .out
        mov cx, 10
        mul cx
        xor bh, bh
        add ax, bx
        inc si
        jmp .digit
.out:   pop si
        ret

; ---- output -----------------------------------------------------------
; "L arg" with the command's letter
echo_command:
        push si
        mov al, [letter]
        call put_char
        call put_space
        mov dx, arg
        call put_str
        pop si
        ret

; " CF=c AX=xxxx" from the carry flag and AX
put_carry_ax:
        pushf
        push ax
        mov dx, msg_cf
        call put_str
        pop ax
        popf
        pushf
        push ax
        mov al, '0'
        adc al, 0
        call put_char
        mov dx, msg_ax
        call put_str
        pop ax
        push ax
        call put_hex4
        pop ax
        popf
        ret

put_str:                        ; dx: NUL-terminated text
        push si
        mov si, dx
        xor cx, cx
.len:   cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .len
.write: mov bx, 1
        mov ah, 40h
        int 21h
        pop si
        ret

put_char:
        push dx
        mov [char_buf], al
        mov dx, char_buf
        mov cx, 1
        mov bx, 1
        mov ah, 40h
        int 21h
        pop dx
        ret

put_space:
        mov al, ' '
        jmp put_char

put_crlf:
        mov dx, msg_crlf
        jmp put_str

put_hex4:
        push ax
        mov al, ah
        call put_hex2
        pop ax
put_hex2:
        push ax
        push cx
        mov cl, 4
        shr al, cl
        pop cx
        call put_nibble
        pop ax
        and al, 0Fh
put_nibble:
        add al, '0'
        cmp al, '9'
        jbe .digit
        add al, 7
.digit: jmp put_char

put_decimal:
        mov di, number_end
        mov byte [di], 0        ; .bss: what a program before left there
        mov cx, 10
.digit: xor dx, dx
        div cx
        add dl, '0'
        dec di
        mov [di], dl
        or ax, ax
        jnz .digit
        mov dx, di
        jmp put_str

; ---- data -------------------------------------------------------------
msg_bad   db "? unknown command", 0
msg_cf    db " CF=", 0
msg_ax    db " AX=", 0
msg_al    db " AL=", 0
msg_rc    db " RC=", 0
msg_min   db " MIN=", 0
msg_ctl   db "C", 0
msg_none  db " none", 0
msg_ticks db " ticks=", 0
msg_busy  db " busy=", 0
msg_box   db " box=", 0
msg_crlf  db 13, 10, 0
; int21_busy int08_busy touch_io_busy config_busy vector_no debug_flag int21_mark int08_mark
ctl_fields dw 4, 6, 8, 10, 12, 30, 32, 34, 0FFFFh
armed     db 0
box_seen  db 0
key_given db 0

        section .bss
letter      resb 1
char_buf    resb 1
ticks       resw 1
busy_ticks  resw 1
armed_ticks resw 1
key_delay   resw 1
saved_sp    resw 1
saved_si    resw 1
old08       resw 2
ctl_ptr     resw 2
exec_block  resw 7
number      resb 6
number_end  resb 1
arg         resb 130
child_tail  resb 130
fcb         resb 44
snapshot    resb 4000
            resb 1024
stack_top:
