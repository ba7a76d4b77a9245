// frame-host: runs the program's main window on the headless display, from
// the program's image and with its load-time hooks, and closes it as a user
// would; for the tests of the remembered frame.
//
//   frame-host [--move X Y] [--break-save]
//
// It prints the window's frame once the window is shown ("frame L T R B"),
// moves the window if asked, replaces the settings file by a directory if
// asked (so that saving it fails), closes the window by its close box and
// exits with 0 once the application's loop has ended. Whatever the program
// prints comes in between. The environment gives $XDG_CONFIG_HOME.
#include "Application.h"
#include "HeadlessDisplay.h"
#include "TMainWindow.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

constexpr bigtime_t kBound = 10000000;

struct Script {
	bool move = false;
	float x = 0;
	float y = 0;
	bool breakSave = false;
};

void
print_frame(BWindow* window)
{
	if (!window->Lock())
		return;
	BRect frame = window->Frame();
	window->Unlock();
	printf("frame %g %g %g %g\n", frame.left, frame.top, frame.right, frame.bottom);
	fflush(stdout);
}

void
break_settings_file()
{
	const char* config = getenv("XDG_CONFIG_HOME");
	if (config == nullptr)
		return;
	std::string path = std::string(config) + "/_LP_x-vnd.quarnel-Vistrel/settings";
	unlink(path.c_str());
	mkdir(path.c_str(), 0755);
}

void
run_script(const Script& script, BWindow* window)
{
	if (!HeadlessDisplay::WaitForWindow("Vistrel", kBound)) {
		fputs("frame-host: the window did not show\n", stderr);
		_exit(3);
	}
	print_frame(window);
	if (script.move && window->Lock()) {
		window->MoveTo(script.x, script.y);
		window->Unlock();
		print_frame(window);
	}
	if (script.breakSave)
		break_settings_file();
	HeadlessDisplay::CloseWindow(window);
}

}

int
main(int argc, char** argv)
{
	Script script;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--move") == 0 && i + 2 < argc) {
			script.move = true;
			script.x = strtof(argv[i + 1], nullptr);
			script.y = strtof(argv[i + 2], nullptr);
			i += 2;
		} else if (strcmp(argv[i], "--break-save") == 0) {
			script.breakSave = true;
		} else {
			fprintf(stderr, "usage: frame-host [--move X Y] [--break-save]\n");
			return 2;
		}
	}

	HeadlessDisplay::Use();
	BApplication app("application/x-vnd.quarnel-Vistrel");
	if (app.InitCheck() != B_OK)
		return 1;
	TMainWindow* window = new TMainWindow(BRect(100, 100, 305, 206), 2, "Vistrel", B_TITLED_WINDOW,
		0x52);
	std::thread scripted(run_script, script, window);
	app.Run();
	scripted.join();
	return 0;
}
