// The machine's own limit for start-up: a static program without any C
// library that makes one write of the report (ZEROES_REPORT, from tests/texts)
// and exits with its outcome.

#if defined(__x86_64__)
asm(R"(
    # The report before the code: with its length known where cmp uses it,
    # the assembler gives cmp a one-byte immediate, as for a literal.
    .section .rodata
report:
    .ascii ")" ZEROES_REPORT R"("
    .set length, . - report
    .text
    .globl _start
_start:
    mov $1, %eax            # write(1, report, length)
    mov $1, %edi
    lea report(%rip), %rsi
    mov $length, %edx
    syscall
    xor %edi, %edi          # exit(written == length ? 0 : 1)
    cmp $length, %rax
    setne %dil
    mov $231, %eax          # exit_group
    syscall
    .section .note.GNU-stack, "", @progbits
)");
#elif defined(__aarch64__)
asm(R"(
    .text
    .globl _start
_start:
    mov x8, #64             // write(1, report, length)
    mov x0, #1
    adr x1, report
    mov x2, #length
    svc #0
    cmp x0, #length         // exit(written == length ? 0 : 1)
    cset x0, ne
    mov x8, #94             // exit_group
    svc #0
report:
    .ascii ")" ZEROES_REPORT R"("
    .set length, . - report
    .section .note.GNU-stack, "", %progbits
)");
#else
#error "bare knows the system calls of x86-64 and 64-bit ARM Linux only"
#endif
