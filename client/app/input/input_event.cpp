/*
 * Copies the library event's id, text and pointer position field by field.
 */
#include "client/app/input/input_event.h"

#include <ClanLib/display.h>

InputEvent inputEventOf(const CL_InputEvent& event)
{
    return InputEvent{event.id, event.str, event.mouse_pos.x, event.mouse_pos.y};
}
