# How the DOS build compiles the intro: 16-bit real-mode code for a 386 and
# its x87, in one small segment, with no runtime beneath it. The x87 tests
# compile the star code with the same options, -m32 for -m16.
set(OUTWARD_DOS_COMPILE_OPTIONS
    -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -Os
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fomit-frame-pointer
    # memset and friends are written as loops that must stay loops.
    -fno-tree-loop-distribute-patterns
    -mpreferred-stack-boundary=2 -fno-stack-protector
    # With the x87 at 53-bit precision, stores rounding every float and double
    # to its type give the host's SSE2 results bit for bit.
    -ffloat-store -ffp-contract=off
    # Whatever the build type: no debug sections, which the link would refuse.
    -g0
    -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror)
# The x87 control word the start-up loads: all exceptions masked, 53-bit
# precision, round to nearest, so double arithmetic rounds as SSE2 does.
set(OUTWARD_X87_CONTROL_WORD 0x027F)
