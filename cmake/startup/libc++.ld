/* Added to lld's default layout of the static release link, beside the
   symbol-ordering file of the same name; see cmake/LinkMode.cmake. Written by
   bench/startup-order from bench/startup-layout.ld.in, which is the one to edit.

   Start-up time is page faults: one for each 64 KiB window of code or
   read-only data a run touches (the kernel maps that much around a read
   fault), one for each page of data it writes, and two for a page it reads
   before it writes. The symbol-ordering file puts what start-up touches side
   by side; these sections put the groups where they cost least. */

/* The code every start runs, ahead of the ordered functions: .init, .fini and
   the stubs through which the C library calls its CPU-specific string
   functions, which would otherwise sit alone at the far end of the code. The
   hot code starts on a 64 KiB boundary and spans as few windows as its size
   allows. */
SECTIONS {
  .init : ALIGN(0x10000) { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;

/* The data made read-only after start-up. First a page of its own for what
   start-up writes there, the global offset table of the C library's
   CPU-specific functions and, by the order, the objects written first and
   those read first and written later: the first thing start-up does is write
   it, so it costs one fault. Then what is only read, which one fault maps.
   The stream vtables and the C library's lists of exit and clean-up hooks,
   which are never written, join them, so that they too are read-only once
   start-up is done; their start and stop symbols stay. The end is padded so
   that .data ends 0x708 bytes into a page (see below). */
SECTIONS {
  .got : { *(.got) }
  .got.plt : ALIGN(0x1000) { *(.got.plt) }
  .data.rel.ro : {
    *(.data.rel.ro.local* .data.rel.ro .data.rel.ro.*)
    PROVIDE(__start___libc_IO_vtables = .);
    KEEP(*(__libc_IO_vtables))
    PROVIDE(__stop___libc_IO_vtables = .);
    PROVIDE(__start___libc_atexit = .);
    KEEP(*(__libc_atexit))
    PROVIDE(__stop___libc_atexit = .);
    PROVIDE(__start___libc_subfreeres = .);
    KEEP(*(__libc_subfreeres))
    PROVIDE(__stop___libc_subfreeres = .);
    . += (0x2000 + 0x708 - ((. + SIZEOF(.data)) & 0xfff)) & 0xfff;
  }
} INSERT AFTER .init_array;

/* .data ends, by the order, with what start-up writes and then what it reads
   first, and .bss begins with what it reads first and then what it writes.
   The page where .data ends and .bss begins the kernel writes itself at exec,
   clearing the end of the file's last page, so nothing on it faults; the
   padding above puts that page where the data start-up touches spans the
   fewest pages, and the generator chose 0x708 for that. The C library's
   list of pointers to free at exit, which printf reads, goes on that page
   too, ahead of .bss rather than after it. */
SECTIONS {
  __libc_freeres_ptrs (NOLOAD) : { *(__libc_freeres_ptrs) }
} INSERT BEFORE .bss;
