#pragma once
// A held key as the game sees it. The X server repeats a held key as a
// release and a press with the same time; the library drops such a release
// only when the press is already read with it, so on a busy machine a held
// key can reach the game as several presses and releases. Asked here, the
// server sends the repeats as presses alone and one release when the key goes
// up, however late the program reads them.
struct _XDisplay;

// For one X connection; false when its server cannot.
bool repeatHeldKeysWithoutRelease(_XDisplay* display);
// For the connection the library draws and reads input through (that of the
// current OpenGL context); false when there is none or its server cannot.
bool repeatLibraryKeysWithoutRelease();
