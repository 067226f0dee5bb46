/* Linker script of a DOS program of the system (small model): the code at
   offset 0 of CS, then, at the next paragraph, ONE section of initialised
   data (read-only data, .init_array, data: with several, ld would align
   their load and run addresses apart) at offset 0 of DS, then .bss.
   Set with --defsym: __stack_size (bytes kept for the stack below its top),
   __fixed_extra (paragraphs beyond the load image, minimum = maximum; 0:
   the minimum that holds .bss and the stack, the maximum a whole 64 KiB
   data segment), __old_processor_exit (the exit code on a processor
   before the 386).
   --defsym: __stack_size, __fixed_extra, __old_processor_exit
*/
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
  .text 0 : {
    KEEP(*(.dos_start))
    *(.text .text.*)
  }
  __code_bytes = SIZEOF(.text);
  __code_paras = (__code_bytes + 15) / 16;

  .data 0 : AT(__code_paras * 16) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_paras = SIZEOF(.data) / 16;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __memory_floor = __bss_end + __stack_size;
  __min_extra = __fixed_extra != 0 ? __fixed_extra : (__memory_floor + 15) / 16 - __data_paras;
  __max_extra = __fixed_extra != 0 ? __fixed_extra : 0x1000 - __data_paras;
  __initial_sp = (__data_paras + __min_extra) * 16 >= 0x10000 ? 0xFFF0 : (__data_paras + __min_extra) * 16 - 2;
  ASSERT(__memory_floor <= 0xFFF0, "static data and stack exceed the 64 KiB data segment")
  ASSERT(__code_bytes <= 0x10000, "code exceeds its 64 KiB segment")
  ASSERT((__data_paras + __min_extra) * 16 >= __memory_floor, "the fixed block does not hold .bss and the stack")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
