// A test seam: holds the job at a named point until a test lets it go,
// so that a test can change the files under a running job, or kill it, at a
// point it knows, without waiting for time.
//
//   VAULTPAIR_PAUSE=<point>:<fifo>
//
// At <point> the job opens <fifo> for reading, which blocks until the test
// opens it for writing (the test then knows the job is there), and reads
// until the test closes it or a quit signal comes (a signal sent there is
// surely seen when the job goes on). The points: "asked" (the passphrase window has
// been answered, the input is not open yet), "enciphered" (all of the input is
// read and the output written, before it is flushed and takes its name), "published" (the
// output has its name, before the input goes to the Trash), "alert" (the job's
// key material wiped, before an alert).
//
//   VAULTPAIR_PAUSE=<point>:until-stopped
//
// At a point taken with PauseUntilStopped() the job instead holds until
// stopped() says so (the progress window's Cancel, a quit signal): a test
// can press Cancel while the job is known to be midway. The point:
// "deciphering" (the stream's first chunk is through, the next not begun).
// Builds without the test seams (VAULTPAIR_TEST_SEAMS=0) compile it to nothing.
#pragma once

#include <functional>

#if VAULTPAIR_TEST_SEAMS
void PauseAt(const char* point);
void PauseUntilStopped(const char* point, const std::function<bool()>& stopped);
#else
inline void PauseAt(const char*) {}
inline void PauseUntilStopped(const char*, const std::function<bool()>&) {}
#endif
