// Reads a job's input so that a quit signal ends a wait for it: a pipe, FIFO,
// terminal or socket may stall for ever, and the signal thread does not
// interrupt a read (the signals are held on every thread).
#pragma once

#include <sys/types.h>

#include <cstddef>

class BFile;

// Whether the input can make a read wait (anything but a regular file or a
// block device).
bool InputMayStall(const BFile& input);

// `size` bytes, fewer only at the end, as BFile::Read; from an input that
// may stall, each read waits first for something to read or a quit signal.
// A quit signal gives B_FROM_POSIX_ERROR(EINTR), a failure its status.
ssize_t ReadInput(BFile& input, void* buffer, size_t size, bool mayStall);
