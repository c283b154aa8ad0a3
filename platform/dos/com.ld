/* A .COM program: one 64 KiB segment, loaded at 100h behind the PSP. The
   image is .text, .rodata, .init_array and .data; BSS, heap and stack follow
   it in memory. COM_SIZE_LIMIT is set by the build (--defsym). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

dos_stack_reserve = 0x1000;
dos_heap_minimum = 0x800;   /* the intro's two 768-byte palettes at once */
dos_command_tail = 0x80;    /* in the PSP: length byte, then the text */

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  /* Sections of dynamic linking, which a static link leaves empty. */
  .unused : { *(.rel.*) *(.iplt) *(.igot.plt) *(.got) *(.got.plt) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}

ASSERT(SIZEOF(.unused) == 0, "the program needs dynamic relocations")
ASSERT(__image_end - 0x100 <= COM_SIZE_LIMIT, "the .COM file is over its size limit")
ASSERT(__bss_end + dos_heap_minimum + dos_stack_reserve <= 0xFFFE,
       "data, heap and stack do not fit in the 64 KiB segment")
