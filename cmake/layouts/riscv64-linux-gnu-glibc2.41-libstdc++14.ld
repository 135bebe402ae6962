/* Added to lld's default layout of the static link, beside the
   symbol-ordering file of the same name. Written for one toolchain by
   startup/generate from startup/layout.ld.in, which is the one to edit; see
   startup/README.md.

   The symbol-ordering file puts what start-up touches side by side; these
   sections put the groups where they cost the fewest page faults. */

/* The code every start runs, ahead of the ordered functions: .init, .fini and
   the stubs through which the C library calls its CPU-specific string
   functions, which would otherwise sit alone at the far end of the code. The
   hot code starts on a 64 KiB boundary and spans as few windows as its size
   allows. */
SECTIONS {
  .iplt : ALIGN(0x10000) { *(.iplt) }
} INSERT BEFORE .text;

/* The data made read-only after start-up. First a page of its own for what
   start-up writes there, the global offset table of the C library's
   CPU-specific functions and, by the order, the objects written first and
   those read first and written later: the first thing start-up does is write
   it, so it costs one fault. Then what is only read, which one fault maps.
   Where the C library keeps its stream vtables and its lists of exit and
   clean-up hooks in sections of their own, which are never written, they join
   them, so that they too are read-only once start-up is done; their start and
   stop symbols stay. */
SECTIONS {
  .got : { *(.got) }
  .got.plt : ALIGN(0x1000) { *(.got.plt) }
  .data.rel.ro : {
    *(.data.rel.ro.local* .data.rel.ro .data.rel.ro.*)
    /* Its end on a page boundary, in the file: where a linker pads the rest of
       the last page in memory only (lld 18 and later), the kernel would clear
       that rest at exec, a write to a page start-up need not touch. */
    . = ALIGN(0x1000);
  }
} INSERT AFTER .init_array;

/* .data ends, by the order, with what start-up writes and then what it reads
   first, and .bss begins with what it reads first and then what it writes.
   The page where .data ends and .bss begins the kernel writes itself at exec,
   clearing the end of the file's last page, so nothing on it faults. .data's
   contents start 0xbf0 bytes into a page, which the generator chose so
   that the data start-up touches spans the fewest pages and that page among
   them; the gap before them is in the file, so nothing writes it. */
SECTIONS {
  .data : {
    . += (0x1000 + 0xbf0 - (ABSOLUTE(.) & 0xfff)) & 0xfff;
    *(.data .data.*)
  }
} INSERT BEFORE .bss;

