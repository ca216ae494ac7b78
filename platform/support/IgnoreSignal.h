// A signal whose default action would end the process is ignored instead,
// so that the call it stands for fails with its errno and is reported like
// any other failure (SIGXFSZ: EFBIG past a file-size limit; SIGPIPE: EPIPE
// into a reader that has gone). A handler someone else installed is left alone.
#pragma once

void IgnoreSignalUnlessHandled(int signal);
