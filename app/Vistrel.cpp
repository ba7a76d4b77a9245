// The program: its entry point, and the preferences it keeps open for as
// long as its image is loaded.
//
// main lives in the program's image, libVistrel.so, beside the classes that
// a replicant host finds there; the vistrel executable is only the image's
// starter. The two globals below are the image's load-time and unload-time
// hooks: they are built, in this order, when the image is loaded (before
// main, or when a host loads the image), and destroyed in the reverse order
// when it is unloaded.
#include "Application.h"
#include "EyeIcon.h"
#include "Signature.h"
#include "TMainWindow.h"
#include "TPrefSet.h"
#include "TPrefs.h"

#include <stdio.h>

TPrefs gPrefs(kBareSignature);
TPrefSet gSettings(&gPrefs, "settings", true);

namespace {

constexpr int32 kEyeCount = 2;
// The panel of two eyes at a pitch of 99 and the dragger's 7 more.
constexpr BRect kWindowFrame(100, 100, 305, 206);
constexpr const char* kWindowTitle = "Vistrel";
constexpr int32 kWindowFlags = B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE;

}

int
main(int argc, char** argv, char** envp)
{
	(void)argc;
	(void)argv;
	(void)envp;

	char signature[1024];
	snprintf(signature, sizeof(signature), "%s%s", kSignaturePrefix, kBareSignature);
	BApplication app(signature);
	// Without a display there is nothing to show; the application has said
	// why on standard error.
	if (app.InitCheck() != B_OK)
		return 1;
	// Task bars and window lists show the eye; without it the window is
	// the same.
	set_eye_icons(&app);

	BRect frame = kWindowFrame;
	TMainWindow* window = new TMainWindow(frame, kEyeCount, kWindowTitle, B_TITLED_WINDOW,
		kWindowFlags);
	// The window's thread draws the two eyes at the display priority.
	set_thread_priority(window->Thread(), B_DISPLAY_PRIORITY);

	app.Run();
	return 0;
}
