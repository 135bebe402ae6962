// The machine's own limit for start-up: a static program without any C
// library that makes one write of the report and exits with its outcome.

#if defined(__x86_64__)
asm(R"(
    .text
    .globl _start
_start:
    mov $1, %eax            # write(1, report, 10)
    mov $1, %edi
    lea report(%rip), %rsi
    mov $10, %edx
    syscall
    xor %edi, %edi          # exit(written == 10 ? 0 : 1)
    cmp $10, %rax
    setne %dil
    mov $231, %eax          # exit_group
    syscall
    .section .rodata
report:
    .ascii "zeroes = 0"
    .section .note.GNU-stack, "", @progbits
)");
#elif defined(__aarch64__)
asm(R"(
    .text
    .globl _start
_start:
    mov x8, #64             // write(1, report, 10)
    mov x0, #1
    adr x1, report
    mov x2, #10
    svc #0
    cmp x0, #10             // exit(written == 10 ? 0 : 1)
    cset x0, ne
    mov x8, #94             // exit_group
    svc #0
report:
    .ascii "zeroes = 0"
    .section .note.GNU-stack, "", %progbits
)");
#else
#error "bare knows the system calls of x86-64 and 64-bit ARM Linux only"
#endif
