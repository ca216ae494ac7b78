// What the tools can tell from bytes alone, with no check in the format to
// lean on: whether a deciphered start is plausible plaintext (a wrong key
// gives bytes indistinguishable from random), and whether an input looks like
// a container at all (a container is uniformly random whatever it holds).
//
// Each judgement reads a sample: the first kRandomLookingSample bytes of the
// file, or all of it. `cutShort` says the file goes on after the sample, so
// that a character cut by the sample's end still counts as text.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the system's type database recognises a type in these bytes by its
// magic, text types aside (has_recognised_content_type). Passed in, so that
// the judgement itself stays free of platform calls.
using TypeRecogniser = bool (*)(const void* bytes, size_t size);

// At most one control character in this many characters still reads as text:
// a stray form feed or escape in a real document, but not the controls that a
// run of random bytes holds (one in eight of its ASCII-range bytes).
constexpr size_t kTextCharactersPerControl = 32;

// The bytes are valid UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF) with few control characters: C0 controls other than tab,
// line feed, vertical tab, form feed and carriage return, DEL and the C1
// controls. No bytes at all are text.
bool LooksLikeText(const uint8_t* bytes, size_t size, bool cutShort);

// A deciphered start is plausible when its type is recognised, or it is text,
// or (from kRandomLookingMinimum bytes on) its byte counts fail the randomness
// test. A short start that is neither typed nor text is not plausible: there
// the text test is the only one that can speak.
bool LooksLikePlaintext(const uint8_t* bytes, size_t size, bool cutShort, TypeRecogniser recognised);

// The byte counts of a container's first kRandomLookingSample bytes are far
// from uniform only this rarely; real documents and programs lie far beyond.
constexpr double kFarFromRandomPValue = 1e-9;

// An input looks like a container unless its type is recognised, it is text,
// or (from kRandomLookingMinimum bytes on) its byte counts are far from
// uniform. The name plays no part.
bool LooksLikeContainer(const uint8_t* bytes, size_t size, bool cutShort, TypeRecogniser recognised);
