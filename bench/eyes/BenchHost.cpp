// eyes-bench-host: the program's main window with a panel of N eyes instead
// of two, built from the program's image as main builds it; for measuring
// how the cost grows with the number of eyes.
//
//   eyes-bench-host N
#include "Application.h"
#include "TMainWindow.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int
main(int argc, char** argv)
{
	long eyes = argc == 2 ? strtol(argv[1], nullptr, 10) : 0;
	if (eyes < 1 || eyes > 256) {
		fputs("usage: eyes-bench-host N (1 to 256 eyes)\n", stderr);
		return 2;
	}
	int32 columns = eyes == 2 ? 2 : (int32)sqrt((double)eyes);
	int32 rows = (int32)((eyes + columns - 1) / columns);

	BApplication app("application/x-vnd.quarnel-Vistrel");
	if (app.InitCheck() != B_OK)
		return 1;
	BRect frame(100, 100, 100 + columns * 99 + 6, 100 + rows * 99 + 6);
	TMainWindow* window = new TMainWindow(frame, (int32)eyes, "Vistrel", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE);
	set_thread_priority(window->Thread(), eyes <= 9 ? B_DISPLAY_PRIORITY : B_REAL_TIME_PRIORITY);
	app.Run();
	return 0;
}
