// Text in every script with FLTK 1.3: its Xft fonts are one face each, and a
// character the face lacks is drawn as a box. FallbackText splits a text into
// runs, each in a face that has its characters: the FLTK font's own where it
// can, else the first face fontconfig's ordering for that font offers that
// has the character (registered as an FLTK font of its own). A character no
// installed face has is shown escaped, as "[U+10FFFD]", never as a box.
//
// Every call needs FLTK's lock (or the loop thread), as fl_font() does.
#pragma once

#include <FL/Enumerations.H>

#include <string>
#include <string_view>
#include <vector>

namespace FallbackText {

struct Run {
  Fl_Font font;
  std::string text;
};

// The text as runs in faces that have their characters, escapes included.
std::vector<Run> Split(std::string_view text, Fl_Font font);

// The width of one line of text in pixels at size.
double Width(std::string_view text, Fl_Font font, Fl_Fontsize size);
// Draws one line with its baseline at y, in the current colour. Width and
// Draw take the line in logical order and measure and draw it as it is
// seen (BidiText.h): right-to-left runs reversed, Arabic joined.
void Draw(std::string_view text, int x, int y, Fl_Font font, Fl_Fontsize size);

// The lines text makes, wrapped at width pixels where width > 0 (at spaces,
// or inside a word too long for a line).
std::vector<std::string> Lines(std::string_view text, Fl_Font font, Fl_Fontsize size, int width);

// Makes FLTK's normal labels (boxes, buttons, check boxes) draw through the
// runs, wrapping and aligning as FLTK does. Once per process.
void UseForLabels();

}  // namespace FallbackText
