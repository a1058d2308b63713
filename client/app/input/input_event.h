#pragma once
// A key press or mouse event as the scenes take it: the library's key or
// button id (X keysyms for keys; 0 is the left button), the typed text in
// Latin-1 bytes, and the pointer position.
#include <string>

class CL_InputEvent;

struct InputEvent {
    int id = 0;
    std::string text;
    int x = 0;
    int y = 0;
};

InputEvent inputEventOf(const CL_InputEvent& event);
