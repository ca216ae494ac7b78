// Whether a translated text may stand in for its English original as a printf
// format: a catalogue is data read from disk, and a conversion the caller
// does not pass (or %n, which writes) would read or write memory it does not
// own.
#pragma once

// True when translation takes the same values as original: each conversion
// (numbered or in order) reads the argument original reads there with a type
// of the same size, and neither holds %n or mixes numbered and plain forms.
// With mayLeaveOutLast, translation may take fewer values, from the end (a
// plural's form for one often leaves out the count).
bool FormatFits(const char* original, const char* translation, bool mayLeaveOutLast = false);
