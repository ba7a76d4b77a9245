// The mouse buttons, as bits of the "buttons" field of the mouse messages
// and of what BView::GetMouse() and the display back ends report; and the
// modifier keys held, as bits of the "modifiers" field of the key messages.
#ifndef VISTREL_MOUSE_BUTTONS_H
#define VISTREL_MOUSE_BUTTONS_H

enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

enum {
	B_SHIFT_KEY = 0x01,
	B_CONTROL_KEY = 0x04,
};

#endif
