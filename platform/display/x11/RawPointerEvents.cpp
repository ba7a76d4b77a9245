/*
 * Select() asks the server for XInput 2 raw events and stores the extension's opcode, by which
 * Matches() then tells them from other events.
 */
#include "RawPointerEvents.h"

#include <X11/extensions/XInput2.h>

bool
RawPointerEvents::Select(Display* display, Window root)
{
	int opcode, event, error;
	if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
		return false;
	// 2.2 if the server has it: from 2.1 on raw events come during other
	// clients' grabs too.
	int major = 2, minor = 2;
	if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
		return false;
	unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
	XISetMask(bits, XI_RawMotion);
	XISetMask(bits, XI_RawButtonPress);
	XISetMask(bits, XI_RawButtonRelease);
	XIEventMask mask;
	mask.deviceid = XIAllMasterDevices;
	mask.mask_len = sizeof bits;
	mask.mask = bits;
	if (XISelectEvents(display, root, &mask, 1) != Success)
		return false;
	// Stored before the sync, so that raw events arriving while it waits are already recognised.
	fOpcode.store(opcode);
	XSync(display, False);
	return true;
}

bool
RawPointerEvents::Matches(const XEvent& event) const
{
	// Until Select() succeeds the opcode is -1, which no extension has, so nothing matches.
	if (event.type != GenericEvent || event.xcookie.extension != fOpcode.load())
		return false;
	int type = event.xcookie.evtype;
	return type == XI_RawMotion || type == XI_RawButtonPress || type == XI_RawButtonRelease;
}
