; FCBTEST: opens E:PHANTOM.DAT through a file control block (service 0Fh)
; and prints AL in hex (00 opened, FF refused). A key (Enter) goes into the
; BIOS keyboard buffer first, for an alert that waits for one.
        org 100h
        mov ah, 05h
        mov cx, 1C0Dh
        int 16h
        mov dx, fcb
        mov ah, 0Fh
        int 21h
        mov bl, al
        mov al, bl
        shr al, 4
        call digit
        mov al, bl
        and al, 0Fh
        call digit
        mov dx, nl
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h
digit:  add al, '0'
        cmp al, '9'
        jbe d1
        add al, 7
d1:     mov dl, al
        mov ah, 2
        int 21h
        ret
nl:     db ' = AL of the FCB open', 13, 10, '$'
fcb:    db 5, 'PHANTOM DAT'
        times 25 db 0
