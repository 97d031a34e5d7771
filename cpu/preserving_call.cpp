// The trampoline of callPreserving (cpu/preserving_call.h): the target in
// RAX, its arguments in their registers. It keeps every call-clobbered
// general register but RAX around the call and aligns the stack for it.
#include "cpu/preserving_call.h"

#ifdef KORVO_PRESERVING_CALLS
asm(R"(
    .text
    .p2align 4
    .globl korvoPreservingTrampoline
    .hidden korvoPreservingTrampoline
    .type korvoPreservingTrampoline, @function
korvoPreservingTrampoline:
    .cfi_startproc
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbp, 0
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    pushq %rcx
    pushq %rdx
    pushq %rsi
    pushq %rdi
    pushq %r8
    pushq %r9
    pushq %r10
    pushq %r11
    andq $-16, %rsp
    call *%rax
    leaq -64(%rbp), %rsp
    popq %r11
    popq %r10
    popq %r9
    popq %r8
    popq %rdi
    popq %rsi
    popq %rdx
    popq %rcx
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size korvoPreservingTrampoline, .-korvoPreservingTrampoline
)");
#endif
