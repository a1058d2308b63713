#pragma once
// Which text colours the fonts draw from their plain twins: the game's glyph
// sheets ring every letter with a dark outline so that light and bright texts
// read on any ground, but a text nearly as dark as that outline would merge
// with it into a blot, and an outline drawn thinner than a pixel smears into
// the letters. Such a text is drawn without the outline, relying on the pale
// (or, for a light text, dark) ground our screens give it.
#include "client/app/display/graphics.h"

// Font n's plain twin (the same letters and metrics, no outline) is font
// n + plainFontTwin.
inline constexpr int plainFontTwin = 100;

// True when `colour` stands less than 2 : 1 from black (relative
// luminance, as WCAG 2 defines it; alpha is not counted).
bool tooDarkForOutline(Argb colour);

// True when a font whose sheet rings its letters with an outline `outline`
// pixels wide, drawn at `scale`, would show that outline thinner than three
// quarters of a screen pixel.
bool tooSmallForOutline(int outline, float scale);
