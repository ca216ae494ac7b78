// The words the passphrase window uses for the files it asks about: its
// title and the name line above the entry. Plain logic, for any measure of
// width (a window system's font or the terminal's cells).
#pragma once

#include <string>
#include <vector>

#include "platform/interface/TextFit.h"

// title "Passphrase Entry": "Passphrase Entry - report.txt" for one file,
// "Passphrase Entry - 12 files" for several, the title alone for none.
std::string SelectionTitle(const std::string& title, const std::vector<std::string>& files);

// The name line within maxWidth. One file: its name, elided in the middle
// when too long. Several: the count and as many of the first names as fit,
// "3 files: a.txt, b.txt, c.txt", or "12 files: a.txt, b.txt, …" when they do
// not all fit (a first name too long on its own is elided in the middle).
// None: empty.
std::string SelectionLine(const std::vector<std::string>& files, float maxWidth, const TextMeasure& measure);

// The lines a window system that measures with its own font may show in
// place of SelectionLine's, most names first: one file's whole name; for
// several, every name, then one fewer and ", …", down to the first name
// alone. Where one of them fits a width, the first that does names at
// least as many files as SelectionLine does there.
std::vector<std::string> SelectionLineChoices(const std::vector<std::string>& files);
