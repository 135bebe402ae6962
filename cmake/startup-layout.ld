/* Added to lld's default layout of the static release link, beside the
   symbol-ordering file; see LinkMode.cmake. */

/* The code every start runs, ahead of the ordered functions: .init, .fini and
   the stubs through which the C library calls its CPU-specific string
   functions, which would otherwise sit alone at the far end of the code. The
   kernel maps code around a fault in windows of 64 KiB, so the hot code starts
   on such a boundary and spans as few windows as its size allows. */
SECTIONS {
  .init : ALIGN(0x10000) { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;

/* The global offset table, which the start-up writes, on the first pages of
   the read-only-after-relocation data rather than after all of it. */
SECTIONS {
  .got : { *(.got) }
  .got.plt : { *(.got.plt) }
} INSERT BEFORE .data.rel.ro;
